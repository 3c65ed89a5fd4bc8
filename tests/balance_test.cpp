// SPDX-License-Identifier: MIT
// MarkerBalance and WhereUnBalanced: whether the markers of a stretch pair
// up. Both take 0-based indices [start, end).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "support/cases.hpp"
#include "support/generated.hpp"
#include "support/reference.hpp"
#include "support/sweep.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::is_marker;
using tagweft::test::Text;

namespace {

struct Case {
    const char *text;
    int16_t start, end;
    int16_t balance, where;
};

const Case kCases[] = {
    // Empty texts and empty ranges balance.
    {"", 0, 0, 0, -1},
    {"", 0, 5, 0, -1},
    {"[1]", 1, 0, 0, -1},
    {"[30][8][27]", 0, 3, 0, -1},
    // A pair, and the same pair cut by the range: markers outside it are not seen.
    {"[1]ab[31]", 0, 4, 0, -1},
    {"[1]ab[31]", 1, 4, -1, 3},
    {"[1]ab[31]", 0, 2, -1, 0},
    {"[3]ab[28]", 1, 4, -1, 3},
    // The count does not pair codes; the last marker must not be a start.
    {"[31]ab[1]", 0, 4, -1, 0},
    {"[3]ab[31]", 0, 4, 0, 3},
    {"[31][1][3][28]", 0, 4, 0, 0},
    // An end marker with nothing open is reported at its own index.
    {"ab[28]", 0, 3, -1, 2},
    {"[29]", 0, 1, -1, 0},
    {"[7]a[31]", 0, 3, 0, 2},
    // A second start of a code still open reports the earlier one, at the
    // index of its latest opening.
    {"[1]a[1]b[31][31]", 0, 6, 0, 0},
    {"[3]a[28][3]b[3]", 0, 6, -1, 3},
    // 31 closes the latest open link or bitmap start; a closed code reopens.
    {"[1][2][4][5][6][31][31][31][31][31]", 0, 10, 0, -1},
    {"[1][2][4][5][6][31][31][31][31][31][31]", 0, 11, -1, 10},
    {"[1][4][31][4][31][31]", 0, 6, 0, -1},
    {"[6][5][31]", 0, 3, -1, 0},
    // Font changes and indents may cross a link.
    {"[1]a[3]b[31]c[28]", 0, 8, 0, -1},
    {"[7]a[4]b[29]c[31]", 0, 8, 0, -1},
    // Left open at the end: the lowest code, not the earliest.
    {"[7]a[3]b", 0, 4, -1, 2},
    {"[6]x[2]", 0, 3, -1, 2},
    {"[1][2][31][2]", 0, 4, -1, 0},
    // The terminator ends the range.
    {"[1]ab[31]", 0, 100, 0, -1},
    {"[1]ab", 0, 100, -1, 0},
    {"[1]ab[31]", 0, INT16_MAX, 0, -1},
    // A negative start is taken as 0; one beyond the terminator leaves
    // nothing; a negative end, likewise.
    {"[1]a[31]", -5, 3, 0, -1},
    {"[31]", INT16_MIN, 1, -1, 0},
    {"[31]", 1, 5, 0, -1},
    {"[31]", 5, 10, 0, -1},
    {"[31]", INT16_MAX, INT16_MAX, 0, -1},
    {"[1]", 0, -1, 0, -1},
    {"[1]", INT16_MIN, INT16_MIN, 0, -1},
};

void PrintTo(const Case &c, std::ostream *os) { *os << Text(c.text) << " " << c.start << ".." << c.end; }

// ---- References, step by step from the documented behaviour ----------------

using tagweft::test::ref_balance;
using tagweft::test::ref_where;

// Short texts of markers and a few other bytes.
std::vector<std::string> generated_texts()
{
    return tagweft::test::generated_texts("\1\2\3\4\5\6\7\34\35\37\36\10a\310", 400, 20, 90210);
}

// Texts in which every construct is closed: links and bitmaps nest
// properly and no code opens while it is open; font changes and indents
// close at any later point, also after the 31 of a link they began in.
void nested_text(std::mt19937 &rng, int depth, std::array<bool, 8> &open, std::string &out)
{
    std::uniform_int_distribution<int> step(0, 9), action(0, 8);
    while (step(rng) < 7) {
        const int a = action(rng);
        if (a >= 7) {
            const int code = a == 7 ? 3 : 7;
            out += open[code] ? static_cast<char>(code == 3 ? 28 : 29) : 'a';
            open[code] = false;
            continue;
        }
        const int code = a + 1;
        const bool link_or_bitmap = code != 3 && code != 7;
        if (open[code] || (link_or_bitmap && depth > 4)) {
            out += 'a';
            continue;
        }
        open[code] = true;
        out += static_cast<char>(code);
        if (link_or_bitmap) {
            nested_text(rng, depth + 1, open, out);
            out += static_cast<char>(31);
            open[code] = false;
        }
    }
}

std::string nested_text(std::mt19937 &rng)
{
    std::array<bool, 8> open{};
    std::string out;
    nested_text(rng, 0, open, out);
    if (open[3])
        out += static_cast<char>(28);
    if (open[7])
        out += static_cast<char>(29);
    return out;
}

// Texts of 200 bytes to several KB: markers sprinkled densely or sparsely,
// and properly nested texts with long runs of letters between their
// constructs, whole and with one marker taken out.
std::vector<std::string> long_texts()
{
    auto texts = tagweft::test::sprinkled_texts("ab \310", "\1\2\3\4\5\6\7\34\35\37\36", 40, 200, 6000, 1618);
    std::mt19937 rng(1619);
    for (int n = 0; n < 20; ++n) {
        std::string s;
        while (s.size() < 3000) {
            s += nested_text(rng);
            s.append(rng() % 600, 'x');
        }
        texts.push_back(s);
        std::vector<std::size_t> markers;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (is_marker(static_cast<unsigned char>(s[i])))
                markers.push_back(i);
        if (!markers.empty())
            texts.push_back(s.erase(markers[rng() % markers.size()], 1));
    }
    return texts;
}

} // namespace

