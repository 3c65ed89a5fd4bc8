// SPDX-License-Identifier: MIT
// ValidateIndent: a selection widened to whole lines for an indented passage,
// refused where an indent start or a bitmap start 5 or 6 stands in the way.
// The start moves back to just after the line feed before it, the end forward
// to the carriage return after it. Bitmap start 4, the link and font markers
// and marker 31 may stand inside the passage.
#include "frame/export.hpp"
#include "validate/short_text.hpp"

using namespace tagweft::model;
using namespace tagweft::selection;

namespace {

constexpr ByteSet barriers = bytes({kBitmap2, kBitmap3, kIndentStart});

// The look-back crosses line breaks up to the nearest end marker 29 or 31.
// Last of all, the widened lines are searched for the bitmap starts 5 and 6
// that no scan of the text has passed over (marker 7 is not looked for).
constexpr Routine indent = {
    .leading_space_skip = {refuse(barriers), stop(every_byte_but_space)},
    .start_scan = {refuse(barriers), stop(bytes({kLineFeed}))},
    .look_back = {refuse(barriers), stop(bytes({kIndentEnd, kLinkEnd}))},
    .selected_text_check = {refuse(bytes({kIndentStart, kIndentEnd}), kMarkerInSelection)},
    .end_scan = {refuse(barriers), stop(bytes({kLineFeed}), -1), stop(bytes({kCarriageReturn}))},
    .end_scan_in_bitmap = std::nullopt,
    .widened_range_check = Scan{refuse(bytes({kBitmap2, kBitmap3}))},
};
static_assert(skips_only_spaces(indent.leading_space_skip));
static_assert(searches_fit_tables(indent));
static_assert(scans_cover_widened_check(indent));
// The look-back and the end scan pass text with line breaks, and text of
// link markers, by their folds.
static_assert(indent.look_back.has_own_fold() && indent.end_scan.has_own_fold());

} // namespace

extern "C" int16_t TAGWEFT_CALL ValidateIndent(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                               int16_t *end)
{
    return validate<indent>(strng, SelText, start, end);
}
TAGWEFT_EXPORT_ALIAS(ValidateIndent, VALIDATEINDENT)
