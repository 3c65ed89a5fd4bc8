// SPDX-License-Identifier: MIT
// MarkerType, InsideMarker and GetMarkers: the construct around a position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/cases.hpp"
#include "support/checked_at.hpp"
#include "support/generated.hpp"
#include "support/sweep.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::Text;

namespace {

struct Case {
    const char *text;
    int16_t start;
    int16_t marker_type, inside_marker, text_type, font_pos;
};

// Positions are 1-based; the scans include the byte at `start`.
const Case kCases[] = {
    // No markers at all, and empty texts.
    {"", 1, 0, 0, 0, 0},
    {"abc", 2, 0, 0, 0, 0},
    // A start marker at `start` itself is found.
    {"ab[1]cd", 3, 1, 1, 1, 0},
    {"ab[2]cd", 3, 2, 2, 2, 0},
    {"ab[1]cd", 2, 0, 0, 0, 0},
    // Bitmap variants: folded to 4 as kinds, reported as themselves in TextType.
    {"[4]x", 2, 4, 4, 4, 0},
    {"[5]x", 2, 4, 4, 5, 0},
    {"[6]x", 2, 4, 4, 6, 0},
    // A marker 31 at `start` ends both scans with 0, even inside an outer link.
    {"[1]a[4]b[31]c", 6, 0, 0, 1, 0},
    {"[1]a[4]b[31]c", 7, 0, 0, 1, 0},
    // MarkerType passes over font changes and indents inside a link;
    // InsideMarker reports the nearest marker, whatever it is.
    {"[1]a[3]b", 4, 1, 3, 1, 1},
    {"[1]a[7]b", 4, 1, 7, 7, 0},
    {"[2]a[3]b[28]c", 7, 2, 0, 2, 0},
    {"[1]a[7]b[29]c", 7, 1, 0, 1, 0},
    // A 29 cancels a 1 although the two are no pair.
    {"[1]a[29]b", 4, 1, 0, 0, 0},
    // Nesting: the inner construct is closed, the outer one still open.
    {"[7]a[1]b[31]c", 7, 0, 0, 7, 0},
    {"[1]a[4]b[31]c[31]d", 9, 0, 0, 0, 0},
    // Font changes: the ordinal of the last open one, or 0 when closed.
    {"[3]a[28]b[3]c", 7, 0, 3, 0, 2},
    {"[3]a[28]b[3]c[28]", 7, 0, 0, 0, 0},
    {"[3][3]x", 3, 0, 3, 0, 2},
    {"[3]a[28][28][3]b", 7, 0, 3, 0, 0},
    // `start` of length + 1 begins at the terminator and goes on with the last byte.
    {"a[1]", 3, 1, 1, 1, 0},
    {"a[3]", 3, 0, 3, 0, 1},
    // `start` of 0 or less: nothing is scanned.
    {"[1][3]", 0, 0, 0, 0, 0},
    {"[1][3]", -1, 0, 0, 0, 0},
    {"[1][3]", INT16_MIN, 0, 0, 0, 0},
    // Beyond length + 1: taken as length + 1.
    {"[2]x[3]", 4, 2, 3, 2, 1},
    {"[2]x[3]", 5, 2, 3, 2, 1},
    {"[2]x[3]", INT16_MAX, 2, 3, 2, 1},
};

void PrintTo(const Case &c, std::ostream *os) { *os << Text(c.text) << " start " << c.start; }

// ---- References, step by step from the documented behaviour ----------------

// The offset each backward scan begins at: start - 1, with a start beyond
// length + 1 taken as length + 1 (the terminator, which is no marker).
int first_offset(const std::string &s, int16_t start)
{
    const int length = static_cast<int>(s.size());
    return (start > length + 1 ? length + 1 : start) - 1;
}

int16_t ref_marker_type(const std::string &s, int16_t start)
{
    for (int i = first_offset(s, start); i >= 0; --i) {
        const int b = tagweft::test::checked_at(s, i);
        if (b == 1 || b == 2)
            return static_cast<int16_t>(b);
        if (b == 4 || b == 5 || b == 6)
            return 4;
        if (b == 31)
            return 0;
    }
    return 0;
}

int16_t ref_inside_marker(const std::string &s, int16_t start)
{
    for (int i = first_offset(s, start); i >= 0; --i) {
        const int b = tagweft::test::checked_at(s, i);
        if (b == 1 || b == 2 || b == 3 || b == 7)
            return static_cast<int16_t>(b);
        if (b == 4 || b == 5 || b == 6)
            return 4;
        if (b == 28 || b == 29 || b == 31)
            return 0;
    }
    return 0;
}

void ref_get_markers(const std::string &s, int16_t start, int16_t &TextType, int16_t &FontPos)
{
    int FontStart = 0, FontEnd = 0, AccumultedEndMarkers = 0;
    TextType = 0;
    FontPos = 0;
    for (int i = first_offset(s, start); i >= 0; --i) {
        const int b = tagweft::test::checked_at(s, i);
        if (b == 1 || b == 2 || b == 4 || b == 5 || b == 6 || b == 7) {
            if (AccumultedEndMarkers == 0) {
                TextType = static_cast<int16_t>(b);
                break;
            }
            --AccumultedEndMarkers;
        } else if (b == 31 || b == 29) {
            ++AccumultedEndMarkers;
        }
    }
    for (int i = first_offset(s, start); i >= 0; --i) {
        const int b = tagweft::test::checked_at(s, i);
        if (b == 3) {
            ++FontStart;
            ++FontPos;
        } else if (b == 28) {
            ++FontEnd;
        }
    }
    if (FontStart <= FontEnd)
        FontPos = 0;
}

// All three queries from each of `positions`, against the references.
void expect_reference(const std::string &s, const std::vector<int16_t> &positions)
{
    const Text t = Text::raw(s);
    for (int16_t p : positions) {
        SCOPED_TRACE("start " + std::to_string(p));
        ASSERT_EQ(MarkerType(t.data(), p), ref_marker_type(s, p));
        ASSERT_EQ(InsideMarker(t.data(), p), ref_inside_marker(s, p));
        int16_t text_type = 99, font_pos = 99, ref_text_type = 0, ref_font_pos = 0;
        ASSERT_EQ(GetMarkers(t.data(), p, &text_type, &font_pos), 0);
        ref_get_markers(s, p, ref_text_type, ref_font_pos);
        ASSERT_EQ(text_type, ref_text_type);
        ASSERT_EQ(font_pos, ref_font_pos);
    }
}

const char kMarkers[] = "\1\2\3\4\5\6\7\34\35\37\36";

} // namespace

