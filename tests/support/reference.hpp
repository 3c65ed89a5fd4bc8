// SPDX-License-Identifier: MIT
// The marker codes, character classes and small integer functions that the
// references in the tests and the fuzz targets are written with. They are
// restated here from the documented tables, apart from the library's own
// model, so that a reference is an independent reading. Nothing here
// depends on the test framework.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tagweft::test {

// The most bytes of a text that the functions which only read it look at; a
// longer text is seen as if it ended there. The rewriting functions take the
// whole text.
constexpr std::size_t kWindow = 32766;

constexpr bool is_start_marker(int b) { return b >= 1 && b <= 7; }
constexpr bool is_end_marker(int b) { return b == 28 || b == 29 || b == 31; }
constexpr bool is_marker(int b) { return is_start_marker(b) || is_end_marker(b); }

// A start marker's kind: its code, the bitmap variants 5 and 6 folded into 4.
constexpr int kind_of(int start_marker) { return start_marker == 5 || start_marker == 6 ? 4 : start_marker; }

// The end marker that closes constructs of a kind; 0 for a value that is no
// kind (5 and 6 among them).
constexpr int end_marker_of_kind(int kind)
{
    return kind == 1 || kind == 2 || kind == 4 ? 31 : kind == 3 ? 28 : kind == 7 ? 29 : 0;
}

constexpr bool is_punctuation(int b)
{
    return (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 126);
}
constexpr bool is_white_space(int b) { return (b >= 9 && b <= 13) || b == 32; }
constexpr bool is_letter_or_digit(int b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// `v` brought up to lo, then down to hi.
constexpr int clamp(int v, int lo, int hi)
{
    const int raised = v < lo ? lo : v;
    return raised > hi ? hi : raised;
}

// One less than `v`, the 16-bit minimum staying itself.
constexpr int16_t one_less(int16_t v) { return v == INT16_MIN ? v : static_cast<int16_t>(v - 1); }

// ---- Step-by-step references of the balance checks and the rich-text
// scans, written from the documented behaviour: indices are 0-based for
// the balance checks, positions 1-based for the rich-text scans, taken as
// accepted (in range).

// The byte at index i of a text, its terminator at index size.
inline unsigned char at(const std::string &s, int i)
{
    return i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) : 0;
}

inline int first_index(const std::string &s, int16_t start)
{
    const int length = static_cast<int>(s.size());
    return start < 0 ? 0 : start > length ? length : start;
}

inline int16_t ref_balance(const std::string &s, int16_t start, int16_t end)
{
    int StartMarker = 0, EndMarker = 0, LastMarker = 0;
    for (int i = first_index(s, start); i < end; ++i) {
        const int c = at(s, i);
        if (c == 0)
            break;
        if (c >= 1 && c <= 7) {
            ++StartMarker;
            LastMarker = 1;
        } else if (c == 31 || c == 28 || c == 29) {
            ++EndMarker;
            LastMarker = 2;
        }
    }
    if (StartMarker != EndMarker)
        return -1;
    if (LastMarker == 1)
        return -1;
    return 0;
}

inline int16_t ref_where(const std::string &s, int16_t start, int16_t end)
{
    std::array<int, 32> LogicTable{}, LogicPos{};
    std::array<int, 20> Last31Marker{};
    int Last31Pointer = 0;
    for (int i = first_index(s, start); i < end; ++i) {
        const int c = at(s, i);
        if (c == 0)
            break;
        if (c == 3 || c == 7) {
            if (LogicTable[c] == 1)
                return static_cast<int16_t>(LogicPos[c]);
            LogicTable[c] = 1;
            LogicPos[c] = i;
        } else if (c == 1 || c == 2 || c == 4 || c == 5 || c == 6) {
            if (LogicTable[c] == 1)
                return static_cast<int16_t>(LogicPos[c]);
            LogicTable[c] = 1;
            LogicPos[c] = i;
            Last31Marker.at(static_cast<std::size_t>(Last31Pointer++)) = c;
        } else if (c == 28) {
            if (LogicTable[3] == 0)
                return static_cast<int16_t>(i);
            LogicTable[3] = 0;
        } else if (c == 29) {
            if (LogicTable[7] == 0)
                return static_cast<int16_t>(i);
            LogicTable[7] = 0;
        } else if (c == 31) {
            if (Last31Pointer == 0)
                return static_cast<int16_t>(i);
            --Last31Pointer;
            LogicTable[Last31Marker[static_cast<std::size_t>(Last31Pointer)]] = 0;
        }
    }
    for (int c = 0; c < 32; ++c)
        if (LogicTable[c] == 1)
            return static_cast<int16_t>(LogicPos[c]);
    return -1;
}

inline int brace_reference(const std::string &s, int start)
{
    int brace_stack = 0;
    std::size_t p = static_cast<std::size_t>(start - 1);
    for (; p < s.size(); ++p) {
        if (s[p] == '}') {
            if (brace_stack == 0)
                break;
            --brace_stack;
        } else if (s[p] == '{') {
            ++brace_stack;
        }
    }
    if (brace_stack > 0)
        return -1;
    if (p == s.size())
        return -2;
    return static_cast<int>(p) + 1;
}

inline int parse_reference(const std::string &s, int start, int &plain)
{
    for (std::size_t i = static_cast<std::size_t>(start - 1);; ++i, ++plain) {
        if (i == s.size())
            return -1;
        if (s[i] == '\\')
            return i == static_cast<std::size_t>(start - 1) ? 1 : 3;
        if (s[i] == '{' || s[i] == '}')
            return i == static_cast<std::size_t>(start - 1) ? 2 : 3;
    }
}

} // namespace tagweft::test
