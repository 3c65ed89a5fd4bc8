// SPDX-License-Identifier: MIT
// Initialisation entry and exit procedure. The library holds no state, so
// there is nothing to set up or release; both only let the loader go on.
#include "tagweft.h"

extern "C" {

int16_t TAGWEFT_CALL LibMain(uint16_t, uint16_t, uint16_t, const char *) { return 1; }

int16_t TAGWEFT_CALL WEP(int16_t) { return 1; }

} // extern "C"
