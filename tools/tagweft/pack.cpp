// SPDX-License-Identifier: MIT
// Reading the tag notation back into raw bytes.
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

constexpr std::string_view kEscapes = R"(\\ \{ \} \t \r \n or \xHH)";

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Tag {
    std::string text;
    char code;
    bool opens;
};

// Every marker's tag, made once.
const std::vector<Tag> &tags()
{
    static const std::vector<Tag> all = [] {
        std::vector<Tag> made;
        for (const MarkerInfo &m : kMarkers)
            made.push_back({tag_of(m), static_cast<char>(m.code), m.opens});
        return made;
    }();
    return all;
}

// The number of edits (a byte added, removed or replaced) from a to b.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The tag nearest in spelling to what was written.
const Tag &nearest_tag(std::string_view written, bool opens)
{
    const Tag *best = nullptr;
    std::size_t best_distance = 0;
    for (const Tag &t : tags()) {
        if (t.opens != opens)
            continue;
        std::size_t d = edit_distance(written, t.text);
        if (!best || d < best_distance) {
            best = &t;
            best_distance = d;
        }
    }
    return *best;
}

// The length of the UTF-8 sequence of two bytes or more at the start of
// `bytes`, and its code point; 0 when there is none.
std::size_t utf8_sequence(std::string_view bytes, unsigned &code_point)
{
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t length = b(0) >= 0xc2 && b(0) <= 0xdf ? 2 : b(0) >= 0xe0 && b(0) <= 0xef ? 3
                         : b(0) >= 0xf0 && b(0) <= 0xf4                                  ? 4
                                                                                         : 0;
    if (length == 0 || bytes.size() < length)
        return 0;
    code_point = b(0) & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xc0) != 0x80)
            return 0;
        code_point = code_point << 6 | (b(i) & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kLeast[length] || (code_point >= 0xd800 && code_point <= 0xdfff) || code_point > 0x10ffff)
        return 0;
    return length;
}

class Reader {
public:
    Reader(std::string_view notation, bool utf8) : in_(notation), end_(notation.size()), utf8_(utf8)
    {
        // A byte order mark that an editor put in front: 'show' writes those
        // bytes of a text as escapes, so raw ones are no text.
        if (in_.starts_with("\xef\xbb\xbf"))
            i_ = 3;
        // The line break that ends the last line is layout, not text.
        if (in_.ends_with('\n'))
            end_ -= in_.ends_with("\r\n") ? 2 : 1;
    }

    Packed run()
    {
        while (i_ < end_ && result_.ok()) {
            std::size_t at = i_;
            step();
            if (result_.ok() && out_.size() > static_cast<std::size_t>(kLongestText))
                fail(at, "the text to end before: a topic holds at most " + std::to_string(kLongestText) + " bytes");
        }
        if (result_.ok())
            result_.bytes = std::move(out_);
        return result_;
    }

private:
    // The length of the line break at `at`, 0 when there is none.
    std::size_t line_break_at(std::size_t at) const
    {
        if (at < end_ && in_[at] == '\n')
            return 1;
        return at + 1 < end_ && in_[at] == '\r' && in_[at + 1] == '\n' ? 2 : 0;
    }

    // The length of the colour sequence (ESC [ digits and ; m) at `at`, 0
    // when there is none. 'show' escapes every ESC of the text, so a raw one
    // can only come from colouring.
    std::size_t color_at(std::size_t at) const
    {
        if (at + 1 >= end_ || in_[at] != '\x1b' || in_[at + 1] != '[')
            return 0;
        std::size_t j = at + 2;
        while (j < end_ && ((in_[j] >= '0' && in_[j] <= '9') || in_[j] == ';'))
            ++j;
        return j < end_ && in_[j] == 'm' ? j + 1 - at : 0;
    }

    bool matches(std::string_view what) const { return in_.substr(i_, std::min(end_ - i_, what.size())) == what; }

