#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the tool's tests against the tagweft.exe of a Windows build, under
# wine, with the test program of a Linux build:
#
#   tests/tool/under_wine.sh build/windows-x64 [build/test/tests/tool/tagweft_tool_tests]
#
# One wine server, kept running, serves the whole run, and wine's own
# services are started before the first test. A service that a tool run
# started would inherit that run's pipes and hold them open, and the test
# would wait for the tool's output to end until the service did.
set -eu
build=$(cd "$1" && pwd)
tests=${2:-build/test/tests/tool/tagweft_tool_tests}
launcher=$build/run-under-wine
WINEPREFIX=$build/wineprefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

server=wineserver
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
    if [ -x "$candidate" ]; then
        server=$candidate
        break
    fi
done

# The build's launcher may have started a server already; it then serves.
"$server" -p </dev/null >/dev/null 2>&1 || true
trap '"$server" -k || true' EXIT
"$launcher" wineboot --init </dev/null >/dev/null 2>&1

TAGWEFT_TOOL=$build/bin/tagweft.exe TAGWEFT_TOOL_LAUNCHER=$launcher "$tests"
