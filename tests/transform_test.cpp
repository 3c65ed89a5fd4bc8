// SPDX-License-Identifier: MIT
// ConvertMarkers, RemoveMarkers, ReplaceSpaces and IsWordDelimiter: the
// in-place rewriting of marked text and the word-delimiter test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "support/cases.hpp"
#include "support/generated.hpp"
#include "support/reference.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::kWindow;
using tagweft::test::is_letter_or_digit;
using tagweft::test::is_marker;
using tagweft::test::is_punctuation;
using tagweft::test::Text;

namespace {

// The text's bytes as they now stand, and a check that its terminator is
// still where it was.
std::string after(const Text &t)
{
    EXPECT_EQ(t.data()[t.size()], 0) << "terminator moved";
    return t.bytes();
}

// Random texts over markers, their neighbours and plain bytes.
std::vector<std::string> random_texts(int count, int max_length, unsigned seed)
{
    return tagweft::test::generated_texts("ab @_\1\2\3\4\5\6\7\10\33\34\35\36\37\310", count, max_length, seed);
}

// ------------------------------------------------------------------------
// ConvertMarkers

struct ConvertCase {
    const char *text;
    int16_t which, start_marker, end_marker;
    const char *expected; // the text afterwards
    int16_t result;
};

const ConvertCase kConvertCases[] = {
    // The chosen occurrence and the first end byte after it.
    {"a[1]b[31]c[1]d[31]e", 2, 1, 31, "a[1]b[31]c@d@e", 0},
    {"a[1]b[31]c[1]d[31]e", 1, 1, 31, "a@b@c[1]d[31]e", 0},
    // No nesting and no barrier: the 31 after a bitmap start still counts.
    {"[1]a[4]b[31]c[31]", 1, 1, 31, "@a[4]b@c[31]", 0},
    {"[3][3]x[28][28]", 1, 3, 28, "@[3]x@[28]", 0},
    // Equal start and end bytes: the next one after the start byte ends it.
    {"[5]x[5]", 1, 5, 5, "@x@", 0},
    {"[5][5][5]", 2, 5, 5, "[5]@@", 0},
    // All or nothing: a start byte without an end byte after it stays.
    {"x[3]y", 1, 3, 28, "x[3]y", -1},
    {"[31]a[1]b", 1, 1, 31, "[31]a[1]b", -1},
    {"[5]x[5]", 2, 5, 5, "[5]x[5]", -1},
    {"a[1]b[31]c[1]d", 2, 1, 31, "a[1]b[31]c[1]d", -1},
    // WhichMarker beyond the count, 0 or negative: nothing is converted.
    {"a[1]b[31]c[1]d[31]e", 3, 1, 31, "a[1]b[31]c[1]d[31]e", -1},
    {"a[1]b[31]", 0, 1, 31, "a[1]b[31]", -1},
    {"a[1]b[31]", -1, 1, 31, "a[1]b[31]", -1},
    {"a[1]b[31]", INT16_MIN, 1, 31, "a[1]b[31]", -1},
    {"a[1]b[31]", INT16_MAX, 1, 31, "a[1]b[31]", -1},
    // Only the low 8 bits of each code are compared, negative codes included.
    {"a[1]b[31]", 1, 257, 31, "a@b@", 0},
    {"a[1]b[31]", 1, 1, 287, "a@b@", 0},
    {"a[1]b[31]", 1, -255, -225, "a@b@", 0},
    // A code whose low byte is 0 is the terminator and never found.
    {"a[1]b[31]", 1, 0, 31, "a[1]b[31]", -1},
    {"a[1]b[31]", 1, 256, 31, "a[1]b[31]", -1},
    {"a[1]b[31]", 1, 1, 512, "a[1]b[31]", -1},
    // Any byte values may be given, not only markers.
    {"a(b)c", 1, '(', ')', "a@b@c", 0},
    {"", 1, 1, 31, "", -1},
};

void PrintTo(const ConvertCase &c, std::ostream *os)
{
    *os << Text(c.text) << " which " << c.which << " start " << c.start_marker << " end " << c.end_marker;
}

class Convert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, ConvertsThePairOrNothing)
{
    const ConvertCase &c = GetParam();
    Text t(c.text);
    EXPECT_EQ(ConvertMarkers(t.data(), c.which, c.start_marker, c.end_marker), c.result);
    EXPECT_EQ(Text::encode(after(t)), Text::encode(Text::decode(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Convert, ::testing::ValuesIn(kConvertCases),
                         tagweft::test::CaseName{});

// The two scans, written out byte by byte, with the text restored when the
// pair was not completed.
int16_t convert_reference(std::string &s, int which, int start_marker, int end_marker)
{
    const std::string before = s;
    const auto S = static_cast<unsigned char>(start_marker & 0xFF);
    const auto E = static_cast<unsigned char>(end_marker & 0xFF);
    int count = 0, converted = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == S && ++count == which) {
            s[i] = '@';
            converted = 1;
            break;
        }
    if (converted == 1)
        for (std::size_t j = i + 1; j < s.size(); ++j)
            if (static_cast<unsigned char>(s[j]) == E) {
                s[j] = '@';
                converted = 2;
                break;
            }
    if (converted != 2) {
        s = before;
        return -1;
    }
    return 0;
}

TEST(Convert, AgreesWithTheScansOnGeneratedTexts)
{
    std::mt19937 rng(5);
    static const int codes[] = {1, 3, 4, 5, 7, 28, 29, 31, 30, 257, 287, -225};
    std::uniform_int_distribution<std::size_t> code(0, sizeof codes / sizeof codes[0] - 1);
    std::uniform_int_distribution<int> which(-1, 5);
    for (std::string expected : random_texts(5000, 16, 5)) {
        Text t = Text::raw(expected);
        const int w = which(rng), s = codes[code(rng)], e = codes[code(rng)];
        SCOPED_TRACE(::testing::Message() << t << " which " << w << " start " << s << " end " << e);
        const int16_t result = convert_reference(expected, w, s, e);
        ASSERT_EQ(ConvertMarkers(t.data(), static_cast<int16_t>(w), static_cast<int16_t>(s),
                                 static_cast<int16_t>(e)),
                  result);
        ASSERT_EQ(after(t), expected);
    }
}

// ------------------------------------------------------------------------
// RemoveMarkers

struct RemoveCase {
    const char *text;
    const char *expected;
};

const RemoveCase kRemoveCases[] = {
    {"", ""},
    {"abc", "abc"},
    {"a[30]b", "a[30]b"}, // 30 is no marker
    {"[1]", " "},
    {"[1][3]abc", "abc  "},
    {"[7]x[29]", "x  "},
    {"a[1][1][1]b[28]", "ab    "},
    {"[1][2][3][4][5][6][7][28][29][31]", "          "},
    // Bytes next to the markers stay, spaces of the text among them.
    {" [8][1] [27][31] ", " [8] [27]   "},
};

void PrintTo(const RemoveCase &c, std::ostream *os) { *os << Text(c.text); }

class Remove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(Remove, KeepsTheOtherBytesThenSpaces)
{
    Text t(GetParam().text);
    EXPECT_EQ(RemoveMarkers(t.data()), 0);
    EXPECT_EQ(Text::encode(after(t)), Text::encode(Text::decode(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Remove, ::testing::ValuesIn(kRemoveCases),
                         tagweft::test::CaseName{});

// Deletion by shifting the rest of the text left, one marker at a time.
void remove_reference(std::string &s)
{
    const std::size_t L = s.size();
    std::size_t i = 0;
    while (i < L) {
        if (is_marker(static_cast<unsigned char>(s[i]))) {
            for (std::size_t k = i + 1; k < L; ++k)
                s[k - 1] = s[k];
            s[L - 1] = ' ';
        } else {
            ++i;
        }
    }
}

TEST(Remove, AgreesWithShiftingOnGeneratedTexts)
{
    for (std::string expected : random_texts(3000, 40, 16)) {
        Text t = Text::raw(expected);
        SCOPED_TRACE(::testing::Message() << t);
        remove_reference(expected);
        ASSERT_EQ(RemoveMarkers(t.data()), 0);
        ASSERT_EQ(after(t), expected);
    }
}

// ------------------------------------------------------------------------
// ReplaceSpaces

TEST(Replace, KeepsOnlyLettersAndDigits)
{
    Text hello("Hello, World 2!");
    EXPECT_EQ(ReplaceSpaces(hello.data()), 0);
    EXPECT_EQ(after(hello), "Hello__World_2_");

    Text empty("");
    EXPECT_EQ(ReplaceSpaces(empty.data()), 0);
    EXPECT_EQ(after(empty), "");

    // Every byte value from 1 to 255 once.
    std::string all, expected;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        expected.push_back(is_letter_or_digit(static_cast<unsigned char>(b)) ? static_cast<char>(b) : '_');
    }
    Text every = Text::raw(all);
    EXPECT_EQ(ReplaceSpaces(every.data()), 0);
    EXPECT_EQ(Text::encode(after(every)), Text::encode(expected));
}

// ------------------------------------------------------------------------
// All three rewrites on texts of 200 bytes to several KB, markers and other
// bytes that are no letters or digits sprinkled densely in some and
// sparsely in others among letters, against the byte-by-byte references.

TEST(Rewrites, LongTextsAgreeWithTheReferences)
{
    const auto texts = tagweft::test::sprinkled_texts("abcXYZ09", "\1\2\3\4\5\6\7\34\35\37\36 @_\310", 40, 200,
                                                      6000, 17);
    std::mt19937 rng(18);
    static const int codes[] = {1, 3, 4, 7, 28, 29, 31, 30, 287};
    std::uniform_int_distribution<std::size_t> code(0, std::size(codes) - 1);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE("long text " + std::to_string(k) + " of " + std::to_string(texts[k].size()) + " bytes");
        std::string expected = texts[k];
        Text removed = Text::raw(expected);
        remove_reference(expected);
        ASSERT_EQ(RemoveMarkers(removed.data()), 0);
        ASSERT_EQ(after(removed), expected);

        expected = texts[k];
        Text replaced = Text::raw(expected);
        for (char &c : expected)
            if (!is_letter_or_digit(static_cast<unsigned char>(c)))
                c = '_';
        ASSERT_EQ(ReplaceSpaces(replaced.data()), 0);
        ASSERT_EQ(after(replaced), expected);

        // The first, a middle, the last and one past the last occurrence.
        const int start_marker = codes[code(rng)], end_marker = codes[code(rng)];
        const auto occurrences = static_cast<int>(
            std::count(texts[k].begin(), texts[k].end(), static_cast<char>(start_marker & 0xFF)));
        for (int which : {1, occurrences / 2, occurrences, occurrences + 1}) {
            SCOPED_TRACE(::testing::Message() << "which " << which << " start " << start_marker << " end "
                                              << end_marker);
            expected = texts[k];
            Text converted = Text::raw(expected);
            const int16_t result = convert_reference(expected, which, start_marker, end_marker);
            ASSERT_EQ(ConvertMarkers(converted.data(), static_cast<int16_t>(which),
                                     static_cast<int16_t>(start_marker), static_cast<int16_t>(end_marker)),
                      result);
            ASSERT_EQ(after(converted), expected);
        }
    }
}

// Markers laid out over letters at every place of the first registers: one
// marker, two at a distance, runs, every other byte. The vector forms meet
// them at every lane, at the ends of registers and across two, and, after
// a prefix of markers, once many bytes have been removed already.
struct Layout {
    const char *name;
    int count; // markers, each `gap` bytes after the one before
    int gap;
};

const Layout kLayouts[] = {
    {"one marker", 1, 1},      {"two in a row", 2, 1},    {"two 15 apart", 2, 15},
    {"two 31 apart", 2, 31},   {"two 32 apart", 2, 32},   {"two 33 apart", 2, 33},
    {"three 5 apart", 3, 5},   {"a run of 16", 16, 1},    {"a run of 31", 31, 1},
    {"a run of 32", 32, 1},    {"a run of 33", 33, 1},    {"a run of 65", 65, 1},
    {"every other byte", 40, 2},
};

std::string laid_out(const Layout &layout, int length, int at, int prefix)
{
    static const char markers[] = {1, 31, 3, 28, 7, 29, 2, 4, 5, 6};
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>(i % 7 == 3 ? ' ' : 'a' + i % 26);
    int k = 0;
    for (int i = 0; i < prefix; ++i)
        s[static_cast<std::size_t>(i)] = markers[k++ % std::size(markers)];
    for (int m = 0, i = prefix + at; m < layout.count && i < length; ++m, i += layout.gap)
        s[static_cast<std::size_t>(i)] = markers[k++ % std::size(markers)];
    return s;
}

TEST(Rewrites, MarkersAtEveryPlaceOfTheRegisters)
{
    for (const Layout &layout : kLayouts)
        for (const int length : {100, 130, 200, 300})
            for (const int prefix : {0, 40})
                for (int at = 0; prefix + at < length; ++at) {
                    std::string expected = laid_out(layout, length, at, prefix);
                    Text t = Text::raw(expected);
                    SCOPED_TRACE(::testing::Message() << layout.name << " at " << at << " after " << prefix
                                                      << " markers, length " << length);
                    remove_reference(expected);
                    ASSERT_EQ(RemoveMarkers(t.data()), 0);
                    ASSERT_EQ(Text::encode(after(t)), Text::encode(expected));
                }
}

TEST(Rewrites, ReplacedBytesAtEveryPlaceOfTheRegisters)
{
    // The first and last bytes of each class's ranges and their neighbours,
    // the replacement itself, and bytes above 127.
    const std::string bytes(" /:@AZ[`az{ÿ_", 17);
    for (const int length : {31, 32, 33, 63, 64, 65, 100, 129})
        for (const char b : bytes)
            for (int at = 0; at < length; ++at) {
                std::string text;
                for (int i = 0; i < length; ++i)
                    text += static_cast<char>(i % 3 == 0 ? '0' + i % 10 : (i % 3 == 1 ? 'a' : 'A') + i % 26);
                text[static_cast<std::size_t>(at)] = b;
                std::string expected = text;
                for (char &c : expected)
                    if (!is_letter_or_digit(static_cast<unsigned char>(c)))
                        c = '_';
                Text t = Text::raw(text);
                SCOPED_TRACE(::testing::Message() << "byte " << static_cast<int>(static_cast<unsigned char>(b))
                                                  << " at " << at << ", length " << length);
                ASSERT_EQ(ReplaceSpaces(t.data()), 0);
                ASSERT_EQ(after(t), expected);
            }
}

// ConvertMarkers counts the text a stretch at a time and searches only the
// stretch that holds the start byte sought: start bytes on either side of
// the stretches' and the windows' ends, in texts of one window and of two.
TEST(Convert, StartBytesAtTheEndsOfStretches)
{
    for (const int length : {9000, 40000})
        for (const int place : {0, 4094, 4095, 4096, 4097, 8191, 8192, 8193, 32765, 32766, 32767, 36863, 36864})
            for (const int which : {1, 2, 3})
                if (place + 2 < length) {
                    // Start bytes at 100, at `place` and right after it, end bytes after those.
                    std::string expected(static_cast<std::size_t>(length), 'x');
                    for (const int at : {100, place, place + 1})
                        expected[static_cast<std::size_t>(at)] = '';
                    expected[static_cast<std::size_t>(length - 1)] = '';
                    Text t = Text::raw(expected);
                    SCOPED_TRACE(::testing::Message() << "start bytes at 100, " << place << ", " << place + 1
                                                      << ", which " << which << ", length " << length);
                    const int16_t result = convert_reference(expected, which, 3, 28);
                    ASSERT_EQ(ConvertMarkers(t.data(), static_cast<int16_t>(which), 3, 28), result);
                    ASSERT_EQ(after(t), expected);
                }
}

// ------------------------------------------------------------------------
// IsWordDelimiter

TEST(WordDelimiter, PunctuationAndTheSpaceOnly)
{
    // Every first byte, followed by a letter that must not matter.
    for (int b = 0; b < 256; ++b) {
        const bool punctuation = is_punctuation(b);
        const Text t = Text::raw(b == 0 ? std::string() : std::string{static_cast<char>(b), 'x'});
        EXPECT_EQ(IsWordDelimiter(t.data()), (punctuation || b == ' ') ? 1 : 0) << "byte " << b;
    }
    // Only the first byte is examined.
    EXPECT_EQ(IsWordDelimiter(Text("x-").data()), 0);
    EXPECT_EQ(IsWordDelimiter(Text("-x").data()), 1);
}

// ------------------------------------------------------------------------
// Texts the host is not expected to pass.

TEST(TransformLimits, NullIsAnEmptyText)
{
    EXPECT_EQ(ConvertMarkers(nullptr, 1, 1, 31), -1);
    EXPECT_EQ(RemoveMarkers(nullptr), 0);
    EXPECT_EQ(ReplaceSpaces(nullptr), 0);
    EXPECT_EQ(IsWordDelimiter(nullptr), 0);
}

// A text longer than 32,766 bytes is rewritten whole: the markers beyond the
// first 32,766 bytes go too, and an end byte beyond them completes a pair.
TEST(TransformLimits, LongTextsAreRewrittenWhole)
{
    constexpr std::size_t kSize = 40000;

    std::string big(kSize, 'x');
    big[0] = 1;
    big[kWindow - 1] = 31;
    big[kWindow] = 7;
    big[kSize - 1] = 29;
    Text removed = Text::raw(big);
    EXPECT_EQ(RemoveMarkers(removed.data()), 0);
    EXPECT_EQ(after(removed), std::string(kSize - 4, 'x') + "    ");

    Text replaced = Text::raw(std::string(kSize, ' '));
    EXPECT_EQ(ReplaceSpaces(replaced.data()), 0);
    EXPECT_EQ(after(replaced), std::string(kSize, '_'));

    std::string pair(kSize, 'x');
    pair[10] = 3;
    pair[kWindow] = 28;
    Text converted = Text::raw(pair);
    EXPECT_EQ(ConvertMarkers(converted.data(), 1, 3, 28), 0);
    pair[10] = '@';
    pair[kWindow] = '@';
    EXPECT_EQ(after(converted), pair);
}

} // namespace
