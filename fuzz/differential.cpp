// SPDX-License-Identifier: MIT
// Fuzz target: two formulations that must agree. Byte 0 of the input (see
// input.hpp for the rest of the layout) picks one of the properties below;
// each compares an export with a second export or with a plain restatement
// of what the header says it returns, written byte by byte over the part of
// the text the library sees. A disagreement aborts.
//
//   0  RemoveMarkers is a stable filter of the non-marker bytes, padded with
//      one space per marker removed
//   1  ReplaceSpaces maps every byte that is not a letter or digit to '_'
//   2  ConvertMarkers converts the chosen pair or nothing at all
//   3  MarkerCount up to the length equals MarkerTotal, and both equal a count
//   4  ValidateJump and ValidatePopUp give the same result and integers
//   5  FindPrevInstr finds the last occurrence that begins before `start`
//   6  FindNextMarker and AnyMarker find the same first marker
//   7  MarkerFindStart and MarkerFindEnd find the nearest matching markers,
//      and together bracket the construct
//   8  MarkerType, InsideMarker and GetMarkers report the markers found by
//      scanning back from `start`
//   9  MarkerBalance and WhereUnBalanced give what the step-by-step
//      references give over the range [a, b)
//   10 FindMatchingBrace and GetParseStatus give what the byte scans give
//      from `a`
#include <algorithm>
#include <cstdint>
#include <string>

#include "input.hpp"
#include "support/reference.hpp"
#include "tagweft.h"

using namespace tagweft::fuzz;
using tagweft::test::clamp;
using tagweft::test::end_marker_of_kind;
using tagweft::test::is_letter_or_digit;
using tagweft::test::is_marker;
using tagweft::test::is_start_marker;
using tagweft::test::kind_of;
using tagweft::test::one_less;

