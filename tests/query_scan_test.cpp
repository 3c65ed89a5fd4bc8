// SPDX-License-Identifier: MIT
// FindNextMarker, AnyMarker, MarkerCount and MarkerTotal: stepping through
// the markers of a text and counting one byte value.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/cases.hpp"
#include "support/checked_at.hpp"
#include "support/generated.hpp"
#include "support/reference.hpp"
#include "support/sweep.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::is_marker;
using tagweft::test::Text;

namespace {


struct NextCase {
    const char *text;
    int16_t position, marker;
    int16_t result, position_out;
};

const NextCase kNextCases[] = {
    // Any marker: a marker at the position itself is found where it stands.
    {"a[3]b", 2, -1, 3, 2},
    {"a[3]b", 1, -1, 3, 2},
    {"[31]", 1, -1, 31, 1},
    // Byte 30, line breaks and the bytes 8 to 27 are no markers.
    {"[30][10][13][8][27]x[29]", 1, -1, 29, 7},
    {"[30][10][13][8][27]x", 1, -1, 0, 7},
    // One byte value, marker or not.
    {"[31]ab", 2, 31, 0, 4},
    {"abc", 1, 'b', 'b', 2},
    {"a[255]", 1, 255, 255, 2},
    {"a[30]", 1, 30, 30, 2},
    // The whole value is compared: nothing outside 1..255 is found, and the
    // terminator is never examined.
    {"a[31]", 1, 287, 0, 3},
    {"a[255]", 1, -2, 0, 3},
    {"a[1]", 1, 257, 0, 3},
    {"a[1]", 1, INT16_MIN, 0, 3},
    {"ab", 1, 0, 0, 3},
    // At the terminator and beyond it: nothing found, position unchanged.
    {"ab", 3, -1, 0, 3},
    {"", 1, -1, 0, 1},
    {"ab", 7, -1, 0, 7},
    {"a[1]", INT16_MAX, 1, 0, INT16_MAX},
    // 0 or less is taken as 1.
    {"[1]a", 0, -1, 1, 1},
    {"ab[2]", INT16_MIN, 2, 2, 3},
    {"abc", -5, -1, 0, 4},
    {"", 0, 31, 0, 1},
};

struct AnyCase {
    const char *text;
    int16_t start, end;
    int16_t result;
};

const AnyCase kAnyCases[] = {
    // The 0-based offset of the first marker, -1 for offset 0.
    {"[1]abc", 1, 5, -1},
    {"a[1]bc", 1, 5, 1},
    {"ab[28]c[1]", 2, 5, 2},
    {"[1]a[31]", 2, 4, 2},
    // Every byte below 8 counts; 8, 27 and 30 do not.
    {"[8][27][30]x[7]", 1, 6, 4},
    {"[8][27][30]x[29]", 1, 6, 4},
    // The byte at position `end` is not examined.
    {"ab[31]", 1, 3, 0},
    {"[1]ab", 2, 4, 0},
    // The terminator counts: a range reaching it stops there...
    {"abc", 1, 10, 3},
    {"", 1, 5, -1},
    // ...but one that ends just before it does not.
    {"abc", 1, 4, 0},
    // Empty ranges read nothing.
    {"[1]", 1, 1, 0},
    {"[1]", 3, 2, 0},
    {"[1]", INT16_MAX, INT16_MIN, 0},
    // A start of 0 or less is taken as 1 (the range may then be empty)...
    {"[1]a", 0, 3, -1},
    {"a[2]", -100, 3, 1},
    {"[1]", -5, 1, 0},
    {"[1]", -5, 0, 0},
    // ...one beyond length + 1 as length + 1, which holds only the terminator.
    {"ab", 9, 12, 2},
    {"", 5, 6, -1},
    {"ab[1]", INT16_MIN, INT16_MAX, 2},
};

struct CountCase {
    const char *text;
    int16_t end, MarkChar;
    int16_t count, total;
};

const CountCase kCountCases[] = {
    // Positions 1 to `end`.
    {"[31]a[31]b[31]", 3, 31, 2, 3},
    {"[31]a[31]b[31]", 5, 31, 3, 3},
    {"[31]a[31]b[31]", 1, 31, 1, 3},
    {"aXa", 2, 'a', 1, 2},
    // Only the low 8 bits of MarkChar count: 287 and -225 are 31, -1 is 255,
    // and bytes are not sign-extended.
    {"[31]a[31]", 3, 287, 2, 2},
    {"[31]a[31]", 3, -225, 2, 2},
    {"[255]a[255]", 3, -1, 2, 2},
    {"[255]a[255]", 3, 255, 2, 2},
    // A low byte of 0 counts the terminator once `end` reaches it.
    {"ab", 2, 0, 0, 0},
    {"ab", 3, 0, 1, 0},
    {"ab", 3, 256, 1, 0},
    {"", 1, 0, 1, 0},
    // An end of 0 or less counts nothing.
    {"[31]", 0, 31, 0, 1},
    {"[31]", INT16_MIN, 31, 0, 1},
    // Beyond length + 1 is taken as length + 1.
    {"aa", 99, 'a', 2, 2},
    {"aa", INT16_MAX, 0, 1, 0},
};

void PrintTo(const NextCase &c, std::ostream *os)
{
    *os << Text(c.text) << " position " << c.position << " marker " << c.marker;
}
void PrintTo(const AnyCase &c, std::ostream *os) { *os << Text(c.text) << " " << c.start << ".." << c.end; }
void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << Text(c.text) << " end " << c.end << " MarkChar " << c.MarkChar;
}

