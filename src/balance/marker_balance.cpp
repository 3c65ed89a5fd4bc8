// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
// Each start marker counts +1 and each end marker -1.
constexpr CountDifference starts_less_ends{start_markers_all, end_markers_all};
static_assert(fits_difference(starts_less_ends), "one byte shuffle finds each marker and its step");
constexpr bool every_marker_steps()
{
    for (int b = 0; b < 256; ++b)
        if (markers_all.contains(static_cast<byte>(b)) != (starts_less_ends.step_of(static_cast<byte>(b)) != 0))
            return false;
    return true;
}
static_assert(every_marker_steps(), "the count's last stepping byte is the last marker");
static_assert(starts_less_ends.low_end == 8, "the start markers are the bytes 1 to 7: a minimum finds them");
static_assert(starts_less_ends.folds_end, "no marker has the low nibble 0: the lookup finds the terminator too");
} // namespace

extern "C" int16_t TAGWEFT_CALL MarkerBalance(const unsigned char *strng, int16_t start, int16_t end)
{
    // 0-based indices [start, end), ending early at the terminator; a
    // negative start is taken as 0. The bytes before the range are
    // measured; the range is counted as it is measured, in one pass that
    // also finds its last marker.
    const int s = start < 0 ? 0 : start;
    if (s >= end || strng[0] == 0 || prefix_length(strng, s) < s)
        return 0;

    // Codes are not paired: equal numbers of start and end markers balance
    // (StartMarker == EndMarker) unless the last marker of the stretch is a
    // start marker.
    int n = s, last = s - 1;
    if (count_difference_to_end(strng, s, clamp(end, 0, kMaxLength), starts_less_ends, n, last) != 0)
        return -1;
    return static_cast<int16_t>(last >= s && is_start_marker(strng[last]) ? -1 : 0);
}
TAGWEFT_EXPORT_ALIAS(MarkerBalance, MARKERBALANCE)