    // The line and column of `at`, lines counted at each line feed.
    std::pair<int, int> place_of(std::size_t at) const
    {
        int line = 1, column = 1;
        for (std::size_t j = 0; j < at; ++j) {
            if (in_[j] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return {line, column};
    }

    void fail(std::size_t at, std::string expected)
    {
        std::tie(result_.line, result_.column) = place_of(at);
        result_.expected = std::move(expected);
    }

    // A raw byte above 127: as UTF-8 with `utf8_`, else itself, counted when
    // it begins a UTF-8 sequence.
    void high_byte()
    {
        unsigned code_point = 0;
        std::size_t length = utf8_sequence(in_.substr(i_, end_ - i_), code_point);
        if (utf8_) {
            if (length == 0)
                return fail(i_, "UTF-8 (--encoding=utf-8), not the byte \\x" +
                                    std::string{kHexDigits[static_cast<unsigned char>(in_[i_]) >> 4],
                                                kHexDigits[static_cast<unsigned char>(in_[i_]) & 15]});
            if (code_point > 0xff) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", code_point);
                return fail(i_, "a character that fits in a byte (U+0000 to U+00FF): " + std::string(hex) +
                                    " does not, and topic text holds 8-bit bytes");
            }
            return literal(static_cast<char>(code_point), length);
        }
        if (length > 0) {
            if (result_.utf8_sequences++ == 0) {
                std::tie(result_.utf8_line, result_.utf8_column) = place_of(i_);
                result_.utf8_first = std::string(in_.substr(i_, length));
            }
            out_.append(in_.substr(i_, length));
            i_ += length;
            return;
        }
        literal(in_[i_], 1);
    }

    void step()
    {
        if (std::size_t n = color_at(i_)) {
            i_ += n;
            return; // a line break that follows \n is still layout
        }
        bool after_line_feed = after_line_feed_;
        after_line_feed_ = false;
        if (std::size_t n = line_break_at(i_)) {
            i_ += n;
            if (!after_line_feed)
                out_ += "\r\n";
            return;
        }
        char c = in_[i_];
        if (c == '\\')
            escape();
        else if (c == '{')
            start_tag();
        else if (c == '}')
            stray_brace();
        else if (c == '<')
            end_tag();
        else if (c == '\0')
            fail(i_, R"(\xHH or text: topic text cannot hold a NUL byte)");
        else if (static_cast<unsigned char>(c) > 127)
            high_byte();
        else
            literal(c, 1);
    }

    void literal(char byte, std::size_t width)
    {
        out_ += byte;
        i_ += width;
    }

    void escape()
    {
        char c = i_ + 1 < end_ ? in_[i_ + 1] : '\0';
        switch (c) {
        case '\\':
        case '{':
        case '}':
            return literal(c, 2);
        case 't':
            return literal('\t', 2);
        case 'r':
            return literal('\r', 2);
        case 'n':
            after_line_feed_ = true; // 'show' breaks the line after it
            return literal('\n', 2);
        case 'x': {
            int high = i_ + 2 < end_ ? hex_digit(in_[i_ + 2]) : -1;
            int low = i_ + 3 < end_ ? hex_digit(in_[i_ + 3]) : -1;
            if (high < 0 || low < 0)
                return fail(i_, R"(two hex digits after \x)");
            if (high == 0 && low == 0)
                return fail(i_, R"(\xHH of a byte other than 00: topic text cannot hold a NUL byte)");
            return literal(static_cast<char>(high * 16 + low), 4);
        }
        default:
            return fail(i_, "one of " + std::string(kEscapes) + " after a backslash");
        }
    }

    void start_tag()
    {
        for (const Tag &t : tags())
            if (t.opens && matches(t.text))
                return literal(t.code, t.text.size());
        // What was written: up to the '>' that ends it, on the same line.
        std::size_t close = in_.find_first_of(">\n{", i_ + 1);
        std::string hint;
        if (close != std::string_view::npos && close < end_ && in_[close] == '>' && close - i_ < 32)
            hint = "; '" + escape_bytes(in_.substr(i_, close + 1 - i_)) + "' is no tag: did you mean " +
                   nearest_tag(in_.substr(i_, close + 1 - i_), true).text + "?";
        fail(i_, R"(a start tag such as {1:jump> (CODE:NAME as 'tagweft help notation' lists them), or \{ for a brace)" +
                     hint);
    }

    // An unescaped '}' that ends no end tag: when it ends something written
    // like one ('<', digits, ':'), that is a misspelt tag, reported where it
    // starts.
    void stray_brace()
    {
        std::size_t open = in_.rfind('<', i_);
        std::size_t line_start = in_.rfind('\n', i_);
        bool tag_like = open != std::string_view::npos && i_ - open < 32 &&
                        (line_start == std::string_view::npos || open > line_start) && open + 1 < i_ &&
                        in_[open + 1] >= '0' && in_[open + 1] <= '9';
        if (tag_like) {
            std::string_view written = in_.substr(open, i_ + 1 - open);
            return fail(open, "an end tag such as <31:end link|bitmap}; '" + escape_bytes(written) +
                                  "' is no tag: did you mean " + nearest_tag(written, false).text + "?");
        }
        fail(i_, R"(\} for a brace: an unescaped '}' only ends an end tag such as <31:end link|bitmap})");
    }

    void end_tag()
    {
        for (const Tag &t : tags())
            if (!t.opens && matches(t.text))
                return literal(t.code, t.text.size());
        literal('<', 1); // text: a '<' that begins no end tag
    }

    std::string_view in_;
    std::size_t end_;
    std::size_t i_ = 0;
    bool utf8_;
    bool after_line_feed_ = false;
    std::string out_;
    Packed result_;
};

} // namespace

Packed pack(std::string_view notation, bool utf8) { return Reader(notation, utf8).run(); }

} // namespace tagweft_tool
