# SPDX-License-Identifier: MIT
# Cross-build for 32-bit Windows with MinGW-w64: every export __stdcall.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