namespace {

// The bytes the library sees.
std::string seen(const Input &in) { return in.text.substr(0, static_cast<std::size_t>(in.seen())); }

unsigned char byte_at(const std::string &s, int i)
{
    return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
}

// Whether a start marker matches MarkerFindStart's `mode`: any start marker,
// that marker itself, or the end marker that closes its kind.
bool matches(int mode, unsigned char b)
{
    return is_start_marker(b) && (mode == 0 || mode == b || mode == end_marker_of_kind(kind_of(b)));
}

// The rewriting functions take the whole text, however long.
void remove_markers(const Input &in)
{
    std::string kept;
    for (char c : in.text)
        if (!is_marker(static_cast<unsigned char>(c)))
            kept.push_back(c);
    kept.resize(in.text.size(), ' ');

    CString t = in.whole_text_string();
    FUZZ_CHECK(RemoveMarkers(t.data()) == 0);
    FUZZ_CHECK(t.bytes() == kept);
}

void replace_spaces(const Input &in)
{
    std::string expected = in.text;
    for (char &c : expected)
        if (!is_letter_or_digit(static_cast<unsigned char>(c)))
            c = '_';

    CString t = in.whole_text_string();
    FUZZ_CHECK(ReplaceSpaces(t.data()) == 0);
    FUZZ_CHECK(t.bytes() == expected);
}

void convert_markers(const Input &in)
{
    // The a-th byte equal to the low 8 bits of b, and the first byte after
    // it equal to the low 8 bits of c; a code of 0 is never found.
    const std::string &s = in.text;
    const unsigned char start = static_cast<unsigned char>(in.b), end = static_cast<unsigned char>(in.c);
    int first = -1, count = 0;
    for (int i = 0; i < static_cast<int>(s.size()) && first < 0; ++i)
        if (start != 0 && byte_at(s, i) == start && ++count == in.a)
            first = i;
    int second = -1;
    for (int i = first + 1; first >= 0 && i < static_cast<int>(s.size()) && second < 0; ++i)
        if (end != 0 && byte_at(s, i) == end)
            second = i;

    std::string expected = in.text;
    if (second >= 0)
        expected[static_cast<std::size_t>(first)] = expected[static_cast<std::size_t>(second)] = '@';

    CString t = in.whole_text_string();
    const int16_t r = ConvertMarkers(t.data(), in.a, in.b, in.c);
    FUZZ_CHECK(r == (second >= 0 ? 0 : -1));
    FUZZ_CHECK(t.bytes() == expected);
}

void count_markers(const Input &in)
{
    const CString t = in.text_string();
    const int n = in.seen();
    const unsigned char m = static_cast<unsigned char>(in.b);
    FUZZ_CHECK(MarkerCount(t.data(), static_cast<int16_t>(n), in.b) == MarkerTotal(t.data(), in.b));

    // Positions 1 to `end`: the bytes equal to the low 8 bits of the code, and
    // the terminator once when `end` reaches it and those bits are 0.
    int expected = 0;
    for (int i = 0; i < std::min<int>(in.a, n); ++i)
        expected += byte_at(in.text, i) == m;
    if (m == 0 && in.a > n)
        ++expected;
    FUZZ_CHECK(MarkerCount(t.data(), in.a, in.b) == expected);
}

void jump_and_popup(const Input &in)
{
    const CString t = in.text_string(), sel = in.second_string();
    int16_t js = in.a, je = in.b, ps = in.a, pe = in.b;
    FUZZ_CHECK(ValidateJump(t.data(), sel.data(), &js, &je) == ValidatePopUp(t.data(), sel.data(), &ps, &pe));
    FUZZ_CHECK(js == ps && je == pe);
}

void find_prev_instr_of(const Input &in, const std::string &second)
{
    const std::string s = seen(in);
    const int n = static_cast<int>(s.size()), m = static_cast<int>(second.size());
    int expected = 0;
    if (m == 0) {
        expected = in.a <= 1 ? 0 : (in.a <= n + 1 ? in.a - 1 : -1);
    } else {
        for (int k = 0; k + m <= n && k + 1 < in.a; ++k)
            if (s.compare(static_cast<std::size_t>(k), static_cast<std::size_t>(m), second) == 0)
                expected = k + 1;
    }
    const CString t = in.text_string(), pattern(second, in.placement, Slot::Second);
    FUZZ_CHECK(FindPrevInstr(t.data(), pattern.data(), in.a) == expected);
}

// The input's search string, and one cut from the text itself (at b, c's
// low byte long) with one byte changed (at d's place, to d's high byte, not
// 0): a search string that matches the text almost wherever the text repeats.
void find_prev_instr(const Input &in)
{
    find_prev_instr_of(in, in.second);
    const std::string s = seen(in);
    const std::size_t at = static_cast<std::uint16_t>(in.b) % (s.size() + 1);
    std::string cut = s.substr(at, static_cast<std::uint16_t>(in.c) & 255);
    if (cut.empty())
        return;
    const auto changed = static_cast<char>(static_cast<std::uint16_t>(in.d) >> 8);
    if (changed != 0)
        cut[(static_cast<std::uint16_t>(in.d) & 255) % cut.size()] = changed;
    find_prev_instr_of(in, cut);
}

void next_marker(const Input &in)
{
    const CString t = in.text_string();
    const std::string s = seen(in);
    const int n = static_cast<int>(s.size());

    // FindNextMarker, any marker or the byte b, from position a (0 or less
    // taken as 1; beyond the text the position stays).
    for (int16_t marker : {int16_t{-1}, in.b}) {
        const int from = std::max<int>(in.a, 1);
        int found = n;
        for (int i = from - 1; i < n; ++i)
            if (marker == -1 ? is_marker(byte_at(s, i)) : byte_at(s, i) == marker) {
                found = i;
                break;
            }
        int16_t position = in.a;
        const int16_t r = FindNextMarker(t.data(), &position, marker);
        FUZZ_CHECK(r == (found < n ? byte_at(s, found) : 0));
        FUZZ_CHECK(position == (found < n ? found + 1 : std::max(from, n + 1)));
    }

    // AnyMarker over positions a to b - 1: a byte below 8 (the terminator
    // among them), 28, 29 or 31 ends it.
    int any = 0;
    if (in.b > in.a)
        for (int p = clamp(in.a, 1, n + 1); p < in.b && p <= n + 1; ++p) {
            const unsigned char c = p <= n ? byte_at(s, p - 1) : 0;
            if (c < 8 || is_marker(c)) {
                any = p == 1 ? -1 : p - 1;
                break;
            }
        }
    FUZZ_CHECK(AnyMarker(t.data(), in.a, in.b) == any);

    // The two agree from any start within the text: AnyMarker over the rest
    // of the text stops where FindNextMarker does, or at the terminator if
    // the range reaches it.
    if (in.a <= n + 1) {
        int16_t position = in.a;
        const int16_t r = FindNextMarker(t.data(), &position, -1);
        const int offset = position - 1;
        const int16_t a = AnyMarker(t.data(), in.a, INT16_MAX);
        if (r != 0 || n + 1 < INT16_MAX)
            FUZZ_CHECK(a == (offset == 0 ? -1 : offset));
        else
            FUZZ_CHECK(a == 0);
    }
}

void find_start_and_end(const Input &in)
{
    const CString t = in.text_string();
    const std::string s = seen(in);
    const int n = static_cast<int>(s.size());

    // MarkerFindStart from a with mode b: the nearest match at or before
    // offset a - 1; -10 with a - 1 (n beyond the terminator) otherwise.
    int expected_start = -1;
    if (in.a >= 1 && in.a <= n)
        for (int i = in.a - 1; i >= 0; --i)
            if (matches(in.b, byte_at(s, i))) {
                expected_start = i;
                break;
            }
    int16_t start = in.a, mode = in.b;
    const int16_t r = MarkerFindStart(t.data(), &start, &mode);
    if (expected_start >= 0) {
        FUZZ_CHECK(r == 0 && start == expected_start && mode == byte_at(s, expected_start));
    } else {
        FUZZ_CHECK(r == -10 && mode == in.b);
        FUZZ_CHECK(start == (in.a > n + 1 ? n : one_less(in.a)));
    }

    // MarkerFindEnd from position `from` for kind `kind`: the first closer,
    // unless a line break comes first in a link.
    const auto find_end = [&](int16_t entry, int16_t kind) {
        const int from = clamp(entry, 1, n + 1);
        int16_t end = entry;
        const int16_t result = MarkerFindEnd(t.data(), &end, &kind);
        for (int i = from - 1; i < n; ++i) {
            const unsigned char c = byte_at(s, i);
            if ((kind == 1 || kind == 2) && (c == 10 || c == 13)) {
                FUZZ_CHECK(result == -10 && end == from - 1);
                return end;
            }
            if (end_marker_of_kind(kind) != 0 && c == end_marker_of_kind(kind)) {
                FUZZ_CHECK(result == 0 && end == i + 2);
                return end;
            }
        }
        FUZZ_CHECK(result == 0 && end == n + 1);
        return end;
    };
    find_end(in.c, in.d);

    // From a start marker found, the end search for its kind closes the
    // construct after it: the construct, both markers included, is the bytes
    // at positions start + 1 to end - 1.
    if (r == 0) {
        const int kind = kind_of(mode);
        const int16_t end = find_end(static_cast<int16_t>(start + 1), static_cast<int16_t>(kind));
        if (end != start) {
            FUZZ_CHECK(end >= start + 2 && end <= n + 1);
            FUZZ_CHECK(end == n + 1 || byte_at(s, end - 2) == end_marker_of_kind(kind));
        }
    }
}

void enclosing(const Input &in)
{
    const CString t = in.text_string();
    const std::string s = seen(in);
    // Offsets start - 1 down to 0; a start beyond the text scans all of it.
    const int from = std::min<int>(in.a, static_cast<int>(s.size())) - 1;

    int type = 0;
    for (int i = from; i >= 0; --i) {
        const unsigned char b = byte_at(s, i);
        if (b == 1 || b == 2 || (b >= 4 && b <= 6) || b == 31) {
            type = b == 31 ? 0 : kind_of(b);
            break;
        }
    }
    FUZZ_CHECK(MarkerType(t.data(), in.a) == type);

    int inside = 0;
    for (int i = from; i >= 0; --i)
        if (is_marker(byte_at(s, i))) {
            inside = byte_at(s, i) <= 7 ? kind_of(byte_at(s, i)) : 0;
            break;
        }
    FUZZ_CHECK(InsideMarker(t.data(), in.a) == inside);

    // Each 29 or 31 cancels one start of 1, 2, 4, 5, 6 or 7 further back.
    int text_type = 0, pending = 0, fonts = 0, font_ends = 0;
    for (int i = from; i >= 0; --i) {
        const unsigned char b = byte_at(s, i);
        fonts += b == 3;
        font_ends += b == 28;
        if (text_type != 0)
            continue;
        if (b == 29 || b == 31)
            ++pending;
        else if (b >= 1 && b <= 7 && b != 3) {
            if (pending == 0)
                text_type = b;
            else
                --pending;
        }
    }
    int16_t got_type = in.b, got_font = in.c;
    FUZZ_CHECK(GetMarkers(t.data(), in.a, &got_type, &got_font) == 0);
    FUZZ_CHECK(got_type == text_type && got_font == (fonts > font_ends ? fonts : 0));
}

void balance(const Input &in)
{
    const CString t = in.text_string();
    const std::string s = seen(in);
    FUZZ_CHECK(MarkerBalance(t.data(), in.a, in.b) == tagweft::test::ref_balance(s, in.a, in.b));
    FUZZ_CHECK(WhereUnBalanced(t.data(), in.a, in.b) == tagweft::test::ref_where(s, in.a, in.b));
}

void rich_text(const Input &in)
{
    const CString t = in.text_string();
    const std::string s = seen(in);
    const int accepted = clamp(in.a, 1, static_cast<int>(s.size()) + 1);
    FUZZ_CHECK(FindMatchingBrace(t.data(), in.a) == tagweft::test::brace_reference(s, accepted));
    int plain = 0;
    const int status = tagweft::test::parse_reference(s, accepted, plain);
    int16_t offset = in.b;
    FUZZ_CHECK(GetParseStatus(t.data(), in.a, &offset) == status);
    FUZZ_CHECK(offset == static_cast<int16_t>(in.b + plain));
}

using Property = void (*)(const Input &);
const Property kProperties[] = {remove_markers,  replace_spaces, convert_markers,    count_markers, jump_and_popup,
                                find_prev_instr, next_marker,    find_start_and_end, enclosing,     balance,
                                rich_text};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = parse(data, size);
    kProperties[in.selector % (sizeof kProperties / sizeof kProperties[0])](in);
    return 0;
}