class Balance : public ::testing::TestWithParam<Case> {};

TEST_P(Balance, CountsAndPairs)
{
    const Case &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(MarkerBalance(t.data(), c.start, c.end), c.balance);
    EXPECT_EQ(WhereUnBalanced(t.data(), c.start, c.end), c.where);
}

INSTANTIATE_TEST_SUITE_P(Cases, Balance, ::testing::ValuesIn(kCases),
                         tagweft::test::CaseName{});

TEST(BalanceProperties, AgreeWithTheStepByStepReference)
{
    for (const std::string &s : generated_texts()) {
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const int length = static_cast<int>(s.size());
        std::vector<int16_t> bounds{INT16_MIN, INT16_MAX};
        for (int i = -2; i <= length + 2; ++i)
            bounds.push_back(static_cast<int16_t>(i));
        for (int16_t start : bounds)
            for (int16_t end : bounds) {
                SCOPED_TRACE("range " + std::to_string(start) + ".." + std::to_string(end));
                ASSERT_EQ(MarkerBalance(t.data(), start, end), ref_balance(s, start, end));
                ASSERT_EQ(WhereUnBalanced(t.data(), start, end), ref_where(s, start, end));
            }
    }
}

// What WhereUnBalanced reports is a marker inside the range, and a range it
// finds paired also passes the count.
TEST(BalanceProperties, ReportsAMarkerInsideTheRange)
{
    for (const std::string &s : generated_texts()) {
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const int length = static_cast<int>(s.size());
        for (int16_t start = 0; start <= length; ++start)
            for (int16_t end = start; end <= length + 1; ++end) {
                const int16_t where = WhereUnBalanced(t.data(), start, end);
                if (where == -1) {
                    EXPECT_EQ(MarkerBalance(t.data(), start, end), 0) << start << ".." << end;
                    continue;
                }
                ASSERT_GE(where, start);
                ASSERT_LT(where, std::min(static_cast<int>(end), length));
                ASSERT_TRUE(is_marker(static_cast<unsigned char>(s[where]))) << "index " << where;
            }
    }
}

