// The marker codes, character classes and small integer functions that the
// references in the tests and the fuzz targets are written with. They are
// restated here from the documented tables, apart from the library's own
// model, so that a reference is an independent reading. Nothing here
// depends on the test framework.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace tagweft::test
