// SPDX-License-Identifier: MIT
// Every export is defined under its mixed-case name and also exported under
// its name in capitals, the name hosts bind to. Where the toolchain can, the
// capitalised name is a second symbol for the same function:
// TAGWEFT_EXPORT_ALIAS makes it, in the translation unit that defines the
// function, so that the static library has both names too.
//
// Where it cannot, TAGWEFT_EXPORT_ALIAS is empty and forwarding.cpp defines
// each capitalised name as a function that calls the mixed-case one
// (TAGWEFT_FORWARDING_EXPORTS):
//   - on Windows, where under __stdcall a symbol's name carries the size of
//     its arguments (_GetMarkers@16), so an alias naming the plain function
//     does not resolve. The DLL takes its capitalised names from the
//     module-definition file, which points each at its function; only the
//     static library needs the forwarding functions;
//   - where the compiler refuses the alias attribute (Mach-O), which the
//     build finds out and then defines TAGWEFT_FORWARDING_EXPORTS;
//   - on Linux when the build forces it, to test that form.
#pragma once

#include "tagweft.h"

#if defined(TAGWEFT_FORWARDING_EXPORTS) || defined(_WIN32)
#define TAGWEFT_EXPORT_ALIAS(function, exported_name)
#elif defined(__clang__)
#define TAGWEFT_EXPORT_ALIAS(function, exported_name) \
    extern "C" __typeof__(function) exported_name __attribute__((alias(#function)));
#elif defined(__GNUC__)
// copy() gives the alias every attribute GCC has inferred for its target.
#define TAGWEFT_EXPORT_ALIAS(function, exported_name) \
    extern "C" __typeof__(function) exported_name __attribute__((alias(#function), copy(function)));
#else
#error "tagweft: no way known to give an export a second name on this platform"
#endif
