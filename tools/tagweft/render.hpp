// SPDX-License-Identifier: MIT
// Topic text made readable, and read back: the tag notation that 'show'
// prints and 'pack' reads.
#pragma once

#include <string>
#include <string_view>

namespace tagweft_tool {

// The bytes rendered for reading:
//   - a start marker as {CODE:NAME> and an end marker as <CODE:NAME}, e.g.
//     {1:jump>Intro<31:end link|bitmap};
//   - a carriage return and line feed, the line break of topic text, as a
//     line break;
//   - a tab as \t, a carriage return on its own as \r, a line feed on its
//     own as \n followed by a line break, a backslash and the braces as \\,
//     \{ and \}, so that every unescaped brace belongs to a tag;
//   - every other byte below 32 or above 126 as \xHH.
// With colour, tags and escapes are set off by ANSI colours.
std::string render(const std::string &bytes, bool color);

// What 'show' prints for a whole text: the rendered text and, unless the
// text is empty, a line break that ends the last line.
std::string notation(const std::string &bytes, bool color);

// The hex digits of the escapes \xHH here and \u00HH in JSON, lower case.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes as messages show them: a backslash as \\, a tab, line feed and
// carriage return as \t, \n and \r, and every other byte below 32 or above
// 126 as \xHH, so that no control byte reaches the terminal.
std::string escape_bytes(std::string_view bytes);

// The result of reading tag notation back into raw bytes.
struct Packed {
    std::string bytes; // the text, when `expected` is empty
    // Where the notation went wrong, 1-based, lines counted at each line
    // feed and columns in bytes, and what was expected there.
    int line = 0;
    int column = 0;
    std::string expected;
    bool ok() const { return expected.empty(); }
    // Raw bytes of the notation that form UTF-8 sequences of two bytes or
    // more, kept as they are: how many, and the place of the first.
    int utf8_sequences = 0;
    int utf8_line = 0;
    int utf8_column = 0;
    std::string utf8_first; // its bytes
};

// Reads the notation that notation() writes, coloured or not: for every
// string x of bytes without NUL, pack(notation(x, c)).bytes == x. With
// `utf8`, raw bytes of the notation are read as UTF-8 and each character
// becomes the byte of its code point (U+0000 to U+00FF, as in Latin-1);
// others, and bytes that are no UTF-8, are refused.
Packed pack(std::string_view notation, bool utf8 = false);

} // namespace tagweft_tool
