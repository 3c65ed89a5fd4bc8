#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
// The end markers that cancel the starts of the enclosing scan. Markers 3 and
// 28 are left to the font scan.
constexpr ByteSet cancelling_ends{"\35\37"}; // 29, 31
constexpr ByteSet font_starts = ByteSet::of(kFontStart);
constexpr ByteSet font_ends = ByteSet::of(kFontEnd);
} // namespace

extern "C" int16_t TAGWEFT_CALL GetMarkers(const unsigned char *strng, int16_t start, int16_t *TextType,
                                           int16_t *FontPos)
{
    const int n = prefix_length(strng, start);

    // Enclosing scan: each 29 or 31 cancels one start marker further back,
    // whatever its kind; the first start marker left over is reported.
    const int i = find_last_unmatched(strng, 0, n, get_markers::delimits, cancelling_ends);
    const int text_type = i >= 0 ? strng[i] : 0;

    // Font scan over the whole prefix.
    int font_end = 0;
    const int font_start = count_two(strng, 0, n, font_starts, font_ends, font_end);

    *TextType = static_cast<int16_t>(text_type);
    *FontPos = static_cast<int16_t>(font_start > font_end ? font_start : 0);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetMarkers, GETMARKERS)
