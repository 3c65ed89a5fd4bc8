/* SPDX-License-Identifier: MIT */
/* A host that loads tagweft.dll and binds every export by its number. */
#include "host.h"

int main(void) { return check_loaded_dll(1) != 0; }
