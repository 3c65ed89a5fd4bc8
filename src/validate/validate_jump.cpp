// SPDX-License-Identifier: MIT
// ValidateJump and ValidatePopUp: a selection widened to whole words for a
// link, refused where a link start marker stands in the way. The two run the
// same routine, each with its own set of barrier markers.
#include "frame/export.hpp"
#include "validate/short_text.hpp"

using namespace tagweft::model;
using namespace tagweft::selection;

namespace {

// A bitmap reference met at the word's start is taken into the selection
// from its start marker on (S just before it), and punctuation then no
// longer ends the word, so that a file name keeps its extension.
constexpr Routine link_routine(const ByteSet &delimits)
{
    const ByteSet ends_word = white_space | bytes({kFontEnd, kIndentEnd});
    return {
        .leading_space_skip = {refuse(delimits), stop(bytes({kIndentStart}), +1), stop(every_byte_but_space)},
        .start_scan = {refuse(delimits), stop(bytes({kSpace, kLineFeed, kFontStart, kTab, kIndentStart})),
                       stop_on_bitmap(bitmap_starts, -1)},
        .look_back = {refuse(delimits), stop(below_space)},
        .selected_text_check = {refuse(delimits | bytes({kLinkEnd}), kMarkerInSelection),
                                refuse(line_breaks, kLineBreakInSelection)},
        .end_scan = {refuse(delimits), stop(bytes({kLineFeed}), -1), stop(punctuation), stop(ends_word)},
        .end_scan_in_bitmap = Scan{refuse(delimits), stop(bytes({kLineFeed}), -1), stop(ends_word)},
        .widened_range_check = std::nullopt,
    };
}

constexpr Routine jump = link_routine(validate_jump::delimits);
constexpr Routine popup = link_routine(validate_popup::delimits);
static_assert(skips_only_spaces(jump.leading_space_skip));
static_assert(skips_only_spaces(popup.leading_space_skip));
static_assert(searches_fit_tables(jump));
static_assert(searches_fit_tables(popup));

} // namespace

extern "C" int16_t TAGWEFT_CALL ValidateJump(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                             int16_t *end)
{
    return validate<jump>(strng, SelText, start, end);
}
TAGWEFT_EXPORT_ALIAS(ValidateJump, VALIDATEJUMP)

extern "C" int16_t TAGWEFT_CALL ValidatePopUp(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                              int16_t *end)
{
    return validate<popup>(strng, SelText, start, end);
}
TAGWEFT_EXPORT_ALIAS(ValidatePopUp, VALIDATEPOPUP)
