// SPDX-License-Identifier: MIT
// MarkerFindStart and MarkerFindEnd: the start and end markers of the
// construct around a position.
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

using tagweft::test::one_less;
using tagweft::test::Text;

namespace {

struct StartCase {
    const char *text;
    int16_t start, mode;        // on entry; start is 1-based
    int16_t result, start_out;  // start_out is 0-based on success
    int16_t mode_out;
};

const StartCase kStartCases[] = {
    // Any start marker: the nearest one at or before the position.
    {"[7][1]a", 3, 0, 0, 1, 1},
    {"ab[3]c", 3, 0, 0, 2, 3},
    {"[1]abc", 1, 0, 0, 0, 1},
    {"[1]abc", 4, 0, 0, 0, 1},
    // The byte after the position is not looked at; end markers are passed over.
    {"ab[3]c", 2, 0, -10, 1, 0},
    {"a[31][28][29]b", 5, 0, -10, 4, 0},
    // An end marker looks for the starts it closes and passes over the others.
    {"[1]a[3]b[7]c", 6, 31, 0, 0, 1},
    {"[3]a[1][4]b", 5, 28, 0, 0, 3},
    {"[7][3]x", 3, 29, 0, 0, 7},
    {"[3][7]x", 3, 31, -10, 2, 31},
    // Bitmap variants come back as themselves, not folded.
    {"x[6]y", 3, 31, 0, 1, 6},
    // Nesting is not counted: a 31 in between does not hide the 2.
    {"[2]a[31]b", 4, 31, 0, 0, 2},
    // A start code looks for itself only.
    {"[1][2]x", 3, 1, 0, 0, 1},
    {"[5][4]x", 3, 5, 0, 0, 5},
    {"[4]x", 2, 5, -10, 1, 5},
    // Values that are neither a start nor an end marker match nothing; the
    // whole value counts, so 287 is not 31.
    {"[1][3][7]x", 4, 30, -10, 3, 30},
    {"[1][3][7]x", 4, 8, -10, 3, 8},
    {"[1][3][7]x", 4, -1, -10, 3, -1},
    {"[1][3][7]x", 4, 32, -10, 3, 32},
    {"[1][3][7]x", 4, 287, -10, 3, 287},
    {"[1][3][7]x", 4, INT16_MIN, -10, 3, INT16_MIN},
    // The terminator is refused before anything else is looked at.
    {"[1]ab", 4, 0, -10, 3, 0},
    {"", 1, 0, -10, 0, 0},
    // 0 or less: nothing is read, one less comes back, stopping at the bottom.
    {"[1]", 0, 0, -10, -1, 0},
    {"[1]", -5, 0, -10, -6, 0},
    {"[1]", INT16_MIN, 0, -10, INT16_MIN, 0},
    // Beyond length + 1: taken as length + 1.
    {"[1]ab", 10, 0, -10, 3, 0},
    {"[1]ab", INT16_MAX, 0, -10, 3, 0},
};

struct EndCase {
    const char *text;
    int16_t end, mode;
    int16_t result, end_out;
};

const EndCase kEndCases[] = {
    // The position just after the end marker; the scan includes `end` itself.
    {"a[1]b[31]c", 2, 1, 0, 5},
    {"ab[31]", 3, 1, 0, 4},
    {"[31]ab", 2, 1, 0, 4},
    // Links refuse at a line break before their 31; bitmaps do not.
    {"a[1]b[10]c[31]d", 2, 1, -10, 1},
    {"a[1]b[13]c[31]d", 2, 2, -10, 1},
    {"a[1]b[10]c[31]d", 2, 4, 0, 7},
    {"a[10][31]", 2, 1, -10, 1},
    {"[31][10]", 1, 1, 0, 2},
    // Each kind has its own end marker and passes over the others.
    {"[3]a[31][29]b[28]c", 1, 3, 0, 7},
    {"[7]a[31][28][10]b[29]", 1, 7, 0, 8},
    {"[4]a[28][29][31]", 1, 4, 0, 6},
    // 5 and 6 are codes, not kinds, and find nothing; nor does a non-kind.
    {"[5]a[31]b", 1, 5, 0, 5},
    {"[6]a[31]b", 1, 6, 0, 5},
    {"[1]a[31][10]", 1, 0, 0, 5},
    {"[1]a[31][10]", 1, 287, 0, 5},
    // An end marker as the last byte and no end marker at all look the same.
    {"[1]ab[31]", 1, 1, 0, 5},
    {"[1]abc", 1, 1, 0, 5},
    // At the terminator.
    {"[1]ab", 4, 1, 0, 4},
    {"", 1, 1, 0, 1},
    // 0 or less is taken as 1, beyond length + 1 as length + 1.
    {"[10][31]", 0, 1, -10, 0},
    {"[10][31]", -100, 4, 0, 3},
    {"[10][31]", INT16_MIN, 1, -10, 0},
    {"a[10]", 99, 1, 0, 3},
    {"ab", INT16_MAX, 4, 0, 3},
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << Text(c.text) << " start " << c.start << " mode " << c.mode;
}
void PrintTo(const EndCase &c, std::ostream *os) { *os << Text(c.text) << " end " << c.end << " mode " << c.mode; }


// ---- References, step by step from the documented behaviour ----------------

unsigned char at(const std::string &s, int i) { return tagweft::test::checked_at(s, i); }

int16_t ref_find_start(const std::string &s, int16_t *start, int16_t *mode)
{
    const int length = static_cast<int>(s.size());
    if (*start > length + 1)
        *start = static_cast<int16_t>(length + 1);
    const bool examines = *start > 0;
    *start = one_less(*start);
    if (!examines)
        return -10;
    const int first = *start;
    if (at(s, first) == 0)
        return -10;
    for (int i = first; i >= 0; --i) {
        const int b = at(s, i);
        bool match;
        if (*mode == 0)
            match = b >= 1 && b <= 7;
        else if (b == 1 || b == 2 || b == 4 || b == 5 || b == 6)
            match = *mode == 31 || *mode == b;
        else if (b == 3)
            match = *mode == 28 || *mode == 3;
        else if (b == 7)
            match = *mode == 29 || *mode == 7;
        else
            match = false;
        if (match) {
            *start = static_cast<int16_t>(i);
            *mode = static_cast<int16_t>(b);
            return 0;
        }
    }
    return -10;
}

int16_t ref_find_end(const std::string &s, int16_t *end, int16_t mode)
{
    const int length = static_cast<int>(s.size());
    if (*end <= 0)
        *end = 1;
    if (*end > length + 1)
        *end = static_cast<int16_t>(length + 1);
    *end = static_cast<int16_t>(*end - 1);
    int i = *end;
    for (;; ++i) {
        const int b = at(s, i);
        if (b == 0) {
            *end = static_cast<int16_t>(i);
            break;
        }
        if ((b == 10 || b == 13) && (mode == 1 || mode == 2))
            return -10;
        if ((b == 28 && mode == 3) || (b == 29 && mode == 7) || (b == 31 && (mode == 1 || mode == 2 || mode == 4))) {
            *end = static_cast<int16_t>(i + 1);
            break;
        }
    }
    *end = static_cast<int16_t>(*end + 1);
    return 0;
}

// Short texts dense in markers, line breaks and near-markers.
std::vector<std::string> generated_texts()
{
    return tagweft::test::generated_texts("\1\2\3\4\5\6\7\34\35\37\36\10\33\n\rab\310", 300, 24, 20240417);
}


const int16_t kModes[] = {INT16_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 27, 28, 29, 30, 31, 32, 287, INT16_MAX};

} // namespace

class FindStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(FindStart, FindsTheNearestMatch)
{
    const StartCase &c = GetParam();
    const Text t(c.text);
    int16_t start = c.start, mode = c.mode;
    EXPECT_EQ(MarkerFindStart(t.data(), &start, &mode), c.result);
    EXPECT_EQ(start, c.start_out);
    EXPECT_EQ(mode, c.mode_out);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindStart, ::testing::ValuesIn(kStartCases),
                         tagweft::test::CaseName{});

class FindEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FindEnd, FindsTheFirstEndMarker)
{
    const EndCase &c = GetParam();
    const Text t(c.text);
    int16_t end = c.end;
    const int16_t mode = c.mode;
    EXPECT_EQ(MarkerFindEnd(t.data(), &end, &mode), c.result);
    EXPECT_EQ(end, c.end_out);
    EXPECT_EQ(mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindEnd, ::testing::ValuesIn(kEndCases),
                         tagweft::test::CaseName{});

// Both searches from each of `positions` with every mode, against the
// references.
namespace {

void expect_reference(const std::string &s, const std::vector<int16_t> &positions)
{
    const Text t = Text::raw(s);
    for (int16_t p : positions) {
        for (int16_t m : kModes) {
            SCOPED_TRACE("position " + std::to_string(p) + " mode " + std::to_string(m));
            int16_t start = p, mode = m, ref_start = p, ref_mode = m;
            ASSERT_EQ(MarkerFindStart(t.data(), &start, &mode), ref_find_start(s, &ref_start, &ref_mode));
            ASSERT_EQ(start, ref_start);
            ASSERT_EQ(mode, ref_mode);

            int16_t end = p, ref_end = p;
            ASSERT_EQ(MarkerFindEnd(t.data(), &end, &m), ref_find_end(s, &ref_end, m));
            ASSERT_EQ(end, ref_end);
        }
    }
}

} // namespace

TEST(MarkerPair, AgreesWithTheStepByStepReference)
{
    tagweft::test::sweep_short_texts(generated_texts(), expect_reference);
}

// Texts of 200 bytes to several KB, markers and line breaks sprinkled
// densely in some and sparsely in others among letters and spaces.
TEST(MarkerPair, LongTextsAgreeWithTheStepByStepReference)
{
    const auto texts = tagweft::test::sprinkled_texts("ab \310", "\1\2\3\4\5\6\7\34\35\37\36\n\r", 40, 200,
                                                      6000, 1414);
    tagweft::test::sweep_long_texts(texts, 6, expect_reference);
}

// A start found from any position, then the end searched from that start
// marker with its kind, bound the construct: positions start + 1 to end - 1
// begin with the start marker and end with the first marker that closes it,
// or run to the text's last byte when none does.
TEST(MarkerPair, StartThenEndBracketTheConstruct)
{
    using tagweft::test::kind_of;
    auto closes = [](int end, int code) { return end == tagweft::test::end_marker_of_kind(kind_of(code)); };
    for (const std::string &s : generated_texts()) {
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const int length = static_cast<int>(s.size());
        for (int16_t p = 1; p <= length; ++p) {
            for (int16_t m : {0, 28, 29, 31}) {
                int16_t start = p, mode = m;
                if (MarkerFindStart(t.data(), &start, &mode) != 0)
                    continue;
                SCOPED_TRACE("position " + std::to_string(p) + " mode " + std::to_string(m));
                ASSERT_EQ(static_cast<unsigned char>(s[start]), mode);
                ASSERT_LT(start, p);

                int16_t end = static_cast<int16_t>(start + 1);
                const int16_t k = static_cast<int16_t>(kind_of(mode));
                const int16_t result = MarkerFindEnd(t.data(), &end, &k);
                // The bytes strictly between the two markers.
                int last = end - 2;
                if (result == -10) {
                    // A link met a line break; `end` is one less than given.
                    ASSERT_TRUE(mode == 1 || mode == 2);
                    ASSERT_EQ(end, start);
                    last = static_cast<int>(s.find_first_of("\n\r", static_cast<std::size_t>(start)));
                    ASSERT_GT(last, start);
                } else if (end == length + 1 && !closes(static_cast<unsigned char>(s[length - 1]), mode)) {
                    last = length;
                } else {
                    ASSERT_LE(end, length + 1);
                    ASSERT_TRUE(closes(static_cast<unsigned char>(s[end - 2]), mode));
                }
                for (int i = start + 1; i < last; ++i) {
                    ASSERT_FALSE(closes(static_cast<unsigned char>(s[i]), mode)) << "an earlier end at " << i;
                    const bool line_break = s[i] == '\n' || s[i] == '\r';
                    ASSERT_FALSE(line_break && (mode == 1 || mode == 2)) << "a line break at " << i;
                }
            }
        }
    }
}

// A long text is seen through its first 32,766 bytes: what lies beyond
// neither ends a search nor is found by one.
TEST(MarkerPair, LongTextsAreSeenThroughTheWindow)
{
    std::string big(40000, 'x');
    big[100] = 4;
    big[32766] = 31;
    big[32767] = 3;
    const Text t = Text::raw(big);

    int16_t start = INT16_MAX, mode = 0;
    EXPECT_EQ(MarkerFindStart(t.data(), &start, &mode), -10);
    EXPECT_EQ(start, 32766);
    start = 32766;
    EXPECT_EQ(MarkerFindStart(t.data(), &start, &mode), 0);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(mode, 4);

    int16_t end = 200;
    const int16_t kind = 4;
    EXPECT_EQ(MarkerFindEnd(t.data(), &end, &kind), 0);
    EXPECT_EQ(end, 32767);
}
