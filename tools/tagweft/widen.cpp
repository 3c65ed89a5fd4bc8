// SPDX-License-Identifier: MIT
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

struct Refusal {
    std::string reason;
    std::optional<int> place; // the byte the reason is about
};

// The first byte `code` at or after `from`, or the nearest at or before it.
std::optional<int> first_after(const Topic &topic, int code, int from)
{
    return first_in(topic, from, topic.length() + 1, [code](unsigned char b) { return b == code; });
}
std::optional<int> last_before(const Topic &topic, int code, int from)
{
    for (int position = std::min(from, static_cast<int>(topic.length())); position >= 1; --position)
        if (topic.at(position) == code)
            return position;
    return std::nullopt;
}

// Where the scan that met a barrier marker met it. The start side (the
// leading-space skip, the start scan and the look-back) is scanned before
// the selected text is searched, the end side after: asked again with a
// selected text that the validator refuses, it still meets the barrier
// when that lies on the start side. The start side's scans go back from the
// selection's first byte, after any leading spaces, to the nearest barrier;
// the end scan goes on from the byte after the selection. ValidateIndent's
// last check looks for a 5 or 6 anywhere in the widened range.
std::optional<int> barrier_place(const Topic &topic, const Kind &kind, std::int16_t result, int start, int end)
{
    int code = -result;
    std::string refused(1, kind.refused_markers.back());
    std::int16_t probe_start = static_cast<std::int16_t>(start);
    std::int16_t probe_end = static_cast<std::int16_t>(end);
    if (kind.validate(topic.text(), reinterpret_cast<const unsigned char *>(refused.c_str()), &probe_start, &probe_end) == result) {
        // The leading-space skip: over spaces to the first other byte; a
        // marker 7 there moves the start past it (for a font change, onto
        // it; for an indented passage it is the barrier).
        int first = start;
        if (topic.at(first) == ' ') {
            while (first <= topic.length() && topic.at(first) == ' ')
                ++first;
            if (first > topic.length()) // spaces to the end: the skip is not made
                first = start;
            else if (topic.at(first) == 7 && (kind.name == "jump" || kind.name == "popup" || kind.name == "bitmap"))
                ++first;
        }
        return last_before(topic, code, first);
    }
    int normalised_end = end > start ? end : start + 1;
    if (kind.name != "indent")
        return first_after(topic, code, normalised_end);
    // ValidateIndent's end scan runs to the line's end; when it meets no
    // barrier, its check of the widened range does, from the widened start.
    for (int position = normalised_end; position <= topic.length(); ++position) {
        unsigned char b = topic.at(position);
        if (b == code)
            return position;
        if (b == '\n' || b == '\r')
            break;
    }
    return first_after(topic, code, std::max(1, probe_start + 1));
}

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
                barrier_place(topic, kind, result, start, end)};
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

// What the validator made of the selection.
struct Widened {
    std::int16_t start = 0, end = 0;           // the selection, 1-based
    std::int16_t result = 0;                   // the validator's
    std::int16_t left_start = 0, left_end = 0; // the values it left
    std::optional<Refusal> refusal;
    int first = 0, last = -1;          // the widened selection, when not refused
    std::vector<int> takes_in;         // markers inside it
    std::optional<int> left_out;       // a byte before a lone line feed, left out
    std::vector<int> lone_line_ends;   // lone CR or LF inside it
    bool odd_line_ends = false;
};

Widened ask(const Topic &topic, const Kind &kind, std::int16_t start, std::int16_t end)
{
    // The selected text as a host holds it: the bytes from START up to END.
    std::string selected = topic.slice(start, end);
    Widened w;
    w.start = w.left_start = start;
    w.end = w.left_end = end;
    w.result = kind.validate(topic.text(), reinterpret_cast<const unsigned char *>(selected.c_str()), &w.left_start,
                             &w.left_end);
    if (w.result != 0) {
        w.refusal = explain(topic, kind, w.result, start, end);
        return w;
    }
    // The widened selection is the bytes at positions start + 1 to end - 1.
    if (w.left_start < 0 || w.left_end > topic.length() + 1)
        throw Failure(topic.name() + ": the validator accepted with start " + std::to_string(w.left_start) +
                      ", end " + std::to_string(w.left_end) + ", outside the text");
    w.first = w.left_start + 1;
    w.last = w.left_end - 1;
    // A marker inside the widened selection belongs to a construct already
    // there; a host that puts the new construct's markers around the
    // selection nests or crosses it.
    for (int position = w.first; position <= w.last; ++position) {
        unsigned char b = topic.at(position);
        if (marker_info(b))
            w.takes_in.push_back(position);
        else if ((b == '\n' && (position == 1 || topic.at(position - 1) != '\r')) ||
                 (b == '\r' && topic.at(position + 1) != '\n'))
            w.lone_line_ends.push_back(position);
    }
    // An end scan stopped by a line feed leaves the selection's end on the
    // byte before it, which is then left out unless it is the carriage
    // return of a CR LF.
    int after = w.left_end;
    if (after >= 1 && after < topic.length() && topic.at(after + 1) == '\n' && topic.at(after) != '\r')
        w.left_out = after;
    OddLineEnds odd = odd_line_ends(topic);
    w.odd_line_ends = odd.line_feeds + odd.carriage_returns > 0;
    return w;
}

