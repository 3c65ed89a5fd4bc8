# SPDX-License-Identifier: MIT
# The release packages (cmake --workflow --preset package): this build is
# the Linux x86-64 one; the target tagweft_packages makes the other
# platforms' builds and every archive into build/package, and the tests
# check the archives as a host's vendor gets them.
set(TAGWEFT_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/build/package CACHE PATH "Where the packages go")
set(TAGWEFT_PACKAGE_WORK_DIR ${PROJECT_BINARY_DIR}/.. CACHE PATH "Where the platforms' builds go")
get_filename_component(work_dir ${TAGWEFT_PACKAGE_WORK_DIR} ABSOLUTE)
string(REGEX MATCH "^[0-9]+" compiler_major "${CMAKE_CXX_COMPILER_VERSION}")

add_custom_target(tagweft_packages
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DNATIVE_BUILD=${PROJECT_BINARY_DIR}
        -DWORK_DIR=${work_dir}
        -DOUTPUT_DIR=${TAGWEFT_PACKAGE_DIR}
        -DVERSION=${PROJECT_VERSION}
        -DCXX_COMPILER_VERSION=${compiler_major}
        -P ${CMAKE_CURRENT_LIST_DIR}/make_packages.cmake
    USES_TERMINAL
    COMMENT "Release packages of every platform")
add_dependencies(tagweft_packages tagweft tagweft_static tagweft_tool)

enable_testing()
set(check_args
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DPACKAGE_DIR=${TAGWEFT_PACKAGE_DIR}
    -DWORK_DIR=${work_dir}/check
    -DVERSION=${PROJECT_VERSION})
foreach(platform linux-x86_64 linux-aarch64 windows-x86 windows-x64 deb)
    add_test(NAME package.${platform}
        COMMAND ${CMAKE_COMMAND} ${check_args} -DPLATFORM=${platform}
            -P ${PROJECT_SOURCE_DIR}/tests/package/check_package.cmake)
    set_tests_properties(package.${platform} PROPERTIES TIMEOUT 600)
endforeach()
# Both Windows widths run in one wine prefix, made first.
add_test(NAME package.wine_prefix
    COMMAND ${CMAKE_COMMAND} ${check_args} -DPLATFORM=wine_prefix
        -P ${PROJECT_SOURCE_DIR}/tests/package/check_package.cmake)
set_tests_properties(package.wine_prefix PROPERTIES FIXTURES_SETUP package_wine TIMEOUT 300)
set_tests_properties(package.windows-x86 package.windows-x64 PROPERTIES FIXTURES_REQUIRED package_wine)
