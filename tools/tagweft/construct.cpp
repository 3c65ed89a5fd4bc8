// SPDX-License-Identifier: MIT
#include "construct.hpp"

#include <algorithm>

#include <tagweft.h>

#include "markers.hpp"

namespace tagweft_tool {

namespace {

// The first line break (10 or 13) at or after `from`.
int line_break_from(const Topic &topic, std::int16_t from)
{
    int found = topic.length() + 1;
    for (std::int16_t byte : {10, 13}) {
        std::int16_t position = from;
        if (FindNextMarker(topic.text(), &position, byte) != 0)
            found = std::min<int>(found, position);
    }
    return found;
}

// Whether the marker 31 at `end` is the one that closes the start marker at
// `start`. A 31 closes the most recently opened link or bitmap reference
// still open, so the first 31 after `start` that outnumbers, with the 31s
// before it, the link and bitmap starts between them is the partner. The
// bytes between are counted here, not with MarkerCount, which counts from
// the text's first byte: asked for every link of a long text, that would
// take a scan of the text per link.
bool closes(const Topic &topic, int start, int end)
{
    int ends = 0, starts = 0;
    for (int position = start + 1; position <= end; ++position) {
        unsigned char b = topic.at(position);
        ends += b == 31 ? 1 : 0;
        starts += (b == 1 || b == 2 || b == 4 || b == 5 || b == 6) && position < end ? 1 : 0;
    }
    return ends > starts;
}

} // namespace

std::optional<int> find_start(const Topic &topic, std::int16_t code, std::int16_t position)
{
    // MarkerFindStart refuses the terminator's position; the terminator is
    // no marker, so the search may as well begin at the last byte.
    std::int16_t offset = std::min(position, topic.length());
    std::int16_t mode = code;
    if (MarkerFindStart(topic.text(), &offset, &mode) != 0)
        return std::nullopt;
    return offset + 1; // it gives the 0-based offset
}

End find_end(const Topic &topic, std::int16_t code, int start, std::int16_t from)
{
    std::int16_t kind = kind_of(code);
    std::int16_t end_code = end_marker_of(kind);
    for (;;) {
        std::int16_t end = from;
        if (MarkerFindEnd(topic.text(), &end, &kind) == -10)
            return {End::Kind::line_break, end_code, line_break_from(topic, from)};
        // `end` is the position after the end marker, or length + 1 when
        // the text ends first.
        int found = end - 1;
        if (found < from || topic.at(found) != end_code)
            return {End::Kind::text_end, end_code, topic.length() + 1};
        if (end_code != 31 || closes(topic, start, found))
            return {End::Kind::found, end_code, found};
        from = end;
    }
}

OddLineEnds odd_line_ends(const Topic &topic)
{
    OddLineEnds odd;
    for (int position = 1; position <= topic.length(); ++position) {
        unsigned char b = topic.at(position);
        if (b == '\n' && (position == 1 || topic.at(position - 1) != '\r')) {
            if (odd.line_feeds++ == 0)
                odd.first_line_feed = position;
        } else if (b == '\r' && topic.at(position + 1) != '\n') {
            if (odd.carriage_returns++ == 0)
                odd.first_carriage_return = position;
        }
    }
    return odd;
}

} // namespace tagweft_tool
