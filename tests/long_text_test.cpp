// SPDX-License-Identifier: MIT
// The three rewriting functions on texts longer than the 32,766 bytes that a
// position can name. They take the whole text, whatever its length, and the
// bytes they leave must be exactly those of their byte-by-byte algorithms run
// on the whole text. The library works on such a text in windows of 32,766
// bytes, so the texts here put markers on both sides of each window edge and
// pairs that straddle one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/reference.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::is_letter_or_digit;
using tagweft::test::is_marker;
using tagweft::test::kWindow;
using tagweft::test::Text;

namespace {

// The first two edges of the windows the rewriting functions work in.
constexpr std::size_t kEdges[] = {kWindow, 2 * kWindow};

// ---------------------------------------------------------------------------
// The algorithms, byte by byte over the whole text, with size_t indices.

// Each marker is deleted by moving the rest of the text one place to the
// left and storing a space at its last byte; the same index is examined
// again.
void remove_reference(std::string &s)
{
    const std::size_t L = s.size();
    std::size_t i = 0;
    while (i < L) {
        if (is_marker(static_cast<unsigned char>(s[i]))) {
            std::memmove(&s[i], &s[i + 1], L - 1 - i);
            s[L - 1] = ' ';
        } else {
            ++i;
        }
    }
}

void replace_reference(std::string &s)
{
    for (char &c : s)
        if (!is_letter_or_digit(static_cast<unsigned char>(c)))
            c = '_';
}

// The two scans; the text is left as it was when the pair is not completed.
int16_t convert_reference(std::string &s, int which, int start_marker, int end_marker)
{
    const auto S = static_cast<unsigned char>(start_marker & 0xFF);
    const auto E = static_cast<unsigned char>(end_marker & 0xFF);
    int count = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == S && ++count == which)
            break;
    if (i == s.size())
        return -1;
    for (std::size_t j = i + 1; j < s.size(); ++j)
        if (static_cast<unsigned char>(s[j]) == E) {
            s[i] = '@';
            s[j] = '@';
            return 0;
        }
    return -1;
}

// ---------------------------------------------------------------------------
// Texts

struct LongText {
    std::string name;
    std::string bytes;
};

void PrintTo(const LongText &t, std::ostream *os) { *os << t.name; }

// Bytes drawn from `alphabet` with a fixed seed.
std::string drawn(std::size_t length, const std::string &alphabet, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length, ' ');
    for (char &c : s)
        c = alphabet[pick(rng)];
    return s;
}

// Markers on the last byte before each window edge, on the first after it,
// and at the very ends of the text.
void mark_edges(std::string &s)
{
    for (std::size_t edge : kEdges)
        for (std::size_t at : {edge - 2, edge - 1, edge, edge + 1})
            if (at < s.size())
                s[at] = at % 2 == 0 ? '\1' : '\37';
    s.front() = '\2';
    s.back() = '\37';
}

const std::vector<LongText> &long_texts()
{
    static const std::vector<LongText> all = [] {
        const std::string plain = Text::decode("abcXYZ019 .,;:_@'\t\r\n[30][127][128][200][255]");
        const std::string markers = Text::decode("[1][2][3][4][5][6][7][28][29][31]");
        std::vector<LongText> v;
        for (std::size_t length : {kWindow + 1, std::size_t{40000}, 2 * kWindow, 2 * kWindow + 1, std::size_t{70000}}) {
            const std::string n = std::to_string(length) + " bytes, ";
            std::string sparse = drawn(length, plain, static_cast<unsigned>(length));
            for (std::size_t i = 50; i < length; i += 997)
                sparse[i] = markers[i % markers.size()];
            mark_edges(sparse);
            v.push_back({n + "sparse markers", sparse});
            std::string dense = drawn(length, plain + markers + markers, static_cast<unsigned>(length) + 1);
            mark_edges(dense);
            v.push_back({n + "dense markers", dense});
            v.push_back({n + "no markers", drawn(length, plain, static_cast<unsigned>(length) + 2)});
            v.push_back({n + "letters", std::string(length, 'w')});
        }
        // The longest text a position can name, and one byte more.
        std::string at_limit = drawn(kWindow, plain + markers, 3);
        mark_edges(at_limit);
        v.push_back({"32766 bytes, at the limit", at_limit});
        v.push_back({"32767 bytes, one past the limit", at_limit + '\1'});
        return v;
    }();
    return all;
}

