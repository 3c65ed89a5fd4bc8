# SPDX-License-Identifier: MIT
# The version is set once, in the project() call. The header spells it out
# as plain numbers so that hosts read it without a build step; the build
# stops when the two differ, so they cannot drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/tagweft.h tagweft_version_lines
    REGEX "^#define TAGWEFT_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(part MAJOR MINOR PATCH)
    set(header_${part} "")
    foreach(line IN LISTS tagweft_version_lines)
        if(line MATCHES "^#define TAGWEFT_VERSION_${part} ([0-9]+)")
            set(header_${part} ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(NOT header_${part} STREQUAL PROJECT_VERSION_${part})
        message(FATAL_ERROR "tagweft.h gives TAGWEFT_VERSION_${part} ${header_${part}}, "
            "the project's version is ${PROJECT_VERSION}: change both together")
    endif()
endforeach()
