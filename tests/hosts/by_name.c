/* SPDX-License-Identifier: MIT */
/* A host that loads tagweft.dll and binds every export by its capitalised
 * name. */
#include "host.h"

int main(void) { return check_loaded_dll(0) != 0; }
