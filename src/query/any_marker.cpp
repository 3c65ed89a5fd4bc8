// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr Keyed markers = keyed(markers_all);
} // namespace

extern "C" int16_t TAGWEFT_CALL AnyMarker(const unsigned char *strng, int16_t start, int16_t end)
{
    if (end <= start)
        return 0;

    // The range is offsets [s, e). Every byte below 8 counts as a marker:
    // among the text bytes those are the start markers, so the search over
    // the range looks for markers_all and stops at the terminator too,
    // which counts when the range reaches that far. A start beyond
    // length + 1 is taken as length + 1: the terminator is all that range
    // holds. The bytes before s are measured, and the search goes on from
    // there.
    const int e = end - 1;
    const int s = prefix_length(strng, start - 1);
    const int i = find_first_or_end(strng, s, e, markers);
    if (i >= e)
        return 0;
    // Offset 0 is reported as -1, so that 0 can mean "no marker".
    return static_cast<int16_t>(i == 0 ? -1 : i);
}
TAGWEFT_EXPORT_ALIAS(AnyMarker, ANYMARKER)
