// tagweft show, tagweft strip: the text made readable, and the text without
// its markers.
#include <cstdint>
#include <string>

#include <tagweft.h>

#include "command.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

int show(const Invocation &inv)
{
    Topic topic = Topic::load(inv.operands[0]);
    std::string bytes = topic.slice(1, topic.length() + 1);
    std::string out = render(bytes, use_color(inv.color));
    if (!bytes.empty() && bytes.back() != '\n')
        out += '\n';
    write_out(out);
    return 0;
}

int strip(const Invocation &inv)
{
    Topic topic = Topic::load(inv.operands[0]);
    int removed = 0;
    for (const MarkerInfo &m : kMarkers)
        removed += MarkerTotal(topic.text(), m.code);

    // RemoveMarkers keeps the text's length, filling the places it frees at
    // the end with spaces, one per marker; those are cut off again.
    std::string copy = topic.slice(1, topic.length() + 1);
    RemoveMarkers(reinterpret_cast<unsigned char *>(copy.data()));
    copy.resize(copy.size() - static_cast<std::size_t>(removed));
    write_out(copy);
    return 0;
}

} // namespace

const Command show_command{
    "show",
    "FILE",
    "print the text with every marker as a readable tag",
    R"(Prints the topic text in FILE with every marker as a tag that gives its code
and what it opens or closes:

  {1:jump>  {2:popup>  {3:font>  {4:bitmap1>  {5:bitmap2>  {6:bitmap3>
  {7:indent>  <28:end font}  <29:end indent}  <31:end link|bitmap}

A line feed, or a carriage return and line feed, is printed as a line break,
and a line break is added at the end if the text does not end with one. A tab
is shown as \t, a carriage return on its own as \r, a backslash and the
braces as \\, \{ and \} (so every unescaped brace belongs to a tag), and every
other byte below 32 or above 126 as \xHH.

Options:
  --color=WHEN  colour the tags and escapes: auto (the default: when standard
                output is a terminal and NO_COLOR is not set), always, never
  -h, --help    show this help
)",
    true,
    1,
    1,
    show,
};

const Command strip_command{
    "strip",
    "FILE",
    "write the text with its markers removed",
    R"(Writes the topic text in FILE with every marker (the bytes 1 to 7, 28, 29
and 31) removed: exactly the other bytes, in their order, as raw bytes. The
spaces that the library's RemoveMarkers leaves at the end of the text, one per
marker removed, are not written; spaces that were in the text are.

Options:
  -h, --help    show this help
)",
    false,
    1,
    1,
    strip,
};

} // namespace tagweft_tool