class Enclosing : public ::testing::TestWithParam<Case> {};

TEST_P(Enclosing, ReportsTheConstruct)
{
    const Case &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(MarkerType(t.data(), c.start), c.marker_type);
    EXPECT_EQ(InsideMarker(t.data(), c.start), c.inside_marker);
    int16_t text_type = 99, font_pos = 99;
    EXPECT_EQ(GetMarkers(t.data(), c.start, &text_type, &font_pos), 0);
    EXPECT_EQ(text_type, c.text_type);
    EXPECT_EQ(font_pos, c.font_pos);
}

INSTANTIATE_TEST_SUITE_P(Cases, Enclosing, ::testing::ValuesIn(kCases),
                         tagweft::test::CaseName{});

// The bytes after `start` never matter, and neither do those beyond the
// first 32,766 of a longer text.
TEST(Enclosing, LooksOnlyAtOrBeforeThePosition)
{
    const Text t("ab[1]c[31][4]");
    EXPECT_EQ(MarkerType(t.data(), 4), 1);
    int16_t text_type = 0, font_pos = 0;
    GetMarkers(t.data(), 4, &text_type, &font_pos);
    EXPECT_EQ(text_type, 1);

    std::string big(40000, 'x');
    big[100] = 1;
    big[32766] = 31; // beyond what the library sees
    const Text long_text = Text::raw(big);
    EXPECT_EQ(MarkerType(long_text.data(), INT16_MAX), 1);
    EXPECT_EQ(InsideMarker(long_text.data(), INT16_MAX), 1);
}

