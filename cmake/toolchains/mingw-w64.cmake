# SPDX-License-Identifier: MIT
# Shared part of the MinGW-w64 cross toolchains; the including file sets
# CMAKE_SYSTEM_PROCESSOR first. The compilers of the posix thread model are
# used: the test programs need std::thread and std::mutex, which the win32
# thread model's runtime lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(tagweft_mingw_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${tagweft_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tagweft_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tagweft_mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${tagweft_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