// Properly nested texts balance; without any one of their markers they do
// not, and the marker reported is one that is still there.
TEST(BalanceProperties, NestedTextsBalanceAndAnyMarkerRemovedBreaksThem)
{
    std::mt19937 rng(4242);
    for (int n = 0; n < 200; ++n) {
        const std::string s = nested_text(rng);
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const int16_t length = t.length();
        ASSERT_EQ(MarkerBalance(t.data(), 0, length), 0);
        ASSERT_EQ(WhereUnBalanced(t.data(), 0, length), -1);
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (!is_marker(static_cast<unsigned char>(s[i])))
                continue;
            std::string cut = s;
            cut.erase(i, 1);
            const Text u = Text::raw(cut);
            SCOPED_TRACE(::testing::PrintToString(u));
            EXPECT_EQ(MarkerBalance(u.data(), 0, u.length()), -1);
            const int16_t where = WhereUnBalanced(u.data(), 0, u.length());
            ASSERT_GE(where, 0);
            ASSERT_TRUE(is_marker(static_cast<unsigned char>(cut[static_cast<std::size_t>(where)])));
        }
    }
}

TEST(BalanceProperties, LongTextsAgreeWithTheStepByStepReference)
{
    tagweft::test::sweep_long_texts(long_texts(), 8, [](const std::string &s, const std::vector<int16_t> &bounds) {
        const Text t = Text::raw(s);
        for (int16_t start : bounds)
            for (int16_t end : bounds) {
                SCOPED_TRACE("range " + std::to_string(start) + ".." + std::to_string(end));
                ASSERT_EQ(MarkerBalance(t.data(), start, end), ref_balance(s, start, end));
                ASSERT_EQ(WhereUnBalanced(t.data(), start, end), ref_where(s, start, end));
            }
    });
}

// A long text is seen through its first 32,766 bytes: a closing marker
// beyond them is not seen.
TEST(BalanceProperties, LongTextsAreSeenThroughTheWindow)
{
    std::string big(40000, 'x');
    big[100] = 1;
    big[32766] = 31;
    const Text t = Text::raw(big);
    EXPECT_EQ(MarkerBalance(t.data(), 0, INT16_MAX), -1);
    EXPECT_EQ(WhereUnBalanced(t.data(), 0, INT16_MAX), 100);
    EXPECT_EQ(WhereUnBalanced(t.data(), 101, INT16_MAX), -1);
}

namespace {

// Texts whose link and bitmap starts nest up to five deep, each stack level
// rising and falling many times over, with markers spread over every offset
// of a register: a step of the stack's depth at a time, mostly back and
// forth between two neighbouring depths, as texts of nested links go. Every
// text has copies with one fault planted, at every depth: a start of a code
// already open (the fault the held starts are watched for), a 31 too many,
// or a close of a font change that is not open.
std::vector<std::string> deep_link_texts()
{
    std::mt19937 rng(5150);
    const std::string codes = "\1\2\4\5\6";
    std::vector<std::string> out;
    for (int n = 0; n < 60; ++n) {
        std::string s, stack;
        const int length = 200 + static_cast<int>(rng() % 1800);
        const int floor = static_cast<int>(rng() % 5); // the depth it mostly stays above
        while (static_cast<int>(s.size()) < length) {
            s.append(rng() % 4 == 0 ? rng() % 40 : rng() % 3, "xy "[rng() % 3]);
            const int depth = static_cast<int>(stack.size());
            const bool rise = depth <= floor ? depth < 5 : depth < 5 && rng() % 2 == 0;
            if (rise) {
                std::string free;
                for (char c : codes)
                    if (stack.find(c) == std::string::npos)
                        free += c;
                stack += free[rng() % free.size()];
                s += stack.back();
            } else {
                stack.pop_back();
                s += '\37';
            }
            if (rng() % 16 == 0)
                s += rng() % 2 == 0 ? "\3f\34" : "\7g\35";
        }
        s.append(stack.size(), '\37');
        out.push_back(s);
        // The same text with a fault planted at a random place, once for
        // each kind.
        for (const char fault : {'\1', '\2', '\4', '\5', '\6', '\37', '\34'}) {
            std::string faulty = s;
            faulty.insert(rng() % (faulty.size() + 1), 1, fault);
            out.push_back(faulty);
        }
    }
    // The stack two deep, the top closed and a new start opened again and
    // again; a start of each code at each place of the repeat.
    for (const std::string &head : {std::string("\1"), std::string("\1\2"), std::string("\1\2\4\5")})
        for (int at = 0; at < 70; ++at) {
            std::string s = head;
            while (s.size() < 300)
                s += "\6\37";
            s.insert(head.size() + 60 + static_cast<std::size_t>(at), 1, head[static_cast<std::size_t>(at) % head.size()]);
            out.push_back(s);
        }
    return out;
}

} // namespace

