# SPDX-License-Identifier: MIT
# Checks one platform's release package as a host's vendor gets it: the
# archive is unpacked into an empty folder, and hosts are built against the
# unpacked files alone and run.
#   linux-x86_64, linux-aarch64: a C host through pkg-config and a host
#     through the CMake package (find_package; in the cross build through
#     tagweft_DIR), aarch64 under qemu-user;
#   windows-x86, windows-x64: the DLL's export numbers, version resource and
#     lack of debug sections; a MinGW host through libtagweft.dll.a and a
#     host built the Microsoft way (clang for *-windows-msvc, lld-link,
#     tagweft.lib) that calls every export, both under wine;
#   deb: each Debian package's control fields and files, and a C host built
#     against the amd64 packages' files;
#   wine_prefix: makes the wine prefix the Windows checks share.
#
# Expects: SOURCE_DIR, PACKAGE_DIR, WORK_DIR, VERSION, PLATFORM.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

function(unpack archive dir)
    if(NOT EXISTS ${PACKAGE_DIR}/${archive})
        message(FATAL_ERROR "no ${archive} in ${PACKAGE_DIR}")
    endif()
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${PACKAGE_DIR}/${archive}
        WORKING_DIRECTORY ${dir} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot unpack ${archive}")
    endif()
endfunction()

function(require_files root)
    foreach(file IN LISTS ARGN)
        if(NOT EXISTS ${root}/${file})
            message(FATAL_ERROR "the package lacks ${file}")
        endif()
    endforeach()
endfunction()

# No debug sections left in a stripped binary.
function(require_stripped objdump binary)
    execute_process(COMMAND ${objdump} -h ${binary} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.debug_")
        message(FATAL_ERROR "${binary} holds debug sections")
    endif()
endfunction()

set(wine_env WINEPREFIX=${WORK_DIR}/wineprefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d")

if(PLATFORM STREQUAL "wine_prefix")
    find_program(WINE64 NAMES wine64 wine64-stable PATHS /usr/lib/wine REQUIRED)
    file(REMOVE_RECURSE ${WORK_DIR}/wineprefix)
    file(MAKE_DIRECTORY ${WORK_DIR})
    # wine's services outlive the command; they get no output to hold open.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${WINE64} wineboot --init
        OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot make the wine prefix")
    endif()
    return()
endif()

set(dir ${WORK_DIR}/${PLATFORM})

# --- Linux ------------------------------------------------------------------
if(PLATFORM MATCHES "^linux-(.*)$")
    set(arch ${CMAKE_MATCH_1})
    set(name tagweft-${VERSION}-${PLATFORM})
    unpack(${name}.tar.gz ${dir})
    unpack(${name}-debug.tar.gz ${dir}/debug)
    set(root ${dir}/${name})
    set(libdir lib/${arch}-linux-gnu)
    require_files(${root} include/tagweft.h ${libdir}/libtagweft.so.${VERSION} ${libdir}/libtagweft.a
        ${libdir}/pkgconfig/tagweft.pc ${libdir}/cmake/tagweft/tagweftConfig.cmake bin/tagweft
        LICENSE README.md CHANGELOG.md tagweft.1.txt)
    require_files(${dir}/debug/${name}-debug ${libdir}/libtagweft.so.${VERSION}.debug bin/tagweft.debug)
    if(arch STREQUAL "x86_64")
        set(cc cc)
        set(toolchain "")
        set(emulator "")
        find_program(OBJDUMP objdump REQUIRED)
    else()
        set(cc ${arch}-linux-gnu-gcc)
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/${arch}-linux-gnu.cmake
            -Dtagweft_DIR=${root}/${libdir}/cmake/tagweft)
        set(emulator qemu-${arch} -L /usr/${arch}-linux-gnu)
        find_program(OBJDUMP ${arch}-linux-gnu-objdump REQUIRED)
    endif()
    require_stripped(${OBJDUMP} ${root}/${libdir}/libtagweft.so.${VERSION})
    require_stripped(${OBJDUMP} ${root}/bin/tagweft)

    # pkg-config, plain C.
    find_program(PKG_CONFIG pkg-config REQUIRED)
    set(pc_env PKG_CONFIG_PATH=${root}/${libdir}/pkgconfig PKG_CONFIG_LIBDIR=${root}/${libdir}/pkgconfig)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags --libs tagweft
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config does not know the unpacked tagweft")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${cc} -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/tests/install/pkgconfig_consumer/consumer.c
        -o ${dir}/pkgconfig_host ${flags})
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${libdir} ${emulator} ${dir}/pkgconfig_host)

    # The CMake package.
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/cmake_consumer -B ${dir}/cmake_host
        -DCMAKE_PREFIX_PATH=${root} ${toolchain})
    run(${CMAKE_COMMAND} --build ${dir}/cmake_host)
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${libdir} ${emulator} ${dir}/cmake_host/consumer_shared)
    run(${emulator} ${dir}/cmake_host/consumer_static)
    # The tool runs from the unpacked tree, finding the library beside it.
    run(${emulator} ${root}/bin/tagweft --version)
    return()
