/* SPDX-License-Identifier: MIT */
/* The public header compiles as C and both name forms link from C. */
#include "tagweft.h"

#include <stdio.h>

int main(void)
{
    const unsigned char text[] = {'a', 1, 'b', 0};
    int16_t text_type = -1, font_pos = -1;
    int failures = 0;

    failures += MarkerType(text, 3) != 1;
    failures += MARKERTYPE(text, 3) != 1;
    failures += GETMARKERS(text, 3, &text_type, &font_pos) != 0 || text_type != 1 || font_pos != 0;
    failures += WEP(0) != 1;
    failures += LibMain(0, 0, 0, "") != 1;
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures != 0;
}