// Texts in which starts nest deeper than one, with and without faults at
// every depth, give the step-by-step reference's answers from several
// starts.
TEST(BalanceProperties, DeepLinkStacksAgreeWithTheStepByStepReference)
{
    for (const std::string &s : deep_link_texts()) {
        const Text t = Text::raw(s);
        SCOPED_TRACE(::testing::PrintToString(t));
        const auto length = static_cast<int16_t>(s.size());
        for (const int16_t start : {0, 1, 2, 33, 64, 100})
            for (const int16_t end : {length, static_cast<int16_t>(length - 1), static_cast<int16_t>(length / 2)}) {
                SCOPED_TRACE("range " + std::to_string(start) + ".." + std::to_string(end));
                ASSERT_EQ(WhereUnBalanced(t.data(), start, end), ref_where(s, start, end));
            }
    }
}

// Sparse markers, one or two a block, with the second of a pair (or a
// fault) at every offset from the first, across register and block edges;
// after no start, and after starts nested two and three deep (so that a
// start of a code below the top is a fault).
TEST(BalanceProperties, SparseMarkersAtEveryOffsetAgreeWithTheStepByStepReference)
{
    const char *const pairs[][2] = {{"\3", "\34"}, {"\7", "\35"}, {"\1", "\37"}, {"\3", "\3"},
                                    {"\1", "\1"},  {"\34", "\3"}, {"\37", "\1"}, {"\2", "\35"},
                                    {"\1\2", "\37"}, {"\37", "\2"}, {"\37", "\4"}, {"\37", "\37"}};
    for (const std::string head : {"", "\1\2", "\1\2\4"})
        for (const auto &pair : pairs)
            for (int first : {0, 31, 63, 64, 95})
                for (int gap = 1; gap < 140; ++gap) {
                    std::string s(400, 'x');
                    s.replace(0, head.size(), head);
                    s.replace(static_cast<std::size_t>(100 + first), 1, pair[0]);
                    s.replace(static_cast<std::size_t>(100 + first + gap), 1, pair[1]);
                    const Text t = Text::raw(s);
                    SCOPED_TRACE(::testing::PrintToString(t));
                    for (const int16_t start : {0, 100, 101})
                        ASSERT_EQ(WhereUnBalanced(t.data(), start, 400), ref_where(s, start, 400));
                }
}

// Counts far beyond what a byte holds: long runs of markers, balanced or off
// by one, with the last marker a start or an end.
TEST(BalanceProperties, LongRunsOfMarkersAreCounted)
{
    struct Run {
        const char *unit, *tail;
        int16_t balance;
    };
    const Run runs[] = {
        {"\1\37", "", 0},   {"\3\34", "\7", -1}, {"\7\35", "\35", -1},
        {"\6x\37", "\1", -1}, {"\2\34\35\37\5\4", "", -1}, {"\1\2\37\37", "ab", 0},
    };
    for (const Run &r : runs) {
        std::string s;
        while (s.size() < 30000)
            s += r.unit;
        s += r.tail;
        const Text t = Text::raw(s);
        SCOPED_TRACE(std::string("run of ") + ::testing::PrintToString(Text::raw(r.unit)));
        EXPECT_EQ(MarkerBalance(t.data(), 0, t.length()), r.balance);
        EXPECT_EQ(MarkerBalance(t.data(), 0, t.length()), ref_balance(s, 0, t.length()));
    }
    // 16,000 start markers, then as many end markers (and one fewer).
    for (std::size_t ends : {16000, 15999}) {
        const std::string s = std::string(16000, '\1') + std::string(ends, '\37');
        const Text t = Text::raw(s);
        EXPECT_EQ(MarkerBalance(t.data(), 0, t.length()), ends == 16000 ? 0 : -1) << ends << " end markers";
    }
}
