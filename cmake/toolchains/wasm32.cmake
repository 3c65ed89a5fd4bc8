# SPDX-License-Identifier: MIT
# WebAssembly (wasm32) with plain clang and wasm-ld: modules with no runtime
# but the library's own. The C and C++ headers come from Debian's wasi-libc
# and libc++-14-dev-wasm32 packages (only headers: nothing of them is linked).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(TAGWEFT_WASM_CLANG NAMES clang-14 clang REQUIRED)
find_program(TAGWEFT_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${TAGWEFT_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${TAGWEFT_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# The compiler checks cannot link a program without a runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
