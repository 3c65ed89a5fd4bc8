# SPDX-License-Identifier: MIT
# Writes a C program from the worked examples in the header's comments, so
# that each example is compiled and run as a host would write it. An example
# is the indented code after a line " *  Example: ..."; its last line,
# "// a == x, b == y", says what the code gives, and becomes the check.
#
# Expects: HEADER, OUTPUT.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${HEADER} lines)
set(body "")
set(in_example OFF)
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^ \\*  Example:")
        set(in_example ON)
        set(code "")
        set(title "")
    elseif(in_example AND line MATCHES "^ \\*      // (.*)$")
        string(REPLACE ", " " && " condition "${CMAKE_MATCH_1}")
        math(EXPR count "${count} + 1")
        string(REPLACE "\"" "\\\"" quoted "${condition}")
        string(APPEND body "    {\n${code}        failures += check(${condition}, ${count}, \"${quoted}\");\n    }\n")
        set(in_example OFF)
    elseif(in_example AND line MATCHES "^ \\*      (.*)$")
        string(APPEND code "        ${CMAKE_MATCH_1}\n")
    elseif(in_example AND NOT line MATCHES "^ \\*  ")
        message(FATAL_ERROR "an example in ${HEADER} ends without its \"// result\" line")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "no examples found in ${HEADER}")
endif()

file(WRITE ${OUTPUT}.new "/* Generated from the examples in tagweft.h. */
#include \"tagweft.h\"

#include <stdio.h>

static int check(int holds, int number, const char *what)
{
    if (!holds)
        printf(\"example %d of tagweft.h does not give %s\\n\", number, what);
    return !holds;
}

int main(void)
{
    int failures = 0;
${body}    printf(\"%d examples, %d failed\\n\", ${count}, failures);
    return failures != 0;
}
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
