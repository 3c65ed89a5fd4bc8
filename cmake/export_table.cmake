# SPDX-License-Identifier: MIT
# Reads the export table from the module-definition file: every exported
# name, i.e. each line's name and, for "NAME = Function @n", the function's
# own name too.
function(tagweft_read_export_table def_file out_var)
    file(STRINGS ${def_file} lines REGEX "^[ \t]+[A-Za-z]")
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+)([ \t]*=[ \t]*([A-Za-z0-9_]+))?" _ "${line}")
        list(APPEND names ${CMAKE_MATCH_1} ${CMAKE_MATCH_3})
    endforeach()
    # A mixed-case name stands both after its capitalised name's '=' and on
    # its own numbered line.
    list(REMOVE_DUPLICATES names)
    set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Reads the numbered exports: a list of "NAME=number" for each line
# "NAME [= Function] @number".
function(tagweft_read_export_numbers def_file out_var)
    file(STRINGS ${def_file} lines REGEX "@[0-9]+")
    set(pairs "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+).*@([0-9]+)" _ "${line}")
        list(APPEND pairs "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    endforeach()
    set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()
