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
// A prefix this short is measured and scanned back from its start, which
// costs less than the search's set-up.
constexpr int kShortPrefix = 128;

// The start marker left over in [first, n), n being min(the length, max),
// where no byte before `first` has a role in the enclosing scan, or -1;
// the font markers from `first` on are added to `font`.
[[gnu::always_inline]] inline int left_over_from(const unsigned char *strng, int first, int max, int (&font)[2])
{
    if (first >= max || strng[first] == 0)
        return -1;
    const int n = first + prefix_length(strng + first, max - first);
    // The scan counts the font markers after the start marker it finds
    // (first - 1 where there is none), and those before it are counted apart.
    int after[2];
    const int i = find_last_unmatched_counting(strng, first, n, enclosing, after);
    font[0] += after[0];
    font[1] += after[1];
    if (i < first)
        return -1;
    int ends_before = 0;
    font[0] += count_two(strng, first, i + 1, kFontStart, kFontEnd, ends_before);
    font[1] += ends_before;
    return i;
}

// Up to the first byte with a role in the enclosing scan only the font
// markers are counted, in one fused search: the scan has nothing to find
// before it, and a text without one is read once. Apart from the export,
// so that a short prefix's path sets up nothing it does not use.
//
// A single forward pass was measured against this and is not used. With
// Q(k) the start markers less the cancelling ends in [0, k), the backward
// scan stops at the last k < n with Q(k) < Q(n), so a pass that keeps each
// 128-byte step's Q and least Q (exact from its four-byte sums where its
// opens all come before its closes), then walks the steps back, reads the
// text once. It ran typical text at 4.5 to 5.5 times a length measure
// (this form 5.1 in the same runs), text without markers at 1.75 (1.4) and
// marker-dense text at 3.5 (2.6, where the backward scan stops near the
// end): the work on each step that holds a marker, its codes, sums and
// their bit counts, costs about what the length measure it saves does.
[[gnu::noinline]] int left_over_after_search(const unsigned char *strng, int max, int (&font)[2])
{
    const int first = find_first_role_or_end(strng, max, enclosing, font);
    return left_over_from(strng, first, max, font);
}
} // namespace

extern "C" int16_t TAGWEFT_CALL GetMarkers(const unsigned char *strng, int16_t start, int16_t *TextType,
                                           int16_t *FontPos)
{
    // Nothing before the position, or an empty text: nothing to set up.
    if (start <= 0 || strng[0] == 0) {
        *TextType = 0;
        *FontPos = 0;
        return 0;
    }
    const int max = clamp(start, 0, kMaxLength);
    int font[2] = {0, 0};
    const int i = max > kShortPrefix ? left_over_after_search(strng, max, font) : left_over_from(strng, 0, max, font);
    *TextType = static_cast<int16_t>(i >= 0 ? strng[i] : 0);
    *FontPos = static_cast<int16_t>(font[0] > font[1] ? font[0] : 0);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetMarkers, GETMARKERS)
