// SPDX-License-Identifier: MIT
// tagweft show, strip and pack: the text made readable, the text without its
// markers, and readable text made a topic again.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>

#include <tagweft.h>

#include "command.hpp"
#include "json.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

// A text of any length, as 'show' and 'strip' read it: the library's
// positions are not needed, only its rewriting of the whole text.
struct Text {
    std::string operand;
    std::string name;
    std::string bytes;
};

// Throws Failure when the input cannot be read or holds a NUL byte, so callers need no check of
// their own. A text above kLongestText is still returned in full; note_length just decides whether
// a note about it goes through report_failure.
Text load_text(const std::string &operand, std::string_view command, bool note_length = true)
{
    Text text{operand, display_name(operand), read_all(operand)};
    refuse_nul(text.name, text.bytes);
    if (note_length && text.bytes.size() > static_cast<std::size_t>(kLongestText))
        report_failure(command, "note: " + too_long_for_positions(text.name, text.bytes.size()) + "; '" +
                                    std::string(command) + "' reads it all, but 'check', 'at' and 'widen' refuse it");
    return text;
}

// Appends one object to the array that show() has opened, so it must run before that array is
// closed. The text goes in twice, raw and as notation, followed by its markers in the order they
// stand in the text.
void show_json(Json &json, const Text &text)
{
    json.begin_object().key("file").string(text.operand).key("length").number(static_cast<long long>(text.bytes.size()));
    // Colour is off here whatever --color says, so no colour sequences end up inside the JSON
    // string.
    json.key("text").string(text.bytes).key("notation").string(notation(text.bytes, false));
    json.key("markers").begin_array();
    // Line and column are carried along with the loop instead of being recounted from the start at
    // each marker, so the time stays linear in a text full of markers.
    Place p{1, 1};
    for (std::size_t i = 0; i < text.bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(text.bytes[i]);
        if (const MarkerInfo *m = marker_info(b)) {
            json.begin_object().key("marker").number(m->code).key("opens").boolean(m->opens);
            json.key("tag").string(tag_of(*m)).key("place").place(static_cast<int>(i + 1), p.line, p.column);
            json.end_object();
        }
        // Moved on after the marker is reported, so that p is still the place of byte i above. A
        // line feed belongs to the line it ends, and a carriage return takes up a column.
        p = b == '\n' ? Place{p.line + 1, 1} : Place{p.line, p.column + 1};
    }
    json.end_array().end_object();
}

int show(const Invocation &inv)
{
    bool color = use_color(inv.color);
    bool first = true;
    // A single operand can be a folder that stands for many files, so the sources are counted too;
    // with two operands or more that search is skipped.
    bool several = inv.operands.size() > 1 || sources_of(inv, inv.operands).size() > 1;
    Json json;
    // Built in either format but written just for JSON. The object and its array stay open while
    // the files are visited and are closed right before the output.
    json.begin_object().key("command").string("show").key("files").begin_array();
    int status = each_file(inv, inv.operands, inv.format == Format::json ? &json : nullptr, [&](const std::string &file) {
        Text text = load_text(file, inv.command);
        if (inv.format == Format::json) {
            show_json(json, text);
        } else {
            std::string header = several ? file_header(text.name, first) : "";
            write_out(header + notation(text.bytes, color));
            first = false;
        }
        return 0;
    });
    if (inv.format == Format::json)
        write_out(json.end_array().end_object().text());
    return status;
}

// Counts the markers with marker_info but leaves their removal to the library, so kMarkers and
// RemoveMarkers have to agree on which bytes are markers: the count decides how much is cut off
// the end.
int strip(const Invocation &inv)
{
    return each_file(inv, inv.operands, nullptr, [&](const std::string &file) {
        Text text = load_text(file, inv.command, false);
        int removed = 0;
        for (char c : text.bytes)
            removed += marker_info(static_cast<unsigned char>(c)) ? 1 : 0;

        // RemoveMarkers, which takes a text of any length, keeps the text's
        // length, filling the places it frees at the end with spaces, one
        // per marker; those are cut off again.
        std::string copy = text.bytes;
        // Works in place on a C string, so the copy must hold no NUL before its end; refuse_nul in
        // load_text has seen to that.
        RemoveMarkers(reinterpret_cast<unsigned char *>(copy.data()));
        // Cutting by count keeps the spaces that belong to the text. The four bytes 1, 'H', 'i',
        // 31 become "Hi" and two spaces; removed is 2, so the size goes from 4 to 2.
        copy.resize(copy.size() - static_cast<std::size_t>(removed));
        write_raw(copy);
        return 0;
    });
}

// The notation of a text takes at most 20 bytes a byte (a tag); more than this
// is no notation of a text the library can address.
constexpr std::size_t kLongestNotation = 1 << 20;

