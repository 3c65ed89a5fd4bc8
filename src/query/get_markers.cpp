// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
// The enclosing scan: each 29 or 31 cancels one start marker further back,
// whatever its kind. Markers 3 and 28 are left to the font scan, which counts
// them on the same pass.
constexpr ByteSet cancelling_ends{"\35\37"}; // 29, 31
constexpr CountedUnmatched enclosing{get_markers::delimits, cancelling_ends, kFontStart, kFontEnd};
static_assert(fits_unmatched(enclosing), "the vector forms classify the enclosing scan's bytes by nibble lookups");
static_assert(fits_first_role(enclosing), "the search before it finds its bytes and the terminator by one lookup");
} // namespace

extern "C" int16_t TAGWEFT_CALL GetMarkers(const unsigned char *strng, int16_t start, int16_t *TextType,
                                           int16_t *FontPos)
{
    // Up to the first byte with a role in the enclosing scan, only the font
    // markers are counted: the scan has nothing to find before it, and a
    // text without one is read once.
    const int max = clamp(start, 0, kMaxLength);
    int font[2];
    const int first = find_first_role_or_end(strng, max, enclosing, font);
    int i = -1;
    if (first < max && strng[first] != 0) {
        const int n = first + prefix_length(strng + first, max - first);
        // The start marker left over is reported (the scan gives first - 1
        // where none is); the font markers after it are counted by the scan,
        // those between the first role and it apart.
        int after[2];
        i = find_last_unmatched_counting(strng, first, n, enclosing, after);
        font[0] += after[0];
        font[1] += after[1];
        if (i < first) {
            i = -1;
        } else {
            int ends_before = 0;
            font[0] += count_two(strng, first, i + 1, kFontStart, kFontEnd, ends_before);
            font[1] += ends_before;
        }
    }
    *TextType = static_cast<int16_t>(i >= 0 ? strng[i] : 0);
    *FontPos = static_cast<int16_t>(font[0] > font[1] ? font[0] : 0);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetMarkers, GETMARKERS)
