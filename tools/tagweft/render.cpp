// SPDX-License-Identifier: MIT
#include "render.hpp"

#include <cstdint>
#include <string_view>

#include "markers.hpp"

namespace tagweft_tool {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kEscapeColor = "\x1b[2m"; // faint

// Links cyan, bitmaps magenta, font changes yellow, indents green; start
// markers bold.
std::string_view tag_color(int code)
{
    switch (code) {
    case 1:
    case 2:
        return "\x1b[1;36m";
    case 31:
        return "\x1b[36m";
    case 4:
    case 5:
    case 6:
        return "\x1b[1;35m";
    case 3:
        return "\x1b[1;33m";
    case 28:
        return "\x1b[33m";
    case 7:
        return "\x1b[1;32m";
    default: // 29
        return "\x1b[32m";
    }
}

// A byte as \xHH, with lower-case hex digits.
std::string hex_escape(unsigned char b)
{
    return {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 15]};
}

void append_escape(std::string &out, std::string_view escape, bool color)
{
    if (color)
        out += kEscapeColor;
    out += escape;
    if (color)
        out += kReset;
}

void append_tag(std::string &out, int code, bool color);

// The markers are the ten bytes the public header names; the text is read
// once, so that a text dense with markers takes no longer per byte.
void append_bytes(std::string &out, const std::string &bytes, bool color)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (marker_info(b)) {
            append_tag(out, b, color);
        } else if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += '\n'; // CR LF, the line break of topic text
            ++i;
        } else if (b == '\n') {
            // A line feed on its own is not the CR LF of topic text; it is
            // shown as an escape, and the line break after it is layout.
            append_escape(out, "\\n", color);
            out += '\n';
        } else if (b == '\r') {
            append_escape(out, "\\r", color);
        } else if (b == '\t') {
            append_escape(out, "\\t", color);
        } else if (b == '\\' || b == '{' || b == '}') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 32 || b > 126) {
            append_escape(out, hex_escape(b), color);
        } else {
            out += static_cast<char>(b);
        }
    }
}

void append_tag(std::string &out, int code, bool color)
{
    const MarkerInfo *m = marker_info(code);
    if (color)
        out += tag_color(code);
    out += tag_of(*m);
    if (color)
        out += kReset;
}

} // namespace

std::string render(const std::string &bytes, bool color)
{
    std::string out;
    append_bytes(out, bytes, color);
    return out;
}

std::string notation(const std::string &bytes, bool color)
{
    // The line break that ends the last line of the notation is layout: a
    // text that ends with CR LF shows an empty last line.
    std::string out = render(bytes, color);
    if (!bytes.empty())
        out += '\n';
    return out;
}

std::string escape_bytes(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b < 32 || b > 126) {
            out += hex_escape(b);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tagweft_tool
