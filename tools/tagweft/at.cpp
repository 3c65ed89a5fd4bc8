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
#include "topic.hpp"

namespace tagweft_tool {

namespace {

// The position of the nearest marker `code` at or before `position`.
int start_of(const Topic &topic, std::int16_t code, std::int16_t position)
{
    if (std::optional<int> start = find_start(topic, code, position))
        return *start;
    throw Failure(topic.name() + ": MarkerFindStart finds no marker " + std::to_string(code) +
                  " at or before position " + std::to_string(position));
}

// A construct open at the position.
struct Open {
    const MarkerInfo *start_marker;
    int start;
    End end;
    int font_number; // the font change's number in the text, 0 for others
};

std::vector<Open> constructs_at(const Topic &topic, std::int16_t position)
{
    std::int16_t text_type = 0;
    std::int16_t font_pos = 0;
    GetMarkers(topic.text(), position, &text_type, &font_pos);
    std::vector<Open> found;
    if (const MarkerInfo *m = marker_info(text_type); m && m->opens) {
        int start = start_of(topic, text_type, position);
        found.push_back({m, start, find_end(topic, text_type, start, position), 0});
    }
    if (font_pos > 0) {
        int start = start_of(topic, 3, position);
        found.push_back({marker_info(3), start, find_end(topic, 3, start, position), font_pos});
    }
    return found;
}

std::string describe_end(const End &end)
{
    std::string marker = "end marker " + std::to_string(end.code);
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
    }
    if (found.empty())
        out = where + " is not inside any construct\n";
    return out;
}

void report_json(Json &json, const Topic &topic, std::int16_t position, const std::vector<Open> &found)
{
    static constexpr std::string_view kEnds[] = {"found", "line break", "end of text"};
    json.begin_object().key("file").string(topic.operand()).key("place");
    json_place(json, topic, position);
    json.key("constructs").begin_array();
    for (const Open &o : found) {
        json.begin_object();
        json.key("kind").string(kind_name(o.start_marker->code));
        json.key("construct").string(o.font_number > 0 ? "a font change" : o.start_marker->construct);
        if (o.font_number > 0)
            json.key("font_number").number(o.font_number);
        json.key("start_marker").number(o.start_marker->code).key("start");
        json_place(json, topic, o.start);
        json.key("end_marker").number(o.end.code);
        json.key("end_found").string(kEnds[static_cast<int>(o.end.kind)]);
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
    std::span<const std::string> files(inv.operands.data(), inv.operands.size() - 1);
    Json json;
    json.begin_object().key("command").string("at").key("files").begin_array();
    bool first = true;
    int status = each_file(inv, files, inv.format == Format::json ? &json : nullptr, [&](const std::string &file) {
        Topic topic = Topic::load(file);
        std::int16_t position = position_in(topic, arg);
        std::vector<Open> found = constructs_at(topic, position);
        if (inv.format == Format::json) {
            report_json(json, topic, position, found);
        } else {
            write_out((files.size() > 1 ? file_header(topic.name(), first) : "") + report(topic, position, found));
            first = false;
        }
        return 0;
    });
    if (inv.format == Format::json)
        write_out(json.end_array().end_object().text());
    return status;
}

} // namespace

const Command at_command{
    "at",
    "FILE... POSITION",
    "tell which construct encloses a position",
    R"(Tells which construct encloses POSITION in the topic text in each FILE, and
at which positions its start and end markers are. POSITION counts bytes from
1; the position after the last byte (the text's length + 1) names the end of
the text. A FILE of - is standard input.

The construct is the innermost link, bitmap reference or indented passage open
at the position, as the library's GetMarkers finds it (the byte at the
position included: a position on a start marker is inside, one on an end
marker is not), and the font change in effect there, each on a line of its
own. Its start marker is the nearest marker of its code at or before the
position; its end marker the first one after the position that closes it.
A construct that is not closed says where its search ended: at the end of the
text, or for a link at a line break. Given several files, 'at' puts a line
"==> FILE <==" before each file's report, as head does.

Exit status: 0 when every file was read, 2 when a file cannot be read or
the position is not in it (the other files are still reported).

Options:
  --format=FORMAT  text (the default) or json (see the README for the schema)
  -h, --help       show this help
)",
    kFormat,
    2,
    -1,
    at,
};

} // namespace tagweft_tool
