// SPDX-License-Identifier: MIT
// tagweft at: the construct around a position, and where its markers are.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tagweft.h>

#include "command.hpp"
#include "construct.hpp"
#include "json.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

// The position of the nearest marker `code` at or before `position`.
int start_of(const Topic &topic, std::int16_t code, std::int16_t position)
{
    // Callers ask only for a code GetMarkers has just reported for the same position, so an empty
    // result means the library's two answers disagree. That is raised as a failure rather than
    // shown as a made-up position.
    if (std::optional<int> start = find_start(topic, code, position))
        return *start;
    throw Failure(topic.name() + ": MarkerFindStart finds no marker " + std::to_string(code) +
                  " at or before position " + std::to_string(position));
}

// A construct open at the position.
struct Open {
    // Not owned, and read without a null check by both reports, so whatever fills an Open must
    // supply a real marker.
    const MarkerInfo *start_marker;
    int start;
    End end;
    int font_number; // the font change's number in the text, 0 for others
};

// Every construct open at the position, outermost first: the innermost link,
// bitmap reference or indented passage as GetMarkers finds it, then, from
// the byte before each one's start marker, the one it lies in, as long as
// that still encloses the position; and the font change in effect.
std::vector<Open> constructs_at(const Topic &topic, std::int16_t position)
{
    std::vector<Open> found;
    std::int16_t text_type = 0;
    std::int16_t font_pos = 0;
    GetMarkers(topic.text(), position, &text_type, &font_pos);
    // The font change is added apart from the loop below, which follows only the code GetMarkers
    // gives through its first output.
    if (font_pos > 0) {
        int start = start_of(topic, 3, position);
        found.push_back({marker_info(3), start, find_end(topic, 3, start, position), font_pos});
    }
    // Each round moves at to just before the start marker it found, so it shrinks until nothing is
    // open or the text's start is reached. With start markers at 5 and 12 and position 20, it asks
    // at 20, finds 12, asks at 11, finds 5, then asks at 4.
    for (std::int16_t at = position; at >= 1;) {
        std::int16_t code = 0, font = 0;
        GetMarkers(topic.text(), at, &code, &font);
        const MarkerInfo *m = marker_info(code);
        if (!m || !m->opens)
            break;
        int start = start_of(topic, code, at);
        // The search is given the original position, not at, because the question is whether the
        // construct still reaches that place.
        End end = find_end(topic, code, start, position);
        // A construct closed before the position does not enclose it and is dropped, but the walk
        // goes on, since one further out may. One cut off by a line break or the text's end is
        // kept.
        if (!(end.kind == End::Kind::found && end.position < position))
            found.push_back({m, start, end, 0});
        at = static_cast<std::int16_t>(start - 1);
    }
    // The loop finds the innermost first and the font change was put in ahead of it; ordering by
    // start gives outermost first and sets the font change in its place.
    std::sort(found.begin(), found.end(), [](const Open &a, const Open &b) { return a.start < b.start; });
    return found;
}

// The construct's text: the bytes after its start marker, up to its end
// marker, the line break that ends a link's search, or the end of the text.
std::string text_of(const Topic &topic, const Open &o)
{
    // The end is exclusive: a start marker at 5 and an end marker at 9 give the bytes at 6, 7 and
    // 8. When the text ends first, length + 1 lets the last byte in.
    int end = o.end.kind == End::Kind::text_end ? topic.length() + 1 : o.end.position;
    return topic.slice(o.start + 1, end);
}

// The longest construct text 'at' shows; the JSON holds all of it.
constexpr std::size_t kShownText = 200;

std::string describe_end(const End &end)
{
    std::string marker = "end marker " + std::to_string(end.code);
    // The default branch is the search that reached the end of the text; it names no position.
    switch (end.kind) {
    case End::Kind::found:
        return marker + " at position " + std::to_string(end.position);
    case End::Kind::line_break:
        return "no " + marker + " before the line break at position " + std::to_string(end.position);
    default:
        return "no " + marker + " (the text ends first)";
    }
}

std::string report(const Topic &topic, std::int16_t position, const std::vector<Open> &found)
{
    std::string where = describe_position(topic, position);
    std::string out;
    for (const Open &o : found) {
        out += where + " is inside ";
        if (o.font_number > 0)
            out += "a font change (number " + std::to_string(o.font_number) + " in the text)";
        else
            out += o.start_marker->construct;
        out += ": start marker " + std::to_string(o.start_marker->code) + " at position " +
               std::to_string(o.start) + ", " + describe_end(o.end) + '\n';
        // Its text in the notation, each line indented.
        std::string text = text_of(topic, o);
        // A construct with nothing between its markers keeps its marker line and gets no indented
        // line.
        if (text.empty())
            continue;
        // The cut counts bytes of the topic, before rendering, so no tag is split in the middle,
        // though the notation shown may be longer than 200 characters.
        bool cut = text.size() > kShownText;
        std::string shown = render(text.substr(0, kShownText), false) + (cut ? "..." : "");
        std::string indented = "    ";
        // Rendering can put line feeds in the text, and each is followed by the indent again:
        // "ab", a line feed and "cd" become two lines, both four spaces in.
        for (char c : shown)
            indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
        out += indented + '\n';
    }
    if (found.empty())
        out = where + " is not inside any construct\n";
    return out;
}

