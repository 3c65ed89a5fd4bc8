// SPDX-License-Identifier: MIT
// ValidateBitMap: a selection widened to a whole word for a bitmap reference,
// refused where a bitmap start marker stands in the way. Punctuation is no
// word boundary here, so a file name is taken with its extension; a link
// start marker bounds the word like a space, and may stand in the selected
// text.
#include "frame/export.hpp"
#include "validate/short_text.hpp"

using namespace tagweft::model;
using namespace tagweft::selection;

namespace {

constexpr const ByteSet &delimits = validate_bitmap::delimits;

constexpr Routine bitmap = {
    .leading_space_skip = {refuse(delimits), stop(bytes({kIndentStart}), +1), stop(every_byte_but_space)},
    .start_scan = {refuse(delimits),
                   stop(bytes({kSpace, kLineFeed, kFontStart, kTab, kIndentStart, kLink1, kLink2}))},
    .look_back = {refuse(delimits), stop(below_space)},
    .selected_text_check = {refuse(delimits | bytes({kLinkEnd}), kMarkerInSelection),
                            refuse(line_breaks, kLineBreakInSelection)},
    .end_scan = {refuse(delimits), stop(bytes({kLineFeed}), -1), stop(white_space | bytes({kFontEnd, kIndentEnd}))},
    .end_scan_in_bitmap = std::nullopt,
    .widened_range_check = std::nullopt,
};
static_assert(skips_only_spaces(bitmap.leading_space_skip));
static_assert(searches_fit_tables(bitmap));

} // namespace

extern "C" int16_t TAGWEFT_CALL ValidateBitMap(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                               int16_t *end)
{
    return validate<bitmap>(strng, SelText, start, end);
}
TAGWEFT_EXPORT_ALIAS(ValidateBitMap, VALIDATEBITMAP)
