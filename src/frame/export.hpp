// Every export is defined under its mixed-case name and also exported under
// its name in capitals, the name hosts bind to. TAGWEFT_EXPORT_ALIAS makes the
// capitalised name a second symbol for the same function, in the translation
// unit that defines it.
#pragma once

#include "tagweft.h"

#if defined(_WIN32) || defined(__CYGWIN__)
// The module-definition file maps each capitalised name to its function.
#define TAGWEFT_EXPORT_ALIAS(function, exported_name)
#elif defined(__ELF__)
#define TAGWEFT_EXPORT_ALIAS(function, exported_name) \
    extern "C" __typeof__(function) exported_name __attribute__((alias(#function)));
#else
#error "tagweft: no way known to give an export a second name on this platform"
#endif