// ---- References, step by step from the documented behaviour ----------------

unsigned char at(const std::string &s, int i) { return tagweft::test::checked_at(s, i); }

int16_t ref_find_next(const std::string &s, int16_t *position, int16_t marker)
{
    const int L = static_cast<int>(s.size());
    if (*position <= 0)
        *position = 1;
    while (*position <= L) {
        const int b = at(s, *position - 1);
        if (marker == -1 ? is_marker(b) : b == marker)
            return static_cast<int16_t>(b);
        ++*position;
    }
    return 0;
}

int16_t ref_any_marker(const std::string &s, int16_t start, int16_t end)
{
    const int length = static_cast<int>(s.size());
    if (end <= start)
        return 0;
    int first = start <= 0 ? 1 : start > length + 1 ? length + 1 : start;
    const int e = end - 1;
    for (int i = first - 1; i < e; ++i) {
        const int b = at(s, i);
        if (b < 8 || b == 29 || b == 28 || b == 31)
            return static_cast<int16_t>(i == 0 ? -1 : i);
    }
    return 0;
}

int16_t ref_marker_count(const std::string &s, int16_t end, int16_t MarkChar)
{
    const int length = static_cast<int>(s.size());
    const int m = static_cast<uint16_t>(MarkChar) & 0xFF;
    const int last = end > length + 1 ? length + 1 : end;
    int count = 0;
    for (int i = 0; i <= last - 1; ++i)
        count += at(s, i) == m;
    return static_cast<int16_t>(count);
}

int16_t ref_marker_total(const std::string &s, int16_t MarkChar)
{
    const int m = static_cast<uint16_t>(MarkChar) & 0xFF;
    int count = 0;
    for (int i = 0; at(s, i) != 0; ++i)
        count += at(s, i) == m;
    return static_cast<int16_t>(count);
}

// Short texts dense in markers and in the bytes next to them.
std::vector<std::string> generated_texts()
{
    return tagweft::test::generated_texts("\1\2\3\4\5\6\7\34\35\37\36\10\33\na\310\377", 300, 24, 7741);
}


const int16_t kValues[] = {INT16_MIN, -225, -2, -1, 0, 1, 3, 7, 8, 10, 28, 29, 30, 31, 97, 200, 255, 256, 287};

} // namespace

class NextMarker : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextMarker, StopsAtTheNextMatch)
{
    const NextCase &c = GetParam();
    const Text t(c.text);
    int16_t position = c.position;
    EXPECT_EQ(FindNextMarker(t.data(), &position, c.marker), c.result);
    EXPECT_EQ(position, c.position_out);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextMarker, ::testing::ValuesIn(kNextCases),
                         tagweft::test::CaseName{});

class FirstMarker : public ::testing::TestWithParam<AnyCase> {};

TEST_P(FirstMarker, ReportsTheOffset)
{
    const AnyCase &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(AnyMarker(t.data(), c.start, c.end), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstMarker, ::testing::ValuesIn(kAnyCases),
                         tagweft::test::CaseName{});

class Counting : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counting, CountsTheLowByte)
{
    const CountCase &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(MarkerCount(t.data(), c.end, c.MarkChar), c.count);
    EXPECT_EQ(MarkerTotal(t.data(), c.MarkChar), c.total);
}

