// tagweft at: the construct around a position, and where its markers are.
#include <algorithm>
#include <cstdint>
#include <string>

#include <tagweft.h>

#include "command.hpp"
#include "markers.hpp"
#include "topic.hpp"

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
// before it, the link and bitmap starts between them is the partner.
bool closes(const Topic &topic, int start, int end)
{
    const unsigned char *text = topic.text();
    auto count = [text](int upto, std::int16_t code) { return MarkerCount(text, static_cast<std::int16_t>(upto), code); };
    int ends = count(end, 31) - count(start, 31);
    int starts = 0;
    for (std::int16_t code : {1, 2, 4, 5, 6})
        starts += count(end - 1, code) - count(start, code);
    return ends > starts;
}

// Where the construct opened by marker `code` at position `start` ends,
// searching from position `from`. MarkerFindEnd takes the first end marker of
// the kind; a 31 that closes a construct nested inside is passed over.
std::string describe_end(const Topic &topic, std::int16_t code, int start, std::int16_t from)
{
    std::int16_t kind = kind_of(code);
    std::int16_t end_code = end_marker_of(kind);
    std::string marker = "end marker " + std::to_string(end_code);
    for (;;) {
        std::int16_t end = from;
        if (MarkerFindEnd(topic.text(), &end, &kind) == -10)
            return "no " + marker + " before the line break at position " +
                   std::to_string(line_break_from(topic, from));
        // `end` is the position after the end marker, or length + 1 when
        // the text ends first.
        int found = end - 1;
        if (found < from || topic.at(found) != end_code)
            return "no " + marker + " (the text ends first)";
        if (end_code != 31 || closes(topic, start, found))
            return marker + " at position " + std::to_string(found);
        from = end;
    }
}

// The position of the nearest marker `code` at or before `position`.
int find_start(const Topic &topic, std::int16_t code, std::int16_t position)
{
    // MarkerFindStart refuses the terminator's position; the terminator is
    // no marker, so the search may as well begin at the last byte.
    std::int16_t offset = std::min(position, topic.length());
    std::int16_t mode = code;
    if (MarkerFindStart(topic.text(), &offset, &mode) != 0)
        throw Failure(topic.name() + ": MarkerFindStart finds no marker " + std::to_string(code) +
                      " at or before position " + std::to_string(position));
    return offset + 1; // it gives the 0-based offset
}

int at(const Invocation &inv)
{
    const std::string &file = inv.operands[0];
    PositionArg arg = parse_position(file, "POSITION", inv.operands[1]);
    Topic topic = Topic::load(file);
    std::int16_t position = position_in(topic, arg);

    std::string where = "position " + std::to_string(position) + " (" + describe_place(topic, position) + ")";
    std::int16_t text_type = 0;
    std::int16_t font_pos = 0;
    GetMarkers(topic.text(), position, &text_type, &font_pos);

    std::string out;
    if (const MarkerInfo *m = marker_info(text_type); m && m->opens) {
        int start = find_start(topic, text_type, position);
        out += where + " is inside " + std::string(m->construct) + ": start marker " + std::to_string(text_type) +
               " at position " + std::to_string(start) + ", " + describe_end(topic, text_type, start, position) +
               '\n';
    }
    if (font_pos > 0) {
        int start = find_start(topic, 3, position);
        out += where + " is inside a font change (number " + std::to_string(font_pos) +
               " in the text): start marker 3 at position " + std::to_string(start) + ", " +
               describe_end(topic, 3, start, position) + '\n';
    }
    if (out.empty())
        out = where + " is not inside any construct\n";
    write_out(out);
    return 0;
}

} // namespace

const Command at_command{
    "at",
    "FILE POSITION",
    "tell which construct encloses a position",
    R"(Tells which construct encloses POSITION in the topic text in FILE, and at
which positions its start and end markers are. POSITION counts bytes from 1;
the position after the last byte (the text's length + 1) names the end of the
text.

The construct is the innermost link, bitmap reference or indented passage open
at the position, as the library's GetMarkers finds it (the byte at the
position included: a position on a start marker is inside, one on an end
marker is not), and the font change in effect there, each on a line of its
own. Its start marker is the nearest marker of its code at or before the
position; its end marker the first one after the position that closes it.
A construct that is not closed says where its search ended: at the end of the
text, or for a link at a line break.

Options:
  -h, --help    show this help
)",
    false,
    2,
    2,
    at,
};

} // namespace tagweft_tool
