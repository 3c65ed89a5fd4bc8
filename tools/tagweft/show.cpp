// tagweft show, strip and pack: the text made readable, the text without its
// markers, and readable text made a topic again.
#include <cstdint>
#include <string>

#include <tagweft.h>

#include "command.hpp"
#include "json.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

void show_json(Json &json, const Topic &topic)
{
    std::string bytes = topic.slice(1, topic.length() + 1);
    json.begin_object().key("file").string(topic.operand()).key("length").number(topic.length());
    json.key("text").string(bytes).key("notation").string(notation(bytes, false));
    json.key("markers").begin_array();
    Place p{1, 1};
    for (int position = 1; position <= topic.length(); ++position) {
        unsigned char b = topic.at(position);
        if (const MarkerInfo *m = marker_info(b)) {
            json.begin_object().key("marker").number(m->code).key("opens").boolean(m->opens);
            json.key("tag").string(tag_of(*m)).key("place").place(position, p.line, p.column).end_object();
        }
        p = b == '\n' ? Place{p.line + 1, 1} : Place{p.line, p.column + 1};
    }
    json.end_array().end_object();
}

int show(const Invocation &inv)
{
    bool color = use_color(inv.color);
    bool first = true;
    Json json;
    json.begin_object().key("command").string("show").key("files").begin_array();
    int status = each_file(inv, inv.operands, inv.format == Format::json ? &json : nullptr, [&](const std::string &file) {
        Topic topic = Topic::load(file);
        if (inv.format == Format::json) {
            show_json(json, topic);
        } else {
            std::string header = inv.operands.size() > 1 ? file_header(topic.name(), first) : "";
            write_out(header + notation(topic.slice(1, topic.length() + 1), color));
            first = false;
        }
        return 0;
    });
    if (inv.format == Format::json)
        write_out(json.end_array().end_object().text());
    return status;
}

int strip(const Invocation &inv)
{
    return each_file(inv, inv.operands, nullptr, [](const std::string &file) {
        Topic topic = Topic::load(file);
        int removed = 0;
        for (const MarkerInfo &m : kMarkers)
            removed += MarkerTotal(topic.text(), m.code);

        // RemoveMarkers keeps the text's length, filling the places it frees
        // at the end with spaces, one per marker; those are cut off again.
        std::string copy = topic.slice(1, topic.length() + 1);
        RemoveMarkers(reinterpret_cast<unsigned char *>(copy.data()));
        copy.resize(copy.size() - static_cast<std::size_t>(removed));
        write_raw(copy);
        return 0;
    });
}

// The notation of a text takes at most 20 bytes a byte (a tag); more than this
// is no notation of a text the library can address.
constexpr std::size_t kLongestNotation = 1 << 20;

int pack_command_run(const Invocation &inv)
{
    const std::string &file = inv.operands[0];
    Packed packed = pack(read_input(file, kLongestNotation, "more than the notation of any topic text"));
    if (!packed.ok())
        throw Failure(display_name(file) + ':' + std::to_string(packed.line) + ':' + std::to_string(packed.column) +
                      ": expected " + packed.expected);
    write_raw(packed.bytes);
    return 0;
}

} // namespace

const Command show_command{
    "show",
    "FILE...",
    "print the text with every marker as a readable tag",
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
notation back ('tagweft help notation'). A FILE of - is standard input; given
several files, 'show' puts a line "==> FILE <==" before each, as head does.

Options:
  --color=WHEN     colour the tags and escapes: auto (the default: when
                   standard output is a terminal and NO_COLOR is not set),
                   always, never
  --format=FORMAT  text (the default) or json (see the README for the schema)
  -h, --help       show this help
)",
    kColor | kFormat,
    1,
    -1,
    show,
};

const Command strip_command{
    "strip",
    "FILE...",
    "write the text with its markers removed",
    R"(Writes the topic text in each FILE with every marker (the bytes 1 to 7, 28,
29 and 31) removed: exactly the other bytes, in their order, as raw bytes;
several files one after the other, as cat does. The spaces that the library's
RemoveMarkers leaves at the end of the text, one per marker removed, are not
written; spaces that were in the text are. A FILE of - is standard input.

Options:
  -h, --help    show this help
)",
    0,
    1,
    -1,
    strip,
};

const Command pack_command{
    "pack",
    "FILE",
    "write the raw text of show's notation",
    R"(Reads the tag notation that 'tagweft show' prints (see 'tagweft help
notation') from FILE, or from standard input for -, and writes the topic text
it stands for as raw bytes. Notation with colour, from 'show --color', is
read as well. 'show' and then 'pack' give back every text byte for byte.

Malformed notation is reported as FILE:LINE:COLUMN: and what was expected
there, with exit status 2 and no output. The text may be at most 32766 bytes.

Options:
  -h, --help    show this help
)",
    0,
    1,
    1,
    pack_command_run,
};

} // namespace tagweft_tool
