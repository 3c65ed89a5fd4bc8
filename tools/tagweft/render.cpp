#include "render.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include <tagweft.h>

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

void append_escape(std::string &out, std::string_view escape, bool color)
{
    if (color)
        out += kEscapeColor;
    out += escape;
    if (color)
        out += kReset;
}

// The bytes at indices [from, to) of `bytes`, none of them a marker.
void append_plain(std::string &out, const std::string &bytes, std::size_t from, std::size_t to, bool color)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = from; i < to; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n') {
            out += '\n';
        } else if (b == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue; // the line feed makes the line break
            append_escape(out, "\\r", color);
        } else if (b == '\t') {
            append_escape(out, "\\t", color);
        } else if (b == '\\' || b == '{' || b == '}') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 32 || b > 126) {
            const char escape[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            append_escape(out, std::string_view(escape, sizeof escape), color);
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
    out += m->opens ? "{" : "<";
    out += std::to_string(code);
    out += ':';
    out += m->tag;
    out += m->opens ? ">" : "}";
    if (color)
        out += kReset;
}

} // namespace

bool use_color(ColorWhen when)
{
    if (when != ColorWhen::automatic)
        return when == ColorWhen::always;
    const char *no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color)
        return false;
    const char *term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0)
        return false;
    return isatty(STDOUT_FILENO) == 1;
}

std::string render(const std::string &bytes, bool color)
{
    // The library finds the markers, so that the tags show exactly the bytes
    // it takes for markers.
    const auto *text = reinterpret_cast<const unsigned char *>(bytes.c_str());
    const auto length = static_cast<std::int16_t>(bytes.size());
    std::string out;
    std::int16_t position = 1;
    while (position <= length) {
        std::int16_t next = position;
        std::int16_t marker = FindNextMarker(text, &next, -1);
        append_plain(out, bytes, static_cast<std::size_t>(position - 1), static_cast<std::size_t>(next - 1), color);
        if (marker == 0)
            break;
        if (marker_info(marker))
            append_tag(out, marker, color);
        else // not one of the ten markers: shown as the byte it is
            append_plain(out, bytes, static_cast<std::size_t>(next - 1), static_cast<std::size_t>(next), color);
        position = static_cast<std::int16_t>(next + 1);
    }
    return out;
}

} // namespace tagweft_tool
