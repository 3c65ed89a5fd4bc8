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
    const int n = prefix_length(strng, start);

    // The first start marker left over is reported; the font markers are
    // counted over the bytes after it.
    int font[2];
    const int i = find_last_unmatched_counting(strng, 0, n, enclosing, font);
    const int text_type = i >= 0 ? strng[i] : 0;

    // The font scan covers the whole prefix: the bytes up to the start marker
    // found are counted apart.
    int font_start = font[0], font_end = font[1];
    if (i >= 0) {
        int ends_before = 0;
        font_start += count_two(strng, 0, i + 1, kFontStart, kFontEnd, ends_before);
        font_end += ends_before;
    }

    *TextType = static_cast<int16_t>(text_type);
    *FontPos = static_cast<int16_t>(font_start > font_end ? font_start : 0);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetMarkers, GETMARKERS)
