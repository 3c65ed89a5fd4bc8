// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {

constexpr ByteSet only(byte b) { return ByteSet::range(b, b); }

// Where the forward search for each kind's end stops. A link may not run
// across a line break, so for kinds 1 and 2 a line break stops it too.
constexpr ByteSet link_stops = only(end_marker_of_kind(kLink1)) | line_breaks;
constexpr ByteSet bitmap_stops = only(end_marker_of_kind(kBitmap1));
constexpr ByteSet font_stops = only(end_marker_of_kind(kFontStart));
constexpr ByteSet indent_stops = only(end_marker_of_kind(kIndentStart));

// The stops for `mode`, or none for a value that is no kind (5 and 6
// among them): that search runs to the terminator.
const FoldedKeyed *stops_for(int mode)
{
    static constexpr FoldedKeyed link = folded_keyed(link_stops), bitmap = folded_keyed(bitmap_stops),
                                 font = folded_keyed(font_stops), indent = folded_keyed(indent_stops);
    switch (mode) {
    case kLink1:
    case kLink2:
        return &link;
    case kBitmap1:
        return &bitmap;
    case kFontStart:
        return &font;
    case kIndentStart:
        return &indent;
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int16_t TAGWEFT_CALL MarkerFindEnd(const unsigned char *strng, int16_t *end, const int16_t *mode)
{
    // The search begins at offset e, *end brought into 1..length + 1 first:
    // the bytes before it are measured, and the search goes on from there
    // to a stop or the terminator.
    // An empty text ends at once, whatever the arguments.
    if (strng[0] == kTerminator) {
        *end = 1;
        return 0;
    }
    const int e = prefix_length(strng, *end - 1);
    const FoldedKeyed *stops = stops_for(*mode);
    const int i = stops != nullptr ? find_first_folded_or_end(strng, e, kMaxLength, *stops)
                                   : e + prefix_length(strng + e, kMaxLength - e);
    if (i == kMaxLength || strng[i] == kTerminator) {
        *end = static_cast<int16_t>(i + 1);
        return 0;
    }
    if (is_line_break(strng[i])) {
        *end = static_cast<int16_t>(e);
        return -10;
    }
    // The position just after the end marker at offset i.
    *end = static_cast<int16_t>(i + 2);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(MarkerFindEnd, MARKERFINDEND)
