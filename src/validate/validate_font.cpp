// SPDX-License-Identifier: MIT
// ValidateFont: a selection widened to whole words for a font change, refused
// where a font start marker stands in the way. Link and bitmap markers and the
// end markers 28 and 31 neither refuse nor end the word.
#include "frame/export.hpp"
#include "validate/short_text.hpp"

using namespace tagweft::model;
using namespace tagweft::selection;

namespace {

constexpr ByteSet font_start = bytes({kFontStart});

// Unlike the link and bitmap routines, leading spaces that run into a marker
// 7 leave the start on the 7 itself.
constexpr Routine font = {
    .leading_space_skip = {refuse(font_start), stop(every_byte_but_space)},
    .start_scan = {refuse(font_start), stop(bytes({kSpace, kLineFeed, kTab, kIndentStart}))},
    .look_back = {refuse(font_start), stop(below_space)},
    .selected_text_check = {refuse(bytes({kFontStart, kFontEnd}), kMarkerInSelection)},
    .end_scan = {refuse(font_start), stop(bytes({kLineFeed}), -1),
                 stop(bytes({kCarriageReturn}) | punctuation | white_space | bytes({kIndentEnd}))},
    .end_scan_in_bitmap = std::nullopt,
    .widened_range_check = std::nullopt,
};
static_assert(skips_only_spaces(font.leading_space_skip));
static_assert(searches_fit_tables(font));

} // namespace

extern "C" int16_t TAGWEFT_CALL ValidateFont(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                             int16_t *end)
{
    return validate<font>(strng, SelText, start, end);
}
TAGWEFT_EXPORT_ALIAS(ValidateFont, VALIDATEFONT)
