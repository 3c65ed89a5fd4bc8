// SPDX-License-Identifier: MIT
// Where a construct starts and ends, as 'at' reports it, 'widen' explains it
// and 'check' lints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "topic.hpp"

namespace tagweft_tool {

struct End {
    enum class Kind { found, line_break, text_end } kind;
    std::int16_t code;   // the end marker searched for: 28, 29 or 31
    int position;        // found: the end marker's; line_break: the line break's
};

// The position of the nearest marker `code` at or before `position`, found
// with the library's MarkerFindStart; none when there is no such marker.
std::optional<int> find_start(const Topic &topic, std::int16_t code, std::int16_t position);

// Where the construct opened by marker `code` at position `start` ends,
// searching from position `from`, with the library's MarkerFindEnd: the
// first end marker of the kind, a 31 that closes a construct nested inside
// passed over; for a link, a line break met first ends the search.
End find_end(const Topic &topic, std::int16_t code, int start, std::int16_t from);

// The line ends other than CR LF, which the library does not take for line
// breaks: how many line feeds and carriage returns stand on their own, and
// the position of the first of each (0 when there is none).
struct OddLineEnds {
    int line_feeds = 0;
    int first_line_feed = 0;
    int carriage_returns = 0;
    int first_carriage_return = 0;
};

OddLineEnds odd_line_ends(const Topic &topic);

// What the library does with a line end other than CR LF, as 'check' warns
// of it.
inline constexpr std::string_view kLineFeedAlone =
    "line feed without a carriage return: the library takes it for a line break, but a selection widened up to "
    "it leaves out the byte before it";
inline constexpr std::string_view kCarriageReturnAlone =
    "carriage return without a line feed: the library ends a link and a selection's end there, but widens a "
    "selection's start across it";

// The 1-based positions of the markers out of balance as the library's
// WhereUnBalanced pairs them, in text order.
std::vector<int> unbalanced_markers(const Topic &topic);

} // namespace tagweft_tool