TEST(Enclosing, AgreesWithTheStepByStepReference)
{
    tagweft::test::sweep_short_texts(tagweft::test::generated_texts(std::string(kMarkers) + "a\310", 300, 20, 2024),
                                     expect_reference);
}

// Texts of 200 bytes to several KB: markers sprinkled densely in some and
// sparsely in others among letters and spaces, and runs of up to 80 of one
// marker, so that dozens of end markers wait for as many start markers
// further back.
TEST(Enclosing, LongTextsAgreeWithTheStepByStepReference)
{
    auto texts = tagweft::test::sprinkled_texts("ab \310", kMarkers, 40, 200, 6000, 2025);
    std::mt19937 rng(2026);
    for (int n = 0; n < 10; ++n) {
        std::string s;
        while (s.size() < 2000) {
            s.append(rng() % 80 + 1, kMarkers[rng() % (sizeof kMarkers - 1)]);
            s.append(rng() % 40, 'a');
        }
        texts.push_back(s);
    }
    tagweft::test::sweep_long_texts(texts, 40, expect_reference);
}

// Dozens of end markers waiting for start markers further back, with the
// run of start markers that settles them at every alignment to the end of
// the scan: p + 40 start markers of changing codes (so that one off shows
// in TextType), p markers 31, then `trail` letters.
TEST(Enclosing, ManyPendingEndMarkersAtEveryAlignment)
{
    for (int p = 1; p <= 70; ++p)
        for (int trail = 0; trail <= 32; ++trail) {
            std::string starts;
            for (int k = 0; k < p + 40; ++k)
                starts.push_back("\1\2\4\5\6\7"[k % 6]);
            const std::string s = starts + std::string(static_cast<std::size_t>(p), '\37') +
                                  std::string(static_cast<std::size_t>(trail), 'a');
            SCOPED_TRACE("p " + std::to_string(p) + " trail " + std::to_string(trail));
            const auto n = static_cast<int16_t>(s.size());
            expect_reference(s, {n, static_cast<int16_t>(n + 1)});
            if (HasFatalFailure())
                return;
        }
}

// Runs of font markers and pairs long enough to fill the scans' byte
// counters many times over, under a start left open or none.
TEST(Enclosing, LongRunsAgreeWithTheStepByStepReference)
{
    std::vector<std::string> texts;
    for (const char *unit : {"\3", "\34", "\3\34\34", "\1\37", "\1\3\37\34", "\35\37"})
        for (const char *head : {"", "\7", "\1\3", "\2xy"}) {
            std::string s = head;
            while (s.size() < 20000)
                s += unit;
            texts.push_back(s);
        }
    tagweft::test::sweep_long_texts(texts, 6, expect_reference);
}

// Font markers alone before the first start or end marker, which comes at
// every place around the first steps of the scan and far into the text:
// the counts before it and after it must add up.
TEST(Enclosing, FontMarkersBeforeTheFirstConstructAgree)
{
    std::vector<std::string> texts;
    for (const int lead : {0, 1, 31, 63, 127, 128, 129, 255, 4000})
        for (const char *construct : {"\1ab\3c\37", "\35", "\7\3\34", "\2\3"}) {
            std::string s;
            for (int k = 0; k < lead; ++k)
                s += k % 50 == 7 ? '\3' : k % 90 == 40 ? '\34' : 'a';
            s += construct;
            s += std::string(150, 'b') + "\3";
            texts.push_back(s);
        }
    tagweft::test::sweep_long_texts(texts, 12, expect_reference);
}
