# SPDX-License-Identifier: MIT
# Makes the release packages: Release builds for Linux x86-64 (the build
# that runs this script), Linux aarch64, Windows x86 and Windows x64, each
# installed, split into the stripped files and their debug information, and
# archived the same way every time:
#   tagweft-VERSION-PLATFORM.{zip,tar.gz} and -PLATFORM-debug.{zip,tar.gz},
#   the Debian packages of both Linux architectures, and SHA256SUMS.
# Every time stamp is SOURCE_DATE_EPOCH (the commit's time unless set), the
# entries are sorted, owners and modes fixed, so the same commit gives the
# same bytes.
#
# Expects: SOURCE_DIR, NATIVE_BUILD (the Linux x86-64 build, installed with
# the multiarch library folder), WORK_DIR, OUTPUT_DIR, VERSION,
# CXX_COMPILER_VERSION (the major version of the compiler, for the tool's
# libstdc++ dependency).
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

function(find_tool var)
    find_program(${var} NAMES ${ARGN} REQUIRED)
    set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# The commit's time, for every stamp the packages hold.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR epoch STREQUAL "")
        message(FATAL_ERROR "no commit time: set SOURCE_DATE_EPOCH outside a git checkout")
    endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
message(STATUS "packaging tagweft ${VERSION}, time stamps at ${epoch}")

find_tool(TAR tar)
find_tool(GZIP gzip)
find_tool(ZIP zip)
find_tool(TOUCH touch)
find_tool(CHMOD chmod)
find_tool(DPKG_DEB dpkg-deb)
find_tool(NROFF nroff)
find_tool(COL col)
find_tool(LLVM_DLLTOOL llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin)

file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR})

# The Release build of one platform: configured once, then brought up to
# date. The Linux x86-64 build is the one this script runs from.
function(release_build platform toolchain multiarch out_dir)
    set(dir ${WORK_DIR}/${platform})
    if(NOT EXISTS ${dir}/CMakeCache.txt)
        set(args -S ${SOURCE_DIR} -B ${dir} -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DTAGWEFT_RELEASE=ON
            -DTAGWEFT_BUILD_TESTS=OFF -DTAGWEFT_BUILD_EXAMPLES=OFF -DTAGWEFT_BUILD_TOOLS=ON
            -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake)
        if(multiarch)
            list(APPEND args -DCMAKE_INSTALL_LIBDIR=lib/${multiarch})
        endif()
        run(${CMAKE_COMMAND} ${args})
    endif()
    run(${CMAKE_COMMAND} --build ${dir})
    set(${out_dir} ${dir} PARENT_SCOPE)
endfunction()