class LongTexts : public ::testing::TestWithParam<LongText> {};

struct Rewrite {
    const char *name;
    int16_t(TAGWEFT_CALL *function)(unsigned char *);
    void (*reference)(std::string &);
};

const Rewrite kRewrites[] = {
    {"RemoveMarkers", RemoveMarkers, remove_reference},
    {"ReplaceSpaces", ReplaceSpaces, replace_reference},
};

TEST_P(LongTexts, RewritesAsTheAlgorithmsOnTheWholeText)
{
    for (const Rewrite &r : kRewrites) {
        SCOPED_TRACE(r.name);
        std::string expected = GetParam().bytes;
        r.reference(expected);
        Text t = Text::raw(GetParam().bytes);
        EXPECT_EQ(r.function(t.data()), 0);
        EXPECT_EQ(t.data()[t.size()], 0) << "terminator moved";
        EXPECT_TRUE(t.bytes() == expected);
    }
}

// Each pair is tried with the occurrences of its start byte on both sides of
// each window edge, the last one, one past the last, and the largest 16-bit
// count.
TEST_P(LongTexts, ConvertMarkersFindsThePairAnywhere)
{
    const std::string &bytes = GetParam().bytes;
    const std::pair<int16_t, int16_t> pairs[] = {{1, 31}, {2, 31}, {3, 28}, {7, 29}, {31, 31}, {'w', 'w'}, {257, 287}};
    for (const auto &[start_marker, end_marker] : pairs) {
        const char S = static_cast<char>(start_marker & 0xFF);
        const auto before = [&](std::size_t end) {
            return static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(end), S));
        };
        std::vector<int> whiches = {1, INT16_MAX, before(bytes.size()), before(bytes.size()) + 1};
        for (std::size_t edge : kEdges)
            if (edge < bytes.size())
                whiches.insert(whiches.end(), {before(edge), before(edge) + 1});
        std::erase_if(whiches, [](int w) { return w > INT16_MAX; });
        for (int which : whiches) {
            SCOPED_TRACE(::testing::Message() << "which " << which << " start " << start_marker << " end "
                                              << end_marker);
            std::string expected = bytes;
            const int16_t result = convert_reference(expected, which, start_marker, end_marker);
            Text t = Text::raw(bytes);
            ASSERT_EQ(ConvertMarkers(t.data(), static_cast<int16_t>(which), start_marker, end_marker), result);
            ASSERT_TRUE(t.bytes() == expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Whole, LongTexts, ::testing::ValuesIn(long_texts()),
                         [](const ::testing::TestParamInfo<LongText> &info) {
                             std::string name;
                             for (char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name.push_back(c);
                             return name;
                         });

// A repeated sentence cut at 40,000 bytes: every marker goes, the words close
// up in their order, and only the spaces freed at the end follow them.
TEST(LongText, RemoveMarkersLeavesNoMarkerAndNoGap)
{
    std::string bytes;
    while (bytes.size() < 40000)
        bytes += "See \1Intro\37 now. ";
    bytes.resize(40000);
    std::string kept;
    for (char c : bytes)
        if (c != '\1' && c != '\37')
            kept.push_back(c);

    Text t = Text::raw(bytes);
    ASSERT_EQ(RemoveMarkers(t.data()), 0);
    EXPECT_TRUE(t.bytes() == kept + std::string(bytes.size() - kept.size(), ' '));
}

// The 32,767th start byte lies far beyond the first window, and its end byte
// in the window after that.
TEST(LongText, ConvertMarkersReachesTheLastCountableStart)
{
    std::string bytes;
    for (int i = 0; i < 33000; ++i)
        bytes += "\3x";
    bytes += "\34";
    Text t = Text::raw(bytes);
    ASSERT_EQ(ConvertMarkers(t.data(), INT16_MAX, 3, 28), 0);
    const std::size_t start = 2 * (INT16_MAX - 1);
    EXPECT_EQ(t.data()[start], '@');
    EXPECT_EQ(t.data()[bytes.size() - 1], '@');
    EXPECT_EQ(std::count(t.chars(), t.chars() + t.size(), '@'), 2);

    // Without the end byte nothing is written.
    bytes.pop_back();
    Text unfinished = Text::raw(bytes);
    EXPECT_EQ(ConvertMarkers(unfinished.data(), INT16_MAX, 3, 28), -1);
    EXPECT_TRUE(unfinished.bytes() == bytes);
}

} // namespace