endif()

# --- Windows ----------------------------------------------------------------
if(PLATFORM MATCHES "^windows-(.*)$")
    set(width ${CMAKE_MATCH_1})
    set(name tagweft-${VERSION}-${PLATFORM})
    unpack(${name}.zip ${dir})
    unpack(${name}-debug.zip ${dir}/debug)
    set(root ${dir}/${name})
    require_files(${root} bin/tagweft.dll bin/tagweft.exe lib/tagweft.lib lib/libtagweft.dll.a lib/tagweft.def
        include/tagweft.h lib/cmake/tagweft/tagweftConfig.cmake README.md LICENSE CHANGELOG.md tagweft.1.txt)
    require_files(${dir}/debug/${name}-debug bin/tagweft.dll.debug bin/tagweft.exe.debug)
    if(width STREQUAL "x86")
        set(triple i686-w64-mingw32)
        set(msvc_target i686-pc-windows-msvc)
        set(machine i386)
        set(kill_at --kill-at)
    else()
        set(triple x86_64-w64-mingw32)
        set(msvc_target x86_64-pc-windows-msvc)
        set(machine i386:x86-64)
        set(kill_at "")
    endif()
    find_program(OBJDUMP ${triple}-objdump REQUIRED)

    # Every name at its number, no debug sections, a version resource.
    run(${CMAKE_COMMAND} -DDLL=${root}/bin/tagweft.dll -DDEF_FILE=${SOURCE_DIR}/src/frame/tagweft.def
        -DOBJDUMP=${OBJDUMP} -DEXPORT_TABLE_MODULE=${SOURCE_DIR}/cmake/export_table.cmake
        -P ${SOURCE_DIR}/tests/windows/check_ordinals.cmake)
    foreach(binary bin/tagweft.dll bin/tagweft.exe)
        require_stripped(${OBJDUMP} ${root}/${binary})
        file(STRINGS ${root}/${binary} resource ENCODING UTF-16LE REGEX "MIT licence")
        file(STRINGS ${root}/${binary} version ENCODING UTF-16LE REGEX "^${VERSION}$")
        if(NOT resource OR NOT version)
            message(FATAL_ERROR "${binary} has no version resource with version ${VERSION} and the licence")
        endif()
    endforeach()

    # The hosts run beside the DLL, as Windows finds it.
    set(run_dir ${dir}/run)
    file(MAKE_DIRECTORY ${run_dir})
    file(COPY ${root}/bin/tagweft.dll DESTINATION ${run_dir})

    # MinGW: the header and libtagweft.dll.a.
    run(${triple}-gcc -std=c99 -Wall -Wextra -Wpedantic -Werror
        ${SOURCE_DIR}/tests/hosts/import_library.c ${SOURCE_DIR}/tests/hosts/checks.c
        -I${root}/include -L${root}/lib -ltagweft -o ${run_dir}/mingw_host.exe)

    # Microsoft's way: compiled as Microsoft's compiler does, linked by
    # lld-link with tagweft.lib, and no C runtime (its headers and libraries
    # are not here): the host declares the system functions it needs, which
    # a small import library of KERNEL32.dll provides.
    find_program(CLANG clang REQUIRED)
    find_program(LLD_LINK NAMES lld-link lld-link-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
    find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
    file(READ ${SOURCE_DIR}/tests/package/kernel32.def kernel32)
    if(NOT width STREQUAL "x86")
        string(REGEX REPLACE "@[0-9]+" "" kernel32 "${kernel32}")
    endif()
    file(WRITE ${dir}/kernel32.def "${kernel32}")
    run(${LLVM_DLLTOOL} -m ${machine} ${kill_at} -d ${dir}/kernel32.def -l ${dir}/kernel32.lib)
    run(${CLANG} --target=${msvc_target} -std=c99 -Wall -Wextra -Wpedantic -Werror -O1 -fno-builtin
        -I${root}/include -c ${SOURCE_DIR}/tests/package/msvc_host.c -o ${dir}/msvc_host.obj)
    run(${LLD_LINK} /nologo /entry:start /nodefaultlib /subsystem:console ${dir}/msvc_host.obj
        ${root}/lib/tagweft.lib ${dir}/kernel32.lib /out:${run_dir}/msvc_host.exe)

    find_program(WINE NAMES wine wine-stable REQUIRED)
    find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
    # wine's server and services outlive the programs and would hold the
    # test's output open: started first, without it.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${WINESERVER} -p5
        OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${WINE} cmd /c exit
        OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    foreach(host mingw_host msvc_host)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${WINE} ${host}.exe
            WORKING_DIRECTORY ${run_dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
        message(STATUS "${host}: ${out}")
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${host}.exe failed (${status}) under wine")
        endif()
    endforeach()
    return()
endif()

# --- Debian packages ----------------------------------------------------------
if(PLATFORM STREQUAL "deb")
    find_program(DPKG_DEB dpkg-deb REQUIRED)
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    foreach(arch amd64 arm64)
        if(arch STREQUAL "amd64")
            set(multiarch x86_64-linux-gnu)
        else()
            set(multiarch aarch64-linux-gnu)
        endif()
        set(lib usr/lib/${multiarch})
        # package | files it must hold | what Depends must name
        set(expectations
            "libtagweft1|./${lib}/libtagweft.so.1,./${lib}/libtagweft.so.${VERSION},./usr/share/doc/libtagweft1/copyright|libc6 (>= 2."
            "libtagweft-dev|./usr/include/tagweft.h,./${lib}/libtagweft.so,./${lib}/libtagweft.a,./${lib}/pkgconfig/tagweft.pc,./${lib}/cmake/tagweft/tagweftConfig.cmake|libtagweft1 (= ${VERSION})"
            "tagweft|./usr/bin/tagweft,./usr/share/man/man1/tagweft.1.gz|libtagweft1 (= ${VERSION})")
        foreach(expectation IN LISTS expectations)
            string(REPLACE "|" ";" expectation "${expectation}")
            list(GET expectation 0 package)
            list(GET expectation 1 files)
            list(GET expectation 2 depends)
            set(deb ${PACKAGE_DIR}/${package}_${VERSION}_${arch}.deb)
            if(NOT EXISTS ${deb})
                message(FATAL_ERROR "no ${package}_${VERSION}_${arch}.deb")
            endif()
            foreach(field Package Version Architecture Depends)
                execute_process(COMMAND ${DPKG_DEB} -f ${deb} ${field}
                    OUTPUT_VARIABLE value_${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
            endforeach()
            if(NOT value_Package STREQUAL package OR NOT value_Version STREQUAL VERSION
                    OR NOT value_Architecture STREQUAL arch)
                message(FATAL_ERROR "${deb}: control fields ${value_Package} ${value_Version} ${value_Architecture}")
            endif()
            string(FIND "${value_Depends}" "${depends}" at)
            if(at LESS 0)
                message(FATAL_ERROR "${deb}: Depends \"${value_Depends}\" lacks ${depends}")
            endif()
            execute_process(COMMAND ${DPKG_DEB} -c ${deb} OUTPUT_VARIABLE contents)
            string(REPLACE "," ";" files "${files}")
            foreach(file IN LISTS files)
                string(FIND "${contents}" " ${file}" at)
                if(at LESS 0)
                    message(FATAL_ERROR "${deb} lacks ${file}")
                endif()
            endforeach()
            if(contents MATCHES " \\./[^ \n]*(/build/|\\.debug\n)" OR NOT contents MATCHES "root/root")
                message(FATAL_ERROR "${deb}: stray files or owners:\n${contents}")
            endif()
            if(arch STREQUAL "amd64")
                run(${DPKG_DEB} -x ${deb} ${dir}/root)
            endif()
        endforeach()
    endforeach()
    # A C host against the amd64 packages' files, unpacked away from /usr.
    find_program(PKG_CONFIG pkg-config REQUIRED)
    set(pc_dir ${dir}/root/usr/lib/x86_64-linux-gnu/pkgconfig)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} PKG_CONFIG_LIBDIR=${pc_dir}
            ${PKG_CONFIG} --cflags --libs tagweft
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/tests/install/pkgconfig_consumer/consumer.c
        -o ${dir}/host ${flags})
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${dir}/root/usr/lib/x86_64-linux-gnu ${dir}/host)
    return()
endif()

message(FATAL_ERROR "unknown PLATFORM ${PLATFORM}")
