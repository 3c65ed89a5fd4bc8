// SPDX-License-Identifier: MIT
#include <array>

#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {

// The start markers each value of `mode` matches: 0 any start marker, an end
// marker the starts it closes, a start code itself. Values from 32 on and
// below 0 match nothing, as do the table's empty entries (8 to 27, 30).
constexpr int kModes = 32;
constexpr std::array<ByteSet, kModes> matching = [] {
    std::array<ByteSet, kModes> t{};
    t[0] = marker_find_start::start_markers;
    for (int mode = 1; mode < kModes; ++mode) {
        const byte m = static_cast<byte>(mode);
        if (is_start_marker(m))
            t[mode] = ByteSet::range(m, m);
        else if (is_end_marker(m))
            t[mode] = ByteSet::where([m](byte b) { return closes(m, b); });
    }
    return t;
}();

// Every mode that matches something matches a keyed set: its search is
// compiled for that form.
constexpr bool every_mode_keyed()
{
    for (const ByteSet &set : matching)
        if (set.ranges().count != 0 && !fits_keyed(set))
            return false;
    return true;
}
static_assert(every_mode_keyed());

static_assert(matching[31].contains(6) && !matching[31].contains(3) && matching[28].contains(3) &&
              matching[29].contains(7) && !matching[30].contains(1) && !matching[0].contains(31));

} // namespace

extern "C" int16_t TAGWEFT_CALL MarkerFindStart(const unsigned char *strng, int16_t *start, int16_t *mode)
{
    const int entry = *start;
    if (entry <= 0) {
        *start = one_less(*start);
        return -10;
    }

    // Offset entry - 1 is a text byte exactly when the text is longer than
    // that; otherwise it is the terminator (or lies beyond it, which is taken
    // as the terminator), and the call is refused whatever `mode` holds.
    // The nearest match at or before offset entry - 1 is looked for as the
    // text is measured; nesting is not counted.
    const ByteSet *const set = *mode >= 0 && *mode < kModes ? &matching[*mode] : nullptr;
    int n;
    const int i = set != nullptr && set->ranges().count != 0 ? find_last_to_end(strng, clamp(entry, 0, kMaxLength), Keyed{set}, n)
                                                             : (n = prefix_length(strng, entry), -1);
    if (n < entry) {
        *start = static_cast<int16_t>(n);
        return -10;
    }
    if (i < 0) {
        *start = static_cast<int16_t>(entry - 1);
        return -10;
    }
    *start = static_cast<int16_t>(i);
    *mode = strng[i];
    return 0;
}
TAGWEFT_EXPORT_ALIAS(MarkerFindStart, MARKERFINDSTART)
