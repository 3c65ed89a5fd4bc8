// MarkerType, InsideMarker and GetMarkers: the construct around a position.
#include <gtest/gtest.h>

#include "support/cases.hpp"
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