std::string text_of(const Invocation &inv, const Topic &topic, const Kind &kind, const Widened &w)
{
    std::string raw = inv.raw ? "; the library returned " + std::to_string(w.result) + " and left start " +
                                    std::to_string(w.left_start) + ", end " + std::to_string(w.left_end)
                              : "";
    if (w.refusal) {
        std::string out = "refused for " + std::string(kind.construct) + ": " + w.refusal->reason;
        if (w.refusal->place)
            out += ", at " + describe_position(topic, *w.refusal->place);
        return out + raw + '\n';
    }
    std::string out = "widened for " + std::string(kind.construct) + ": ";
    if (w.first <= w.last)
        out += span_words(topic, w.first, w.last) + raw + ":\n" +
               render(topic.slice(w.first, w.last + 1), use_color(inv.color)) + '\n';
    else
        out += "an empty selection" + raw + '\n';
    for (int position : w.takes_in)
        out += "note: the selection takes in " + marker_words_of(topic.at(position)) + " at " +
               describe_position(topic, position) + '\n';
    for (int position : w.lone_line_ends)
        out += std::string("note: the selection takes in a ") +
               (topic.at(position) == '\n' ? "line feed without a carriage return"
                                           : "carriage return without a line feed") +
               " at " + describe_position(topic, position) + " (see 'tagweft fix')\n";
    if (w.left_out)
        out += "note: the library left out the byte at " + describe_position(topic, *w.left_out) +
               ", before the line feed at position " + std::to_string(*w.left_out + 1) +
               ": a line feed without a carriage return before it ends a selection one byte early (see 'tagweft "
               "fix')\n";
    return out;
}

std::string json_of(const Topic &topic, const Kind &kind, const Widened &w)
{
    Json json;
    json.begin_object().key("command").string("widen").key("file").string(topic.operand());
    json.key("kind").string(kind.name).key("selection").begin_object().key("start");
    json_place(json, topic, w.start);
    json.key("end");
    json_place(json, topic, w.end);
    json.end_object().key("result").number(w.result).key("library").begin_object();
    json.key("start").number(w.left_start).key("end").number(w.left_end).end_object();
    json.key("widened").boolean(!w.refusal);
    json.key("refusal");
    if (w.refusal) {
        json.begin_object().key("reason").string(w.refusal->reason).key("place");
        json_place(json, topic, w.refusal->place);
        json.end_object();
    } else {
        json.null();
    }
    bool some = !w.refusal && w.first <= w.last;
    json.key("first");
    json_place(json, topic, some ? std::optional<int>(w.first) : std::nullopt);
    json.key("last");
    json_place(json, topic, some ? std::optional<int>(w.last) : std::nullopt);
    json.key("text");
    if (w.refusal)
        json.null();
    else
        json.string(topic.slice(w.first, w.last + 1));
    json.key("takes_in").begin_array();
    for (int position : w.takes_in) {
        json.begin_object().key("marker").number(topic.at(position)).key("place");
        json_place(json, topic, position);
        json.end_object();
    }
    json.end_array().key("odd_line_ends").boolean(w.odd_line_ends).key("left_out");
    json_place(json, topic, w.left_out);
    return json.end_object().text();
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
    Widened w = ask(topic, kind, start, end);
    write_out(inv.format == Format::json ? json_of(topic, kind, w) : text_of(inv, topic, kind, w));
    return w.refusal ? 1 : 0;
}

} // namespace

const Command widen_command{
    "widen",
    "[FILE] KIND START END",
    "widen a selection for a construct, or say why not",
    R"(Asks the library's selection validator for KIND whether the selection from
position START up to END (the byte at END not included) may become a new
construct, and shows the widened selection or the refusal. A FILE of - (or
none) is standard input.

KIND is one of jump, popup, bitmap, font, indent. START and END are byte
positions from 1 to the text's length + 1, or LINE:COLUMN as 'tagweft check'
prints places; an END not above START means the single byte at START.
The selected text passed to the validator is the bytes from START up to END
(none when END is not above START).

On success the output gives the first and last position of the widened
selection (1-based, with line and column) and the widened text, rendered as
'tagweft show' renders it, then a note for each marker inside the widened
selection: such a marker belongs to a construct already there, which the new
one would take in or cross. On a refusal it gives the reason and the byte it
is about: for a construct in the way, the start marker that the library's
scans met, back to the start of the word or on to its end. The validators
end a selection at a line feed and leave out the byte before it unless that
is a carriage return: a text with line feeds on their own (see 'tagweft
check' and 'tagweft fix') loses a word's last byte there, and a note says
so; a note also names a line end other than CR LF inside the selection.

Exit status: 0 when widened, 1 when refused, 2 on bad input.

Options:
  --raw            also give the validator's result and the 0-based working
                   values it left in start and end
  --color=WHEN     colour the widened text as 'tagweft show' does: auto,
                   always, never; --colour is the same
  --format=FORMAT  text (the default) or json ('tagweft help json')
  -h, --help       show this help
)",
    kRaw | kColor | kFormat,
    4,
    4,
    widen,
};

} // namespace tagweft_tool
