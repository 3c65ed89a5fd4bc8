# SPDX-License-Identifier: MIT
# Running the Windows test programs of a cross-build under wine: unless the
# user gives a CMAKE_CROSSCOMPILING_EMULATOR, a launcher script in the build
# folder runs each program with the wine loader of the build's width, in a
# wine prefix of its own inside the build folder, without wine's debug
# output, without offering to install wine's .NET and HTML runtimes, and
# without starting wine's debugger when a program faults (as the death
# tests of the guard-page suite make their child processes do), and without
# wine's drivers for USB and input devices, which no program here uses and
# one of which keeps a thread polling for devices (a few per cent of a
# processor): the services inherit the affinity of the program that starts
# them, so that thread ran on the processor a benchmark was pinned to.
# The ctest fixture wine_prefix creates the prefix before any test runs, so
# that the seconds this takes count against no test's time-out.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(tagweft_wine_names wine64 wine64-stable wine)
else()
    set(tagweft_wine_names wine wine-stable)
endif()
find_program(TAGWEFT_WINE NAMES ${tagweft_wine_names} PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TAGWEFT_WINE NAMES ${tagweft_wine_names})
if(NOT TAGWEFT_WINE)
    message(WARNING "tagweft: no wine found; the Windows test programs cannot run")
    return()
endif()
# wine's server and its services outlive the program that started them and
# keep the output they inherited open, so that ctest would wait for them
# after the program ended. The launcher starts them first, with no output,
# and keeps the server a few seconds past the last program
# (TAGWEFT_WINE_PERSIST seconds, 5 unless set). `run-under-wine --server
# ARGS` runs the prefix's server with ARGS instead of a program (-w waits
# for a running one to end, -k ends it and its services).
get_filename_component(tagweft_wine_dir ${TAGWEFT_WINE} DIRECTORY)
find_program(TAGWEFT_WINESERVER NAMES wineserver64 wineserver32 wineserver
    PATHS ${tagweft_wine_dir} NO_DEFAULT_PATH)
find_program(TAGWEFT_WINESERVER NAMES wineserver)
set(TAGWEFT_WINE_LAUNCHER ${PROJECT_BINARY_DIR}/run-under-wine)
file(CONFIGURE OUTPUT ${TAGWEFT_WINE_LAUNCHER} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program under wine, in this build's own wine prefix.
WINEPREFIX="@PROJECT_BINARY_DIR@/wineprefix"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winebus.sys,wineusb.sys=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [ "${1-}" = --server ]; then
    shift
    exec "@TAGWEFT_WINESERVER@" "$@"
fi
if [ -d "$WINEPREFIX" ]; then
    "@TAGWEFT_WINESERVER@" -p"${TAGWEFT_WINE_PERSIST:-5}" </dev/null >/dev/null 2>&1 || true
    "@TAGWEFT_WINE@" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "@TAGWEFT_WINE@" "$@"
]])
file(CHMOD ${TAGWEFT_WINE_LAUNCHER} PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAGWEFT_WINE_LAUNCHER})
message(STATUS "tagweft: Windows test programs run under ${TAGWEFT_WINE}")

# Every test of the calling directory needs the prefix.
function(tagweft_tests_need_wine_prefix)
    get_directory_property(tests TESTS)
    if(tests)
        set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endfunction()
