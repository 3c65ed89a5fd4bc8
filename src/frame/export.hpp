// Every export is defined under its mixed-case name and also exported under
// its name in capitals, the name hosts bind to. TAGWEFT_EXPORT_ALIAS makes the
// capitalised name a second symbol for the same function, in the translation
// unit that defines it, so that the static library has both names too.
#pragma once

#include "tagweft.h"

#if defined(__clang__) && !defined(__APPLE__)
#define TAGWEFT_EXPORT_ALIAS(function, exported_name) \
    extern "C" __typeof__(function) exported_name __attribute__((alias(#function)));
#elif defined(__GNUC__) && !defined(__APPLE__)
// copy() gives the alias every attribute GCC has inferred for its target.
#define TAGWEFT_EXPORT_ALIAS(function, exported_name) \
    extern "C" __typeof__(function) exported_name __attribute__((alias(#function), copy(function)));
#elif defined(_MSC_VER)
// The module-definition file maps each capitalised name to its function.
#define TAGWEFT_EXPORT_ALIAS(function, exported_name)
#else
#error "tagweft: no way known to give an export a second name on this platform"
#endif
