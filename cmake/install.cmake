# SPDX-License-Identifier: MIT
# Installation: the header, both libraries, a CMake package giving the
# imported targets tagweft::tagweft and tagweft::tagweft_static, and a
# pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(tagweft PROPERTIES EXPORT_NAME tagweft)
set_target_properties(tagweft_static PROPERTIES EXPORT_NAME tagweft_static)
foreach(target tagweft tagweft_static)
    target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS tagweft tagweft_static
    EXPORT tagweftTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tagweft.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tagweft)
install(EXPORT tagweftTargets NAMESPACE tagweft:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tagweftConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tagweftConfig.cmake INSTALL_DESTINATION ${config_dir})
# The SONAME changes with the major version, and so does compatibility.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tagweftConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tagweftConfig.cmake ${PROJECT_BINARY_DIR}/tagweftConfigVersion.cmake
    DESTINATION ${config_dir})

# The pkg-config file finds the prefix from its own place, so that the
# installed tree can be moved (or installed with --prefix) as a whole.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(tagweft_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH pc_to_prefix "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(tagweft_pc_prefix "\${pcfiledir}/${pc_to_prefix}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(tagweft_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
    set(tagweft_pc_libdir "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(tagweft_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(tagweft_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tagweft.pc.in ${PROJECT_BINARY_DIR}/tagweft.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tagweft.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Windows: the module-definition file beside the import library, for hosts
# whose toolchain makes its own import library from it (lib /def:). On
# 32-bit Windows that is the file with each name's __stdcall decoration,
# written when the DLL is linked: the names a caller's objects use
# (_MARKERTYPE@8), which the import library maps to the plain exports.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    install(FILES ${PROJECT_BINARY_DIR}/src/tagweft-decorated.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME tagweft.def)
elseif(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/src/frame/tagweft.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
