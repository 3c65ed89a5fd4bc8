// SPDX-License-Identifier: MIT
// FindMatchingBrace and GetParseStatus: walking brace-and-backslash source.
// In these texts a backslash is the single byte 92.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/cases.hpp"
#include "support/generated.hpp"
#include "support/reference.hpp"
#include "support/sweep.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::kWindow;
using tagweft::test::Text;

namespace {

// ------------------------------------------------------------------------
// FindMatchingBrace

struct BraceCase {
    const char *text;
    int16_t start;
    int16_t result;
};

const BraceCase kBraceCases[] = {
    // The '}' that closes the group around `start`.
    {"{a{b}c}d", 2, 7},
    {"{a{b}c}d", 4, 5},
    {"}", 1, 1},
    {"}}", 2, 2},
    {"{}}", 1, 3},
    // A '{' at `start` itself opens a group.
    {"{a{b}c}d", 1, -2},
    {"{a{b}c}d", 3, 7},
    // The text ends inside a group, or with every group closed.
    {"ab{c", 1, -1},
    {"{{{}}", 1, -1},
    {"abc", 1, -2},
    {"", 1, -2},
    {"}", 2, -2},
    // A backslash shields nothing.
    {"x\\{y}z}", 1, 7},
    {"\\}", 1, 2},
    // `start` below 1 is taken as 1, beyond length + 1 as length + 1.
    {"}", 0, 1},
    {"}", -1, 1},
    {"}", INT16_MIN, 1},
    {"a}", 4, -2},
    {"a}", INT16_MAX, -2},
    {"", INT16_MIN, -2},
};

void PrintTo(const BraceCase &c, std::ostream *os) { *os << Text(c.text) << " start " << c.start; }

class Brace : public ::testing::TestWithParam<BraceCase> {};

TEST_P(Brace, FindsTheClosingBrace)
{
    const BraceCase &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(FindMatchingBrace(t.data(), c.start), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Brace, ::testing::ValuesIn(kBraceCases),
                         tagweft::test::CaseName{});

// ------------------------------------------------------------------------
// GetParseStatus

struct ParseCase {
    const char *text;
    int16_t start;
    int16_t offset_in;
    int16_t result;
    int16_t offset_out;
};

const ParseCase kParseCases[] = {
    // At `start` itself: a backslash, a brace; the counter is unchanged.
    {"\\par x", 1, 5, 1, 5},
    {"{x", 1, 5, 2, 5},
    {"}", 1, 5, 2, 5},
    {"a\\b", 2, 0, 1, 0},
    // Plain bytes first, counted onto the caller's value.
    {"ab\\par", 1, 10, 3, 12},
    {"ab{", 1, 0, 3, 2},
    {"[1][200]}", 1, 0, 3, 2},
    {"ab\\par", 2, -1, 3, 0},
    // The text ends first: every plain byte passed is counted.
    {"abc", 1, 0, -1, 3},
    {"", 1, 7, -1, 7},
    {"a\\b", 4, 7, -1, 7},
    // The counter wraps like any 16-bit sum.
    {"abc", 1, INT16_MAX, -1, INT16_MIN + 2},
    {"ab}", 1, INT16_MAX - 1, 3, INT16_MIN},
    // `start` below 1 is taken as 1, beyond length + 1 as length + 1.
    {"ab\\", 0, 0, 3, 2},
    {"\\", INT16_MIN, 0, 1, 0},
    {"abc", 5, 0, -1, 0},
    {"abc", INT16_MAX, 0, -1, 0},
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << Text(c.text) << " start " << c.start << " offset " << c.offset_in;
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ClassifiesTheNextToken)
{
    const ParseCase &c = GetParam();
    const Text t(c.text);
    int16_t offset = c.offset_in;
    EXPECT_EQ(GetParseStatus(t.data(), c.start, &offset), c.result);
    EXPECT_EQ(offset, c.offset_out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(kParseCases),
                         tagweft::test::CaseName{});

// ------------------------------------------------------------------------
// Both scans against their byte-by-byte description, from every start.

using tagweft::test::brace_reference;
using tagweft::test::parse_reference;

// Both scans from `start`, against the byte scans from the start they take
// it as.
void expect_reference(const std::string &s, const Text &t, int start)
{
    const int L = static_cast<int>(s.size());
    const int accepted = tagweft::test::clamp(start, 1, L + 1);
    ASSERT_EQ(FindMatchingBrace(t.data(), static_cast<int16_t>(start)), brace_reference(s, accepted));
    int plain = 0;
    const int status = parse_reference(s, accepted, plain);
    int16_t offset = 100;
    ASSERT_EQ(GetParseStatus(t.data(), static_cast<int16_t>(start), &offset), status);
    ASSERT_EQ(offset, 100 + plain);
}

TEST(RichText, AgreesWithTheByteScansOnGeneratedTexts)
{
    for (const std::string &s : tagweft::test::generated_texts("{}\\a \177\310", 2000, 14, 61)) {
        const Text t = Text::raw(s);
        const int L = static_cast<int>(s.size());
        for (int start = -1; start <= L + 2; ++start) {
            SCOPED_TRACE(::testing::Message() << t << " start " << start);
            expect_reference(s, t, start);
            if (HasFatalFailure())
                return;
        }
    }
}

// Both scans against the byte scans over long texts, from starts spread
// over each.
void expect_reference_on_long_texts(const std::vector<std::string> &texts)
{
    tagweft::test::sweep_long_texts(texts, 40, [](const std::string &s, const std::vector<int16_t> &starts) {
        const Text t = Text::raw(s);
        for (int16_t start : starts) {
            SCOPED_TRACE("start " + std::to_string(start));
            expect_reference(s, t, start);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    });
}

// Texts of 200 bytes to several KB, braces and backslashes sprinkled densely
// in some and sparsely in others among plain bytes.
TEST(RichText, LongTextsAgreeWithTheByteScans)
{
    expect_reference_on_long_texts(tagweft::test::sprinkled_texts("ab \177\310", "{}{}\\", 40, 200, 6000, 62));
}

// Plain bytes that differ from a brace or the backslash in the high nibble
// alone, or in the top bit alone, among few braces: the long searches test
// a register's bytes by their low nibbles, and each such byte must still be
// plain to them.
TEST(RichText, LookAlikeBytesArePlain)
{
    expect_reference_on_long_texts(
        tagweft::test::sprinkled_texts("K[]kmL\xFB\xFD\xDC\x0B\x0D", "{}\\", 40, 200, 6000, 63));
}

// Nesting as deep as a text of the longest length allows, and texts that
// go on past it, against the byte scan: the depth counts up to that length
// and back, and nothing after the window closes a group.
TEST(RichText, DeepNestingAgreesWithTheByteScan)
{
    const std::size_t w = static_cast<std::size_t>(kWindow), half = w / 2;
    const struct {
        const char *name;
        std::string text;
    } kCases[] = {
        {"all opens", std::string(w, '{')},
        {"opens, one close", std::string(w - 1, '{') + "}"},
        {"half opens, half closes", std::string(half, '{') + std::string(w - half, '}')},
        {"one close short", std::string(half, '{') + std::string(w - half - 1, '}') + "a"},
        {"closes past the window", std::string(half, '{') + std::string(w - half + 100, '}')},
        {"opens past the window", std::string(w + 100, '{') + "}}"},
        {"128 deep, then pairs", std::string(128, '{') + [] {
             std::string s;
             while (s.size() < 3000)
                 s += "}}{{a}{";
             return s + std::string(200, '}');
         }()},
    };
    for (const auto &c : kCases) {
        const Text t = Text::raw(c.text);
        const int shown = static_cast<int>(std::min(c.text.size(), w));
        for (int start : {1, 2, 3, 129, 130, shown / 2, shown - 1, shown, shown + 1}) {
            SCOPED_TRACE(::testing::Message() << c.name << " start " << start);
            ASSERT_EQ(FindMatchingBrace(t.data(), static_cast<int16_t>(start)),
                      tagweft::test::brace_reference(c.text.substr(0, static_cast<std::size_t>(shown)), start));
        }
    }
}

// A text longer than 32,766 bytes ends, for both scans, after that many.
TEST(RichText, LongTextsEndAtTheWindow)
{
    std::string big(40000, 'a');
    big[0] = '{';
    big[kWindow] = '}';
    const Text t = Text::raw(big);
    EXPECT_EQ(FindMatchingBrace(t.data(), 1), -1);
    EXPECT_EQ(FindMatchingBrace(t.data(), 2), -2);
    EXPECT_EQ(FindMatchingBrace(t.data(), INT16_MAX), -2);

    int16_t offset = 0;
    EXPECT_EQ(GetParseStatus(t.data(), 2, &offset), -1);
    EXPECT_EQ(offset, static_cast<int16_t>(kWindow - 1));
    offset = 0;
    EXPECT_EQ(GetParseStatus(t.data(), INT16_MAX, &offset), -1);
    EXPECT_EQ(offset, 0);

    big[kWindow - 1] = '}';
    const Text inside = Text::raw(big);
    EXPECT_EQ(FindMatchingBrace(inside.data(), 2), static_cast<int16_t>(kWindow));
    offset = 0;
    EXPECT_EQ(GetParseStatus(inside.data(), 2, &offset), 3);
    EXPECT_EQ(offset, static_cast<int16_t>(kWindow - 2));
}

} // namespace
