# SPDX-License-Identifier: MIT
# GoogleTest: the installed package for native builds; for cross-builds the
# sources that Debian's googletest package ships, built with the cross
# toolchain. Test programs of a Windows cross-build link statically, so that
# wine needs none of the MinGW runtime's DLLs to run them.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest REQUIRED)
    return()
endif()
set(TAGWEFT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross-builds")
if(NOT EXISTS ${TAGWEFT_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "tagweft: no GoogleTest sources in ${TAGWEFT_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAGWEFT_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(library gtest gtest_main)
    if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
    endif()
endforeach()
if(WIN32)
    target_link_options(gtest INTERFACE -static)
endif()
