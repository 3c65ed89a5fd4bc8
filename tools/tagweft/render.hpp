// Topic text made readable: markers as tags, odd bytes as escapes.
#pragma once

#include <string>

#include "command.hpp"

namespace tagweft_tool {

// Whether output to standard output is coloured: always, never, or (auto)
// when it is a terminal and neither NO_COLOR is set nor TERM is "dumb".
bool use_color(ColorWhen when);

// The bytes rendered for reading:
//   - a start marker as {CODE:NAME> and an end marker as <CODE:NAME}, e.g.
//     {1:jump>Intro<31:end link|bitmap};
//   - a line feed, or a carriage return and line feed, as a line break;
//   - a tab as \t, a carriage return on its own as \r, a backslash and the
//     braces as \\, \{ and \}, so that every unescaped brace belongs to a tag;
//   - every other byte below 32 or above 126 as \xHH.
// With colour, tags and escapes are set off by ANSI colours.
std::string render(const std::string &bytes, bool color);

} // namespace tagweft_tool
