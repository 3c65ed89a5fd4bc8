// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr Keyed markers = keyed(markers_all);
} // namespace

extern "C" int16_t TAGWEFT_CALL FindNextMarker(const unsigned char *strng, int16_t *position, int16_t marker)
{
    if (*position <= 0)
        *position = 1;
    // A position beyond the text is left as it is; so is length + 1, where
    // the scan below would end at once. The bytes before it are measured,
    // and the search goes on from there to the marker or the terminator.
    const int from = *position - 1;
    if (prefix_length(strng, from + 1) <= from)
        return 0;

    // -1 stands for any marker; any other value is compared in full with the
    // byte values, so one outside 1..255 is never found. The terminator is
    // never taken for a marker, which keeps 0 from being found.
    int i;
    if (marker == -1)
        i = find_first_or_end(strng, from, kMaxLength, markers);
    else if (marker >= 1 && marker <= 255)
        i = find_first_or_end(strng, from, kMaxLength, OneByte{static_cast<byte>(marker)});
    else
        i = from + prefix_length(strng + from, kMaxLength - from);

    *position = static_cast<int16_t>(i + 1);
    return static_cast<int16_t>(i < kMaxLength ? strng[i] : 0);
}
TAGWEFT_EXPORT_ALIAS(FindNextMarker, FINDNEXTMARKER)
