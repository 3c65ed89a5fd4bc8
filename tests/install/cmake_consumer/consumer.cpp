// SPDX-License-Identifier: MIT
// Finds the link around a position, through both name forms.
#include <tagweft.h>

#include <cstdio>

int main()
{
    const unsigned char topic[] = "see \001the topic\037 now";
    int16_t start = 7, mode = 0;
    if (MARKERTYPE(topic, 7) != 1 || InsideMarker(topic, 7) != 1) {
        std::puts("queries failed");
        return 1;
    }
    if (MarkerFindStart(topic, &start, &mode) != 0 || start != 4 || mode != 1) {
        std::puts("MarkerFindStart failed");
        return 1;
    }
    std::puts("cmake consumer: ok");
    return 0;
}
