// tagweft widen: a selection as a selection validator widens or refuses it.
#include <algorithm>
#include <cstdint>
#include <optional>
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

using Validator = std::int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, std::int16_t *, std::int16_t *);

struct Kind {
    std::string_view name;
    std::string_view construct;
    Validator validate;
    std::string_view refused_markers; // the markers its selected text may not hold
};

const Kind kKinds[] = {
    {"jump", "a jump link", ValidateJump, "\x01\x02\x1f"},
    {"popup", "a pop-up link", ValidatePopUp, "\x01\x02\x1f"},
    {"bitmap", "a bitmap reference", ValidateBitMap, "\x04\x05\x06\x1f"},
    {"font", "a font change", ValidateFont, "\x03\x1c"},
    {"indent", "an indented passage", ValidateIndent, "\x07\x1d"},
};

const Kind &kind_named(std::string_view name)
{
    for (const Kind &k : kKinds)
        if (k.name == name)
            return k;
    throw Failure("KIND '" + escape_bytes(name) + "' is none of jump, popup, bitmap, font, indent");
}

// The first position from `from` up to `to` - 1 whose byte `wanted` accepts.
template <typename Wanted>
std::optional<int> first_in(const Topic &topic, int from, int to, Wanted wanted)
{
    for (int position = from; position < to; ++position)
        if (wanted(topic.at(position)))
            return position;
    return std::nullopt;
}

// The nearest marker `code` to `position`: at or before it, else after it.
std::optional<int> nearest_marker(const Topic &topic, std::int16_t code, std::int16_t position)
{
    if (std::min(position, topic.length()) >= 1)
        if (std::optional<int> start = find_start(topic, code, position))
            return start;
    std::int16_t next = position;
    if (FindNextMarker(topic.text(), &next, code) == code)
        return next;
    return std::nullopt;
}

struct Refusal {
    std::string reason;
    std::optional<int> place; // the byte the reason is about
};

// Why the validator refused, in the terms of the user's selection.
Refusal explain(const Topic &topic, const Kind &kind, std::int16_t result, int start, int end)
{
    // The selected text is the bytes from START up to END, none when END is
    // not above START: -8 and -9 are about those bytes.
    if (result == -10)
        return {"the selection starts at the end of the text", start};
    if (result == -8) {
        auto is_break = [](unsigned char b) { return b == '\n' || b == '\r'; };
        return {"the selected text holds a line break, which may not stand in " + std::string(kind.construct),
                first_in(topic, start, end, is_break)};
    }
    if (result == -9) {
        auto is_marker = [&kind](unsigned char b) {
            return kind.refused_markers.find(static_cast<char>(b)) != std::string_view::npos;
        };
        std::optional<int> at = first_in(topic, start, end, is_marker);
        std::string which = at ? ", " + marker_words_of(topic.at(*at)) : "";
        return {"the selected text holds a marker that may not stand in " + std::string(kind.construct) + which, at};
    }
    if (const MarkerInfo *m = marker_info(-result); m && m->opens)
        return {"the selection would cut into, or lies inside, " + std::string(m->construct) + ": its start marker " +
                    std::to_string(m->code) + " stands in the way",
                nearest_marker(topic, m->code, static_cast<std::int16_t>(start))};
    return {"the library gave a result it does not document", std::nullopt};
}

std::string span_words(const Topic &topic, int first, int last)
{
    Place a = topic.place(first);
    Place b = topic.place(last);
    if (first == last)
        return describe_position(topic, first);
    std::string where = a.line == b.line ? "line " + std::to_string(a.line) + ", columns " + std::to_string(a.column) +
                                               " to " + std::to_string(b.column)
                                         : describe_place(topic, first) + " to " + describe_place(topic, last);
    return "positions " + std::to_string(first) + " to " + std::to_string(last) + " (" + where + ")";
}

