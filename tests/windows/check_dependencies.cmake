# SPDX-License-Identifier: MIT
# The DLL imports from the system's own DLLs only: none of the MinGW
# runtime's (libgcc_s, libstdc++, libwinpthread) has to be shipped with it.
#
# Expects: DLL, OBJDUMP. FILES may name programs to check the same way; they
# may need the DLL itself too.
cmake_minimum_required(VERSION 3.25)

set(system_dlls kernel32.dll msvcrt.dll ucrtbase.dll ntdll.dll user32.dll advapi32.dll)
set(errors "")
get_filename_component(library_name ${DLL} NAME)
string(TOLOWER "${library_name}" library_name)
foreach(file IN LISTS DLL FILES)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p failed on ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${listing}")
    if(NOT imports)
        string(APPEND errors "\n  ${file}: no import found; objdump's listing not understood")
    endif()
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" lower)
        if(lower STREQUAL library_name AND NOT file STREQUAL DLL)
            continue()
        endif()
        if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
            string(APPEND errors "\n  ${file} needs ${name}")
        endif()
    endforeach()
    message(STATUS "${file}: ${imports}")
endforeach()
if(errors)
    message(FATAL_ERROR "not only system DLLs are needed:${errors}")
endif()
