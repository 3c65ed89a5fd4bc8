#include "frame/export.hpp"
#include "model/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;

namespace {
// The bytes the enclosing scan acts on: the starts it can report and the two
// end markers that cancel them. Markers 3 and 28 are left to the font scan.
constexpr ByteSet enclosing = get_markers::delimits | ByteSet{"\35\37"};
} // namespace

extern "C" int16_t TAGWEFT_CALL GetMarkers(const unsigned char *strng, int16_t start, int16_t *TextType,
                                           int16_t *FontPos)
{
    const int n = prefix_length(strng, start);

    // Enclosing scan: each 29 or 31 cancels one start marker further back,
    // whatever its kind; the first start marker left over is reported.
    int text_type = 0;
    int pending_ends = 0; // AccumultedEndMarkers
    for (int i = find_last(strng, 0, n, enclosing); i >= 0; i = find_last(strng, 0, i, enclosing)) {
        const byte b = strng[i];
        if (get_markers::delimits.contains(b)) {
            if (pending_ends == 0) {
                text_type = b;
                break;
            }
            --pending_ends;
        } else {
            ++pending_ends;
        }
    }

    // Font scan over the whole prefix.
    const int font_start = count_byte(strng, 0, n, kFontStart);
    const int font_end = count_byte(strng, 0, n, kFontEnd);

    *TextType = static_cast<int16_t>(text_type);
    *FontPos = static_cast<int16_t>(font_start > font_end ? font_start : 0);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetMarkers, GETMARKERS)
