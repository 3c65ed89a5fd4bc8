# SPDX-License-Identifier: MIT
# Makes the import library of the 32-bit Windows DLL. The DLL exports its
# __stdcall functions under their plain names (--kill-at), but a caller's
# object file refers to them decorated with the size of their arguments
# (_MarkerType@8). The import library the linker writes for such a DLL
# knows only the plain names, so it is replaced by one made with dlltool
# from the export table with the decorations, which dlltool's --kill-at
# maps back to the plain names the DLL exports. Each decoration is read from
# the library's objects, where the function is defined under its decorated
# name; a capitalised name has the decoration of its mixed-case function.
# Every name, the mixed-case ones included, has its own numbered line.
#
# Expects: DEF_FILE, NM, DLLTOOL, OBJECTS (separated by |),
# WORK_DIR, DLL_NAME, IMPORT_LIBRARY.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${OBJECTS}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on the library's objects")
endif()
string(REGEX MATCHALL " T _[A-Za-z0-9_]+@[0-9]+" decorated "${listing}")
foreach(symbol IN LISTS decorated)
    string(REGEX MATCH "_([A-Za-z0-9_]+)@([0-9]+)" _ "${symbol}")
    set(size_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

file(STRINGS ${DEF_FILE} lines REGEX "^[ \t]+[A-Za-z]")
set(exports "")
set(missing "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+)([ \t]*=[ \t]*([A-Za-z0-9_]+))?[ \t]*(@[0-9]+)?" _ "${line}")
    set(name ${CMAKE_MATCH_1})
    set(function ${CMAKE_MATCH_3})
    set(number ${CMAKE_MATCH_4})
    if(NOT function)
        set(function ${name})
    endif()
    if(NOT DEFINED size_${function})
        list(APPEND missing ${function})
        continue()
    endif()
    string(APPEND exports "    ${name}@${size_${function}} ${number}\n")
endforeach()
if(missing)
    message(FATAL_ERROR "no __stdcall definition found for: ${missing}")
endif()

set(def ${WORK_DIR}/tagweft-decorated.def)
file(WRITE ${def} "LIBRARY ${DLL_NAME}\nEXPORTS\n${exports}")
# dlltool names the library's members and symbols after the path it is
# given for the library: a bare name, in the working folder, keeps the
# build's path out of the import library (and the programs linked with it).
get_filename_component(library_name ${IMPORT_LIBRARY} NAME)
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${def} --dllname ${DLL_NAME}
        --output-lib ${library_name}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DLLTOOL} failed to make ${IMPORT_LIBRARY}")
endif()
file(RENAME ${WORK_DIR}/${library_name} ${IMPORT_LIBRARY})