INSTANTIATE_TEST_SUITE_P(Cases, Counting, ::testing::ValuesIn(kCountCases),
                         tagweft::test::CaseName{});

// Every scan and count from each of `positions` (and AnyMarker over every
// pair of them) with every value, against the references.
namespace {

void expect_reference(const std::string &s, const std::vector<int16_t> &positions)
{
    const Text t = Text::raw(s);
    for (int16_t v : kValues) {
        SCOPED_TRACE("value " + std::to_string(v));
        ASSERT_EQ(MarkerTotal(t.data(), v), ref_marker_total(s, v));
        for (int16_t p : positions) {
            SCOPED_TRACE("position " + std::to_string(p));
            int16_t position = p, ref_position = p;
            ASSERT_EQ(FindNextMarker(t.data(), &position, v), ref_find_next(s, &ref_position, v));
            ASSERT_EQ(position, ref_position);
            ASSERT_EQ(MarkerCount(t.data(), p, v), ref_marker_count(s, p, v));
        }
    }
    for (int16_t start : positions)
        for (int16_t end : positions)
            ASSERT_EQ(AnyMarker(t.data(), start, end), ref_any_marker(s, start, end))
                << "range " << start << ".." << end;
}

} // namespace

TEST(MarkerScan, AgreesWithTheStepByStepReference)
{
    tagweft::test::sweep_short_texts(generated_texts(), expect_reference);
}

// Texts of 200 bytes to several KB, markers and the bytes next to them
// sprinkled densely in some and sparsely in others among letters.
TEST(MarkerScan, LongTextsAgreeWithTheStepByStepReference)
{
    const auto texts =
        tagweft::test::sprinkled_texts("ax \310\377", "\1\2\3\4\5\6\7\34\35\37\36\10\33\n", 40, 200, 6000, 1732);
    tagweft::test::sweep_long_texts(texts, 6, expect_reference);
}

TEST(MarkerScan, CountingAndSteppingAgree)
{
    for (const std::string &s : generated_texts()) {
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const int16_t length = t.length();

        // Counting up to the length is counting the whole text.
        for (int16_t v : kValues)
            ASSERT_EQ(MarkerCount(t.data(), length, v), MarkerTotal(t.data(), v)) << "value " << v;

        // Stepping from marker to marker meets every marker once, in order,
        // and each step's first marker is the one AnyMarker reports.
        int met = 0;
        for (int16_t position = 1;; ++position) {
            const int16_t from = position;
            const int16_t found = FindNextMarker(t.data(), &position, -1);
            const int16_t any = AnyMarker(t.data(), from, static_cast<int16_t>(length + 1));
            if (found == 0) {
                ASSERT_EQ(position, length + 1);
                ASSERT_EQ(any, 0);
                break;
            }
            ASSERT_EQ(found, static_cast<unsigned char>(s[position - 1]));
            ASSERT_EQ(any, position == 1 ? -1 : position - 1);
            ++met;
        }
        int markers = 0;
        for (int16_t b : {1, 2, 3, 4, 5, 6, 7, 28, 29, 31})
            markers += MarkerTotal(t.data(), b);
        ASSERT_EQ(met, markers);
    }
}

// A long text is seen through its first 32,766 bytes, as if its terminator
// stood at index 32,766.
TEST(MarkerScan, LongTextsAreSeenThroughTheWindow)
{
    std::string big(40000, 'x');
    big[32766] = 31;
    big[32767] = 0x7f;
    const Text t = Text::raw(big);

    int16_t position = 1;
    EXPECT_EQ(FindNextMarker(t.data(), &position, -1), 0);
    EXPECT_EQ(position, 32767);
    EXPECT_EQ(AnyMarker(t.data(), 1, INT16_MAX), 0);
    EXPECT_EQ(MarkerTotal(t.data(), 'x'), 32766);
    EXPECT_EQ(MarkerTotal(t.data(), 31), 0);
    EXPECT_EQ(MarkerCount(t.data(), INT16_MAX, 'x'), 32766);
    EXPECT_EQ(MarkerCount(t.data(), INT16_MAX, 31), 0);
}