// Needs at least one operand in inv. Malformed notation leaves by an exception before anything is
// written, whereas the UTF-8 warning neither stops the output nor changes the status 0.
int pack_command_run(const Invocation &inv)
{
    const std::string &file = inv.operands[0];
    // The limit leaves room for colour: the longest tag, 20 bytes, takes 29 with its 5-byte colour
    // and 4-byte reset, and 32766 of those make 950214 bytes, below the 1048576 allowed.
    Packed packed = pack(read_input(file, kLongestNotation, "more than the notation of any topic text"),
                         inv.encoding == Encoding::utf8);
    if (!packed.ok())
        throw Failure(display_name(file) + ':' + std::to_string(packed.line) + ':' + std::to_string(packed.column) +
                      ": expected " + packed.expected);
    // latin-1 packs the same bytes as the default and just drops this warning. With utf-8 the
    // count stays 0, since the reader decodes such sequences instead of counting them.
    if (packed.utf8_sequences > 0 && inv.encoding == Encoding::bytes) {
        int more = packed.utf8_sequences - 1;
        report_failure(inv.command,
                       display_name(file) + ':' + std::to_string(packed.utf8_line) + ':' +
                           std::to_string(packed.utf8_column) + ": warning: '" + escape_bytes(packed.utf8_first) +
                           "' looks like a UTF-8 character" +
                           (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string()) +
                           ", packed as its " + std::to_string(packed.utf8_first.size()) +
                           " bytes; topic text holds 8-bit bytes: --encoding=utf-8 packs each character as one "
                           "byte, --encoding=latin-1 keeps the bytes without this warning");
    }
    write_raw(packed.bytes);
    return 0;
}

} // namespace

// The flags have to match the options that the help lists and show() reads: kColor for --color,
// kFormat for --format, kFolders for the two folder patterns. A new option needs a change in both
// places.
const Command show_command{
    "show",
    "[FILE...]",
    "print the text with every marker as a tag",
    R"(Prints the topic text in each FILE with every marker as a tag that gives its
code and what it opens or closes:

  {1:jump>  {2:popup>  {3:font>  {4:bitmap1>  {5:bitmap2>  {6:bitmap3>
  {7:indent>  <28:end font}  <29:end indent}  <31:end link|bitmap}

A carriage return and line feed, the line break of topic text, is printed as
a line break, and every text but the empty one ends with a line break that
ends its last line. A line feed on its own is shown as \n (and a line break
after it), a tab as \t, a carriage return on its own as \r, a backslash and
the braces as \\, \{ and \} (so every unescaped brace belongs to a tag), and
every other byte below 32 or above 126 as \xHH. 'tagweft pack' reads this
notation back ('tagweft help notation'). A FILE of - (or none) is standard
input; a folder stands for every topic file below it, as 'tagweft check'
finds them. Given several files, 'show' puts a line "==> FILE <==" before
each, as head does. A text of any length is shown; one longer than the 32766
bytes that the library's positions address is noted on standard error with
its size.

Options:
  --color=WHEN       colour the tags and escapes: auto (the default: when
                     standard output is a terminal and NO_COLOR is not set),
                     always, never; --colour is the same
  --format=FORMAT    text (the default) or json ('tagweft help json')
  --include=PATTERN  in folders, the files that match PATTERN instead of
                     *.topic (may be given more than once)
  --exclude=PATTERN  in folders, leave out what matches PATTERN (may be
                     given more than once)
  -h, --help         show this help
)",
    kColor | kFormat | kFolders,
    1,
    -1,
    show,
};

const Command strip_command{
    "strip",
    "[FILE...]",
    "write the text with its markers removed",
    R"(Writes the topic text in each FILE with every marker (the bytes 1 to 7, 28,
29 and 31) removed: exactly the other bytes, in their order, as raw bytes;
several files one after the other, as cat does. The spaces that the library's
RemoveMarkers leaves at the end of the text, one per marker removed, are not
written; spaces that were in the text are. A FILE of - (or none) is standard
input; a folder stands for every topic file below it, as 'tagweft check'
finds them. A text of any length is stripped; one longer than the 32766
bytes that the library's positions address is noted on standard error.

Options:
  --include=PATTERN  in folders, the files that match PATTERN instead of
                     *.topic (may be given more than once)
  --exclude=PATTERN  in folders, leave out what matches PATTERN (may be
                     given more than once)
  -h, --help         show this help
)",
    kFolders,
    1,
    -1,
    strip,
};

// The help is a raw string, so \xHH is printed as it stands, with no doubled backslashes.
// kEncoding goes with --encoding, which pack_command_run reads from inv.encoding.
const Command pack_command{
    "pack",
    "[FILE]",
    "write the raw text of show's notation",
    R"(Reads the tag notation that 'tagweft show' prints (see 'tagweft help
notation') from FILE, or from standard input for - (or none), and writes the
topic text it stands for as raw bytes. Notation with colour, from 'show
--color', is read as well. 'show' and then 'pack' give back every text byte
for byte.

Malformed notation is reported as FILE:LINE:COLUMN: and what was expected
there, with exit status 2 and no output; a misspelt tag is reported where it
starts, with the tag nearest in spelling. The text may be at most 32766
bytes.

Topic text is 8-bit bytes, and 'show' writes each byte above 126 as \xHH. A
raw byte above 127 in the notation is packed as it is, with a warning when
it begins a UTF-8 character (an editor's é is the two bytes \xc3\xa9), unless
--encoding says how to read such bytes.

Options:
  --encoding=ENCODING  utf-8: read raw bytes above 127 as UTF-8 and pack each
                       character as the byte of its code point (U+0000 to
                       U+00FF, as in Latin-1), refusing others; latin-1:
                       pack each raw byte as it is, without the warning
  -h, --help           show this help
)",
    kEncoding,
    1,
    1,
    pack_command_run,
};

} // namespace tagweft_tool
