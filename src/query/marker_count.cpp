// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL MarkerCount(const unsigned char *strng, int16_t end, int16_t MarkChar)
{
    // Only the low 8 bits of MarkChar are compared: 287 counts the bytes 31.
    const byte m = static_cast<byte>(MarkChar);

    // Positions 1 to end are offsets [0, end), counted as the text is
    // measured. An end beyond length + 1 is taken as length + 1, the
    // terminator, which a low byte of 0 counts.
    int n = 0;
    int count = count_byte_to_end(strng, clamp(end, 0, kMaxLength), m, n);
    if (n < end && m == kTerminator)
        ++count;
    return static_cast<int16_t>(count);
}
TAGWEFT_EXPORT_ALIAS(MarkerCount, MARKERCOUNT)
