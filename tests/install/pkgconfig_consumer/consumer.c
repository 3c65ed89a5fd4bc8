/* SPDX-License-Identifier: MIT */
/* A plain C host built with the flags pkg-config gives. */
#include <tagweft.h>

#include <stdio.h>

int main(void)
{
    unsigned char topic[] = "a\001b\037c";
    if (MARKERBALANCE(topic, 0, 5) != 0 || WhereUnBalanced(topic, 2, 5) != 3) {
        puts("balance checks failed");
        return 1;
    }
    if (REMOVEMARKERS(topic) != 0 || topic[0] != 'a' || topic[1] != 'b' || topic[2] != 'c' || topic[3] != ' ') {
        puts("RemoveMarkers failed");
        return 1;
    }
    puts("pkg-config consumer: ok");
    return 0;
}