void report_json(Json &json, const Topic &topic, std::int16_t position, const std::vector<Open> &found)
{
    // Indexed by the value of End::Kind further down, so the order here must follow that
    // enumeration.
    static constexpr std::string_view kEnds[] = {"found", "line break", "end of text"};
    json.begin_object().key("file").string(topic.operand()).key("place");
    json_place(json, topic, position);
    json.key("constructs").begin_array();
    for (const Open &o : found) {
        json.begin_object();
        json.key("kind").string(kind_name(o.start_marker->code));
        json.key("construct").string(o.font_number > 0 ? "a font change" : o.start_marker->construct);
        json.key("text").string(text_of(topic, o));
        if (o.font_number > 0)
            json.key("font_number").number(o.font_number);
        json.key("start_marker").number(o.start_marker->code).key("start");
        json_place(json, topic, o.start);
        json.key("end_marker").number(o.end.code);
        json.key("end_found").string(kEnds[static_cast<int>(o.end.kind)]);
        // "end" and "line_break" are both written for every construct. At most one holds a place,
        // and both are null when the text ended first.
        json.key("end");
        if (o.end.kind == End::Kind::found)
            json_place(json, topic, o.end.position);
        else
            json.null();
        json.key("line_break");
        if (o.end.kind == End::Kind::line_break)
            json_place(json, topic, o.end.position);
        else
            json.null();
        json.end_object();
    }
    json.end_array().end_object();
}

int at(const Invocation &inv)
{
    // FILE... POSITION: the position is the last operand.
    PositionArg arg = parse_position("POSITION", inv.operands.back());
    // Needs at least one operand, as back() above does. With the position alone the span is empty.
    // It borrows from inv and copies nothing.
    std::span<const std::string> files(inv.operands.data(), inv.operands.size() - 1);
    Json json;
    json.begin_object().key("command").string("at").key("files").begin_array();
    bool first = true;
    int status = each_file(inv, files, inv.format == Format::json ? &json : nullptr, [&](const std::string &file) {
        Topic topic = Topic::load(file);
        // Resolved again for each file, since the same LINE:COLUMN can be a different byte
        // position in each text.
        std::int16_t position = position_in(topic, arg);
        std::vector<Open> found = constructs_at(topic, position);
        if (inv.format == Format::json) {
            report_json(json, topic, position, found);
        } else {
            // first is cleared only after a report is written, so a file that fails earlier does
            // not count as the first one shown.
            write_out((files.size() > 1 ? file_header(topic.name(), first) : "") + report(topic, position, found));
            first = false;
        }
        return 0;
    });
    // Text reports go out file by file, but the JSON is a single document and can be written only
    // once its array and object are closed.
    if (inv.format == Format::json)
        write_out(json.end_array().end_object().text());
    return status;
}

} // namespace

// The help text states the 200-byte limit in words, so it has to change together with kShownText.
const Command at_command{
    "at",
    "[FILE...] POSITION",
    "tell which constructs enclose a position",
    R"(Tells which constructs enclose POSITION in the topic text in each FILE, at
which positions their start and end markers are, and what text each holds.
POSITION is a byte position from 1 (the text's length + 1 names the end of
the text) or LINE:COLUMN as 'tagweft check' prints places. A FILE of - (or
none) is standard input.

The constructs are every link, bitmap reference and indented passage open at
the position, outermost first, as the library's GetMarkers finds them (the
byte at the position included: a position on a start marker is inside, one
on an end marker is not), and the font change in effect there, each on a
line of its own with its text under it, in the notation of 'tagweft show'
(the first 200 bytes). A construct's start marker is the nearest marker of
its code at or before the position (or the construct inside it); its end
marker the first one after the position that closes it. A construct that is
not closed says where its search ended: at the end of the text, or for a
link at a line break. Given several files, 'at' puts a line
"==> FILE <==" before each file's report, as head does.

Exit status: 0 when every file was read, 2 when a file cannot be read or
the position is not in it (the other files are still reported).

Options:
  --format=FORMAT  text (the default) or json ('tagweft help json')
  -h, --help       show this help
)",
    kFormat,
    2,
    -1,
    at,
};

} // namespace tagweft_tool