int widen(const Invocation &inv)
{
    const std::string &file = inv.operands[0];
    const Kind &kind = kind_named(inv.operands[1]);
    PositionArg start_arg = parse_position("START", inv.operands[2]);
    PositionArg end_arg = parse_position("END", inv.operands[3]);
    Topic topic = Topic::load(file);
    const std::int16_t start = position_in(topic, start_arg);
    const std::int16_t end = position_in(topic, end_arg);

    // The selected text as a host holds it: the bytes from START up to END.
    std::string selected = topic.slice(start, end);
    std::int16_t left_start = start;
    std::int16_t left_end = end;
    std::int16_t result = kind.validate(topic.text(), reinterpret_cast<const unsigned char *>(selected.c_str()), &left_start, &left_end);
    std::string raw = "; the library returned " + std::to_string(result) + " and left start " +
                      std::to_string(left_start) + ", end " + std::to_string(left_end);

    Json json;
    json.begin_object().key("command").string("widen").key("file").string(topic.operand());
    json.key("kind").string(kind.name).key("selection").begin_object().key("start");
    json_place(json, topic, start);
    json.key("end");
    json_place(json, topic, end);
    json.end_object().key("result").number(result).key("library").begin_object();
    json.key("start").number(left_start).key("end").number(left_end).end_object();
    json.key("widened").boolean(result == 0);

    if (result != 0) {
        Refusal why = explain(topic, kind, result, start, end);
        json.key("refusal").begin_object().key("reason").string(why.reason).key("place");
        json_place(json, topic, why.place);
        json.end_object().key("first").null().key("last").null().key("text").null();
        json.key("takes_in").begin_array().end_array();
        std::string out = "refused for " + std::string(kind.construct) + ": " + why.reason;
        if (why.place)
            out += ", at " + describe_position(topic, *why.place);
        write_out(inv.format == Format::json ? json.end_object().text() : out + (inv.raw ? raw : "") + '\n');
        return 1;
    }
    // The widened selection is the bytes at positions start + 1 to end - 1.
    if (left_start < 0 || left_end > topic.length() + 1)
        throw Failure(topic.name() + ": the validator accepted with start " + std::to_string(left_start) +
                      ", end " + std::to_string(left_end) + ", outside the text");
    int first = left_start + 1;
    int last = left_end - 1;
    json.key("refusal").null().key("first");
    json_place(json, topic, first <= last ? std::optional<int>(first) : std::nullopt);
    json.key("last");
    json_place(json, topic, first <= last ? std::optional<int>(last) : std::nullopt);
    json.key("text").string(topic.slice(first, last + 1)).key("takes_in").begin_array();

    std::string out = "widened for " + std::string(kind.construct) + ": ";
    if (first <= last)
        out += span_words(topic, first, last) + (inv.raw ? raw : "") + ":\n" +
               render(topic.slice(first, last + 1), use_color(inv.color)) + '\n';
    else
        out += "an empty selection" + (inv.raw ? raw : "") + '\n';
    // A marker inside the widened selection belongs to a construct already
    // there; a host that puts the new construct's markers around the
    // selection nests or crosses it.
    for (int position = first; position <= last; ++position) {
        if (const MarkerInfo *m = marker_info(topic.at(position))) {
            out += "note: the selection takes in " + marker_words_of(m->code) + " at " +
                   describe_position(topic, position) + '\n';
            json.begin_object().key("marker").number(m->code).key("place");
            json_place(json, topic, position);
            json.end_object();
        }
    }
    json.end_array();
    // The validators stop at CR LF only; a lone line feed is a word byte to
    // them, so the selection runs across it, or stops a byte short of a
    // line's end.
    OddLineEnds odd = odd_line_ends(topic);
    json.key("odd_line_ends").boolean(odd.line_feeds + odd.carriage_returns > 0);
    if (odd.line_feeds + odd.carriage_returns > 0)
        out += "note: the text has line ends other than CR LF, which the validators do not take for line breaks "
               "(see 'tagweft check')\n";
    write_out(inv.format == Format::json ? json.end_object().text() : out);
    return 0;
}

} // namespace

const Command widen_command{
    "widen",
    "FILE KIND START END",
    "widen a selection for a construct, or say why not",
    R"(Asks the library's selection validator for KIND whether the selection from
position START up to END (the byte at END not included) may become a new
construct, and shows the widened selection or the refusal. A FILE of - is
standard input.

KIND is one of jump, popup, bitmap, font, indent. START and END run from 1 to
the text's length + 1; an END not above START means the single byte at START.
The selected text passed to the validator is the bytes from START up to END
(none when END is not above START).

On success the output gives the first and last position of the widened
selection (1-based, with line and column) and the widened text, rendered as
'tagweft show' renders it, then a note for each marker inside the widened
selection: such a marker belongs to a construct already there, which the new
one would take in or cross. On a refusal it gives the reason and the byte it
is about. The selection validators break lines at CR LF only: in a text with
other line ends (see 'tagweft check'), a selection may run up to, or take
in, a line feed.

Exit status: 0 when widened, 1 when refused, 2 on bad input.

Options:
  --raw            also give the validator's result and the 0-based working
                   values it left in start and end
  --color=WHEN     colour the widened text as 'tagweft show' does: auto,
                   always, never
  --format=FORMAT  text (the default) or json (see the README for the schema)
  -h, --help       show this help
)",
    kRaw | kColor | kFormat,
    4,
    4,
    widen,
};

} // namespace tagweft_tool
