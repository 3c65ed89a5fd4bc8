// SPDX-License-Identifier: MIT
// What the tool says about each marker code: the tag that `show` prints, the
// words that `check` and `at` use. The codes and their pairs are those of the
// public header; the library itself is asked wherever a construct has to be
// paired, bounded or counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagweft_tool {

struct MarkerInfo {
    std::int16_t code;
    bool opens;                   // a start marker (1 to 7), else an end marker
    std::string_view tag;         // the name inside the tag `show` prints
    std::string_view description; // what the marker is, for `check`
    std::string_view construct;   // the construct a start marker opens, for `at`
};

inline constexpr MarkerInfo kMarkers[] = {
    {1, true, "jump", "jump link start", "a jump link"},
    {2, true, "popup", "pop-up link start", "a pop-up link"},
    {3, true, "font", "font change start", "a font change"},
    {4, true, "bitmap1", "bitmap reference start, variant 1", "a bitmap reference (variant 1)"},
    {5, true, "bitmap2", "bitmap reference start, variant 2", "a bitmap reference (variant 2)"},
    {6, true, "bitmap3", "bitmap reference start, variant 3", "a bitmap reference (variant 3)"},
    {7, true, "indent", "indented passage start", "an indented passage"},
    {28, false, "end font", "font change end", ""},
    {29, false, "end indent", "indented passage end", ""},
    {31, false, "end link|bitmap", "link or bitmap reference end", ""},
};

// The entry for a marker byte, or nullptr for any other byte.
constexpr const MarkerInfo *marker_info(int byte)
{
    for (const MarkerInfo &m : kMarkers)
        if (m.code == byte)
            return &m;
    return nullptr;
}

// The name of a start marker's kind, as 'widen' takes it and JSON reports
// it: jump, popup, bitmap, font or indent.
constexpr std::string_view kind_name(std::int16_t start_code)
{
    switch (start_code) {
    case 1:
        return "jump";
    case 2:
        return "popup";
    case 3:
        return "font";
    case 7:
        return "indent";
    default:
        return "bitmap";
    }
}

// The tag that stands for the marker in the notation: {CODE:NAME> for a
// start marker, <CODE:NAME} for an end marker.
inline std::string tag_of(const MarkerInfo &m)
{
    // Appended to one string: g++ 12 warns, wrongly, of an overlap in
    // `"literal" + std::string&&`.
    std::string tag(m.opens ? "{" : "<");
    tag += std::to_string(m.code);
    tag += ':';
    tag += m.tag;
    tag += m.opens ? ">" : "}";
    return tag;
}

// "marker CODE (what it is)", as 'check' and 'widen' name a marker.
inline std::string marker_words_of(int code)
{
    const MarkerInfo *m = marker_info(code);
    return "marker " + std::to_string(code) + " (" + std::string(m ? m->description : "no marker") + ")";
}

// A start marker's kind, as MarkerFindEnd takes it: the bitmap variants
// folded into 4.
constexpr std::int16_t kind_of(std::int16_t start_code)
{
    return start_code == 5 || start_code == 6 ? 4 : start_code;
}

// The end marker that closes a construct of the given kind.
constexpr std::int16_t end_marker_of(std::int16_t kind)
{
    return kind == 3 ? 28 : kind == 7 ? 29 : 31;
}

} // namespace tagweft_tool
