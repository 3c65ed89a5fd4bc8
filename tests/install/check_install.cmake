# SPDX-License-Identifier: MIT
# Installs the built project into a fresh prefix, then builds and runs two
# host programs against the installed files only: one through the CMake
# package, one in plain C through pkg-config.
#
# Expects: BUILD_DIR, SOURCE_DIR, WORK_DIR, C_COMPILER, CXX_COMPILER.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# CMake package.
set(consumer_build ${WORK_DIR}/cmake_consumer)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake_consumer -B ${consumer_build}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${consumer_build})
run(${consumer_build}/consumer_shared)
run(${consumer_build}/consumer_static)

# pkg-config, plain C.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_file ${prefix}/*/pkgconfig/tagweft.pc ${prefix}/*/*/pkgconfig/tagweft.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
        ${PKG_CONFIG} --cflags --libs tagweft
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know tagweft")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
        ${PKG_CONFIG} --variable=libdir tagweft
    OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
set(c_consumer ${WORK_DIR}/pkgconfig_consumer)
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror
    ${SOURCE_DIR}/pkgconfig_consumer/consumer.c -o ${c_consumer} ${flags} -Wl,-rpath,${libdir})
run(${c_consumer})
