# SPDX-License-Identifier: MIT
# The dynamic symbol table of the shared object defines exactly the names of
# the export table: both name forms of every function, WEP and LibMain, and
# nothing else.
#
# Expects: LIBRARY, DEF_FILE, NM, EXPORT_TABLE_MODULE.
cmake_minimum_required(VERSION 3.25)
include(${EXPORT_TABLE_MODULE})

tagweft_read_export_table(${DEF_FILE} expected)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>[@version]"
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)")
        list(APPEND defined ${CMAKE_MATCH_1})
    endif()
endforeach()

list(SORT expected)
list(SORT defined)
set(missing ${expected})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
    message(FATAL_ERROR "dynamic symbols differ from the export table\n  missing: ${missing}\n  not in the table: ${extra}")
endif()
list(LENGTH defined count)
message(STATUS "${count} dynamic symbols, all from the export table")