# Gives every file and folder under `dir` the same stamp and modes.
function(normalise dir)
    run(${CHMOD} -R u+rw,go-w,go+rX ${dir})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${dir}/*)
    if(entries)
        run(${TOUCH} -h -d @${epoch} ${entries} ${dir})
    endif()
endfunction()

# Archives the folder `name` under `parent` as a .tar.gz or a .zip.
function(archive parent name output)
    normalise(${parent}/${name})
    if(output MATCHES "\\.zip$")
        file(GLOB_RECURSE files RELATIVE ${parent} ${parent}/${name}/*)
        list(SORT files)
        string(REPLACE ";" "\n" listing "${files}")
        file(WRITE ${WORK_DIR}/zip-list.txt "${listing}\n")
        file(REMOVE ${output})
        execute_process(COMMAND ${ZIP} -X -D -q -9 ${output} -@
            WORKING_DIRECTORY ${parent} INPUT_FILE ${WORK_DIR}/zip-list.txt RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "zip failed on ${name}")
        endif()
    else()
        execute_process(
            COMMAND ${TAR} --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
                --format=gnu -C ${parent} -cf - ${name}
            COMMAND ${GZIP} -9 -n
            OUTPUT_FILE ${output} RESULTS_VARIABLE statuses)
        if(NOT statuses STREQUAL "0;0")
            message(FATAL_ERROR "tar failed on ${name}")
        endif()
    endif()
endfunction()

# Moves the debug information of each binary into `debug_root` (same
# relative path, ".debug" added), strips the binary and links it to its
# debug file; static libraries lose their debug information.
function(split_debug root debug_root objcopy)
    file(GLOB_RECURSE binaries RELATIVE ${root}
        ${root}/*.so.*.*.* ${root}/bin/* ${root}/*.dll ${root}/*.exe)
    list(REMOVE_DUPLICATES binaries)
    foreach(binary IN LISTS binaries)
        if(IS_SYMLINK ${root}/${binary} OR binary MATCHES "\\.debug$")
            continue()
        endif()
        get_filename_component(sub ${binary} DIRECTORY)
        get_filename_component(file_name ${binary} NAME)
        file(MAKE_DIRECTORY ${debug_root}/${sub})
        set(debug ${debug_root}/${binary}.debug)
        run(${objcopy} --only-keep-debug ${root}/${binary} ${debug})
        run(${objcopy} --strip-debug --strip-unneeded ${root}/${binary})
        # The link names the debug file only, found beside the binary or in
        # a .debug folder.
        execute_process(COMMAND ${objcopy} --add-gnu-debuglink=${file_name}.debug ${root}/${binary}
            WORKING_DIRECTORY ${debug_root}/${sub} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "cannot link ${binary} to its debug file")
        endif()
    endforeach()
    file(GLOB_RECURSE static_libraries ${root}/*.a)
    foreach(library IN LISTS static_libraries)
        if(NOT library MATCHES "\\.dll\\.a$")
            run(${objcopy} --strip-debug ${library})
        endif()
    endforeach()
endfunction()

# What every archive holds beside the installed tree.
function(add_documents root)
    file(COPY ${SOURCE_DIR}/README.md ${SOURCE_DIR}/LICENSE ${SOURCE_DIR}/CHANGELOG.md DESTINATION ${root})
    execute_process(COMMAND ${NROFF} -man ${SOURCE_DIR}/tools/tagweft/tagweft.1
        COMMAND ${COL} -bx
        OUTPUT_FILE ${root}/tagweft.1.txt RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "cannot render the manual page")
    endif()
endfunction()

set(stage ${WORK_DIR}/stage)
file(REMOVE_RECURSE ${stage})

# --- Windows: a ZIP archive a width ---------------------------------------
foreach(width x86 x64)
    if(width STREQUAL "x86")
        set(triple i686-w64-mingw32)
        set(toolchain mingw-w64-i686)
        set(machine i386)
        set(extra_dlltool_args --kill-at)
    else()
        set(triple x86_64-w64-mingw32)
        set(toolchain mingw-w64-x86_64)
        set(machine i386:x86-64)
        set(extra_dlltool_args "")
    endif()
    release_build(windows-${width} ${toolchain} "" build)
    set(name tagweft-${VERSION}-windows-${width})
    set(root ${stage}/${name})
    set(debug_name ${name}-debug)
    run(${CMAKE_COMMAND} --install ${build} --prefix ${root})
    find_tool(OBJCOPY_${width} ${triple}-objcopy)
    split_debug(${root} ${stage}/${debug_name} ${OBJCOPY_${width}})
    # The import library for Microsoft's linker, made from the installed
    # module-definition file as `lib /def:` makes it.
    run(${LLVM_DLLTOOL} -m ${machine} ${extra_dlltool_args} -d ${root}/lib/tagweft.def
        -D tagweft.dll -l ${root}/lib/tagweft.lib)
    add_documents(${root})
    archive(${stage} ${name} ${OUTPUT_DIR}/${name}.zip)
    archive(${stage} ${debug_name} ${OUTPUT_DIR}/${debug_name}.zip)
endforeach()

# --- Linux: a tar archive and three Debian packages an architecture -------
function(deb_dependencies binary out_var)
    execute_process(COMMAND ${OBJDUMP} -p -T ${binary} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objdump failed on ${binary}")
    endif()
    set(depends "")
    if(listing MATCHES "NEEDED +libc\\.so\\.6")
        string(REGEX MATCHALL "GLIBC_2\\.[0-9]+" versions "${listing}")
        set(highest 0)
        foreach(v IN LISTS versions)
            string(REGEX REPLACE "GLIBC_2\\." "" minor ${v})
            if(minor GREATER highest)
                set(highest ${minor})
            endif()
        endforeach()
        list(APPEND depends "libc6 (>= 2.${highest})")
    endif()
    if(listing MATCHES "NEEDED +libstdc\\+\\+\\.so\\.6")
        list(APPEND depends "libstdc++6 (>= ${CXX_COMPILER_VERSION})")
    endif()
    if(listing MATCHES "NEEDED +libgcc_s\\.so\\.1")
        list(APPEND depends "libgcc-s1 (>= 3.0)")
    endif()
    set(${out_var} ${depends} PARENT_SCOPE)
endfunction()

# One Debian package from the folder `tree`, which holds its files under usr/.
function(make_deb tree package arch section depends description)
    file(MAKE_DIRECTORY ${tree}/usr/share/doc/${package} ${tree}/DEBIAN)
    file(COPY_FILE ${SOURCE_DIR}/LICENSE ${tree}/usr/share/doc/${package}/copyright)
    execute_process(COMMAND du -sk --exclude=DEBIAN ${tree} OUTPUT_VARIABLE size)
    string(REGEX MATCH "^[0-9]+" size "${size}")
    list(JOIN depends ", " depends)
    file(WRITE ${tree}/DEBIAN/control "Package: ${package}
Version: ${VERSION}
Architecture: ${arch}
Maintainer: the tagweft authors
Installed-Size: ${size}
Depends: ${depends}
Section: ${section}
Priority: optional
Multi-Arch: same
Description: ${description}
")
    if(package STREQUAL "tagweft")
        file(STRINGS ${tree}/DEBIAN/control control)
        list(FILTER control EXCLUDE REGEX "^Multi-Arch:")
        list(JOIN control "\n" control)
        file(WRITE ${tree}/DEBIAN/control "${control}\n")
    endif()
    normalise(${tree})
    run(${DPKG_DEB} --root-owner-group -Zxz --build ${tree}
        ${OUTPUT_DIR}/${package}_${VERSION}_${arch}.deb)
endfunction()

foreach(arch x86_64 aarch64)
    set(multiarch ${arch}-linux-gnu)
    if(arch STREQUAL "x86_64")
        set(build ${NATIVE_BUILD})
        set(deb_arch amd64)
        find_tool(OBJCOPY_${arch} objcopy)
        find_tool(OBJDUMP_${arch} objdump)
    else()
        release_build(linux-aarch64 aarch64-linux-gnu ${multiarch} build)
        set(deb_arch arm64)
        find_tool(OBJCOPY_${arch} aarch64-linux-gnu-objcopy)
        find_tool(OBJDUMP_${arch} aarch64-linux-gnu-objdump)
    endif()
    set(OBJCOPY ${OBJCOPY_${arch}})
    set(OBJDUMP ${OBJDUMP_${arch}})
    set(name tagweft-${VERSION}-linux-${arch})
    set(root ${stage}/${name})
    set(debug_name ${name}-debug)
    run(${CMAKE_COMMAND} --install ${build} --prefix ${root})
    split_debug(${root} ${stage}/${debug_name} ${OBJCOPY})
    add_documents(${root})
    archive(${stage} ${name} ${OUTPUT_DIR}/${name}.tar.gz)
    archive(${stage} ${debug_name} ${OUTPUT_DIR}/${debug_name}.tar.gz)

    # The same build installed under /usr, split as Debian splits a library.
    set(usr ${stage}/deb-${arch}/usr)
    run(${CMAKE_COMMAND} --install ${build} --prefix ${usr})
    split_debug(${usr} ${stage}/deb-${arch}-debug ${OBJCOPY})
    set(lib ${stage}/deb-lib-${arch}/usr/lib/${multiarch})
    set(dev ${stage}/deb-dev-${arch}/usr)
    set(tool ${stage}/deb-tool-${arch}/usr)
    file(MAKE_DIRECTORY ${lib} ${dev}/lib/${multiarch} ${tool}/bin ${tool}/share/man/man1)
    file(GLOB runtime ${usr}/lib/${multiarch}/libtagweft.so.*)
    file(COPY ${runtime} DESTINATION ${lib})
    file(COPY ${usr}/include DESTINATION ${dev})
    file(COPY ${usr}/lib/${multiarch}/libtagweft.so ${usr}/lib/${multiarch}/libtagweft.a
        ${usr}/lib/${multiarch}/pkgconfig ${usr}/lib/${multiarch}/cmake DESTINATION ${dev}/lib/${multiarch})
    file(COPY ${usr}/bin/tagweft DESTINATION ${tool}/bin)
    execute_process(COMMAND ${GZIP} -9 -n -c ${usr}/share/man/man1/tagweft.1
        OUTPUT_FILE ${tool}/share/man/man1/tagweft.1.gz)

    deb_dependencies(${usr}/lib/${multiarch}/libtagweft.so.${VERSION} lib_depends)
    make_deb(${stage}/deb-lib-${arch} libtagweft1 ${deb_arch} libs "${lib_depends}"
        "scanning routines for marked hypertext topic text
 The tagweft shared library: marker queries, balance checks, selection
 validators and marker editing for topic text with embedded control bytes.")
    make_deb(${stage}/deb-dev-${arch} libtagweft-dev ${deb_arch} libdevel "libtagweft1 (= ${VERSION})"
        "scanning routines for marked hypertext topic text - development files
 The header, the static library, the pkg-config file and the CMake package
 for building hosts against the tagweft library.")
    deb_dependencies(${usr}/bin/tagweft tool_depends)
    list(APPEND tool_depends "libtagweft1 (= ${VERSION})")
    make_deb(${stage}/deb-tool-${arch} tagweft ${deb_arch} text "${tool_depends}"
        "command-line tool for marked hypertext topic text
 Shows, checks and edits topic files through the tagweft library.")
endforeach()

# --- The sums ---------------------------------------------------------------
file(GLOB packages RELATIVE ${OUTPUT_DIR} ${OUTPUT_DIR}/*.zip ${OUTPUT_DIR}/*.tar.gz ${OUTPUT_DIR}/*.deb)
list(SORT packages)
set(sums "")
foreach(package IN LISTS packages)
    file(SHA256 ${OUTPUT_DIR}/${package} sum)
    string(APPEND sums "${sum}  ${package}\n")
endforeach()
file(WRITE ${OUTPUT_DIR}/SHA256SUMS "${sums}")
list(LENGTH packages count)
message(STATUS "${count} packages and SHA256SUMS in ${OUTPUT_DIR}")
