// Reading the tag notation back into raw bytes.
#include <algorithm>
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

class Reader {
public:
    explicit Reader(std::string_view notation) : in_(notation), end_(notation.size())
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

    void fail(std::size_t at, std::string expected)
    {
        result_.line = 1;
        result_.column = 1;
        for (std::size_t j = 0; j < at; ++j) {
            if (in_[j] == '\n') {
                ++result_.line;
                result_.column = 1;
            } else {
                ++result_.column;
            }
        }
        result_.expected = std::move(expected);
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
            fail(i_, R"(\} for a brace: an unescaped '}' only ends an end tag such as <31:end link|bitmap})");
        else if (c == '<')
            end_tag();
        else if (c == '\0')
            fail(i_, R"(\xHH or text: topic text cannot hold a NUL byte)");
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
        fail(i_, R"(a start tag such as {1:jump> (CODE:NAME as 'tagweft help notation' lists them), or \{ for a brace)");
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
    bool after_line_feed_ = false;
    std::string out_;
    Packed result_;
};

} // namespace

Packed pack(std::string_view notation) { return Reader(notation).run(); }

} // namespace tagweft_tool
