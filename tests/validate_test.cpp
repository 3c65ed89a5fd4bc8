// SPDX-License-Identifier: MIT
// The selection validators: ValidateJump, ValidatePopUp, ValidateBitMap,
// ValidateFont and ValidateIndent. Each case gives the caller's start and end
// on entry and the result and both integers after the call: 1-based bounds
// on success, the 0-based working values on a refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/cases.hpp"
#include "support/checked_at.hpp"
#include "support/generated.hpp"
#include "support/guarded_buffer.hpp"
#include "support/reference.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::Text;

namespace {

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);

struct Entry {
    const char *name;
    Validator fn;
};

// Every validator under both of its names.
const std::vector<Entry> kLinkEntries = {
    {"ValidateJump", ValidateJump},
    {"VALIDATEJUMP", VALIDATEJUMP},
    {"ValidatePopUp", ValidatePopUp},
    {"VALIDATEPOPUP", VALIDATEPOPUP},
};
const std::vector<Entry> kBitmapEntries = {{"ValidateBitMap", ValidateBitMap}, {"VALIDATEBITMAP", VALIDATEBITMAP}};
const std::vector<Entry> kFontEntries = {{"ValidateFont", ValidateFont}, {"VALIDATEFONT", VALIDATEFONT}};
const std::vector<Entry> kIndentEntries = {{"ValidateIndent", ValidateIndent}, {"VALIDATEINDENT", VALIDATEINDENT}};

struct Outcome {
    int result, start, end;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << "{result " << o.result << ", start " << o.start << ", end " << o.end << "}";
}

Outcome call(Validator fn, const Text &text, const Text &sel, int16_t start, int16_t end)
{
    const int16_t result = fn(text.data(), sel.data(), &start, &end);
    return {result, start, end};
}

struct Case {
    const char *text;
    const char *sel; // SelText
    int16_t start, end;
    Outcome expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << Text(c.text) << " SelText " << Text(c.sel) << " start " << c.start << " end " << c.end;
}

void check(const std::vector<Entry> &entries, const Case &c)
{
    const Text text(c.text), sel(c.sel);
    for (const Entry &e : entries)
        EXPECT_EQ(call(e.fn, text, sel, c.start, c.end), c.expected) << e.name;
}


// ---------------------------------------------------------------------------
// ValidateJump and ValidatePopUp
// ---------------------------------------------------------------------------

const Case kLinkCases[] = {
    // Widening to whole words; bounds of the text.
    {"abcde fghij", "", 8, 8, {0, 6, 12}}, // caret in the second word
    {"abcde fghij", "", 2, 4, {0, 0, 6}},  // the first word: start 0
    {"abcde fghij", "", 8, 10, {0, 6, 12}}, // the last word: end = length + 1
    {"a", "", 1, 1, {0, 0, 2}},             // first and last byte at once
    {"ab cd", "", 5, 5, {0, 3, 6}},         // the text's last byte
    {"abcde fghij", "", 12, 12, {-10, 11, 12}}, // start = length + 1
    {"abcde fghij", "", 12, 3, {-10, 11, 12}},  // ... with an end below it
    {"", "", 1, 1, {-10, 0, 1}},
    // What ends a word at its start: 32, 10, 3, 9, 7 (the end markers and CR
    // do not).
    {"ab[9]cd ef", "", 4, 4, {0, 3, 6}},
    {"ab[3]cd", "", 4, 4, {0, 3, 6}},
    {"ab[7]cd", "", 4, 4, {0, 3, 6}},
    {"ab[28]cd", "", 4, 4, {0, 0, 6}},
    {"ab[13]cd", "", 4, 4, {0, 0, 6}},
    // What ends a word at its end: white space, 28, 29, punctuation (not 31,
    // not 7, not bytes above 127).
    {"ab[28]cd", "", 1, 1, {0, 0, 3}},
    {"ab[29]cd", "", 1, 1, {0, 0, 3}},
    {"ab[31]cd", "", 1, 1, {0, 0, 6}},
    {"ab[7]cd", "", 1, 1, {0, 0, 6}},
    {"ab.cd", "", 1, 1, {0, 0, 3}},
    {"ab_cd", "", 1, 1, {0, 0, 3}},
    {"ab[233]cd", "", 1, 1, {0, 0, 6}},
    // Link start markers in the way, and a closed link.
    {"[1]word", "", 3, 4, {-1, 2, 3}},          // the word-start scan meets the 1
    {"[2]ab cd", "", 6, 7, {-2, 3, 6}},         // the look-back walks over the first word
    {"[1]ab[31] cd", "", 6, 7, {0, 5, 8}},      // the look-back stops at the 31
    {"[1]ab[31]cd", "", 5, 6, {-1, 4, 5}},      // glued to a closed link
    {"a  [1]b", "", 2, 2, {-1, 1, 2}},          // met by the leading-space skip: start - 1 left
    {"[1]  ab", "", 2, 2, {-1, 2, 2}},          // met by the look-back, from the space before ab
    {" [7][1]x", "", 1, 1, {-1, 2, 1}},         // met by the word-start scan: the skip's value left
    {"ab[2]", "", 1, 1, {-2, -1, 1}},           // met by the word-end scan
    // A bitmap reference met at the word's start is taken in from its marker,
    // dot and 31 included; without the marker the dot ends the word.
    {"x [4]pic.bmp[31] y", "", 5, 6, {0, 2, 12}},
    {"x [4]pic.bmp[31] y", "", 3, 3, {0, 2, 12}}, // the caret on the 4 itself
    {"[6]a.b", "", 2, 2, {0, 0, 5}},               // the 4, 5 or 6 at index 0: start 0
    {"x pic.bmp y", "", 4, 5, {0, 2, 6}},
    // Leading spaces: the start moves to the word, the end can stay behind.
    {"ab   cd", "", 3, 3, {0, 5, 4}},
    {"a  [7]b", "", 2, 2, {0, 4, 3}}, // the start moves past the 7
    {"a  [7]", "", 2, 2, {0, 4, 3}},  // ... which is the text's last byte
    {"a   ", "", 2, 2, {0, 2, 3}},    // spaces up to the terminator: the start stays
    // Line ends.
    {"ab[13][10]cd", "", 2, 4, {0, 0, 3}}, // the end scan starts on the LF: end = CR's position
    {"ab[13][10]cd", "", 5, 5, {0, 4, 7}}, // a word after CR LF
    {"ab[13]cd", "", 1, 1, {0, 0, 3}},
    {"ab[10]cd", "", 1, 1, {0, 0, 2}}, // a bare LF: end is the word's last byte
    {"ab[10]cd", "", 4, 4, {0, 3, 6}},
    // The selected text.
    {"ab cd", "c[31]", 4, 5, {-9, 2, 4}},
    {"ab cd", "[1]", 4, 5, {-9, 2, 4}},
    {"ab cd", "[2]", 4, 5, {-9, 2, 4}},
    {"ab cd", "c[10]", 4, 5, {-8, 2, 4}},
    {"ab cd", "c[13]", 4, 5, {-8, 2, 4}},
    {"ab cd", "[13][31]", 4, 5, {-8, 2, 4}}, // the first offending byte decides
    {"ab cd", "[31][13]", 4, 5, {-9, 2, 4}},
    {"ab cd", "[233][3][4][28][29][7]", 4, 5, {0, 3, 6}},
    // Precedence: start-side barrier, selected text, end-side barrier.
    {"[2]ab cd[1]", "[31]", 5, 5, {-2, 3, 5}},
    {"ab cd[1]", "[31]", 4, 4, {-9, 2, 4}},
    {"ab cd[1]", "", 4, 4, {-1, 2, 4}},
    {"ab[1]", "a[10]", 1, 1, {-8, -1, 1}},
    {"ab[1]", "", 1, 1, {-1, -1, 1}},
};

class LinkSelection : public ::testing::TestWithParam<Case> {};
TEST_P(LinkSelection, WidensOrRefuses) { check(kLinkEntries, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, LinkSelection, ::testing::ValuesIn(kLinkCases), tagweft::test::CaseName{});

// ---------------------------------------------------------------------------
// ValidateBitMap
// ---------------------------------------------------------------------------

const Case kBitmapCases[] = {
    {"abcde fghij", "", 8, 8, {0, 6, 12}},
    {"a pic.bmp b", "", 3, 6, {0, 2, 10}}, // a file name is taken whole
    {"abcde fghij", "", 2, 4, {0, 0, 6}},
    {"a", "", 1, 1, {0, 0, 2}},
    {"abc", "", 4, 4, {-10, 3, 4}},
    // Bitmap start markers in the way.
    {"[4]pic[31]", "", 3, 3, {-4, 2, 3}},
    {"[5]ab cd", "", 5, 5, {-5, 3, 5}},     // through the look-back
    {"[4]pic[31]cd", "", 6, 6, {-4, 5, 6}}, // glued to a closed bitmap reference
    {"ab[4]c", "", 1, 1, {-4, -1, 1}},      // met by the word-end scan
    {"a  [6]b", "", 2, 2, {-6, 1, 2}},      // met by the leading-space skip
    // A link start bounds the word like a space; the name runs over the 31.
    {"x [1]pic.bmp[31] y", "", 5, 6, {0, 3, 12}},
    {"x [2]pic y", "", 4, 4, {0, 3, 7}},
    // The word-start scan stops at 3 and passes over 28 and CR.
    {"[3]ab", "", 3, 3, {0, 1, 4}},
    {"x[28]ab", "", 4, 4, {0, 0, 5}},
    {"x[13]ab", "", 4, 4, {0, 0, 5}},
    // The word-end scan passes punctuation, 31, 1, 2, 3 and 7; white space,
    // 28 and 29 stop it.
    {"a.b[31][1][2][3][7]c d", "", 1, 1, {0, 0, 10}},
    {"ab[28]c", "", 1, 1, {0, 0, 3}},
    {"ab[29]c", "", 1, 1, {0, 0, 3}},
    {"ab[9]c", "", 1, 1, {0, 0, 3}},
    // Leading spaces.
    {"a  [7]b", "", 2, 2, {0, 4, 3}},
    {"a  [7]", "", 2, 2, {0, 4, 3}},
    {"ab   cd", "", 3, 3, {0, 5, 4}},
    // Line ends.
    {"ab[13][10]cd", "", 2, 4, {0, 0, 3}},
    {"ab[10]cd", "", 1, 1, {0, 0, 2}},
    // The selected text: 1 and 2 may stand in it.
    {"ab cd", "[1][2]", 4, 4, {0, 3, 6}},
    {"ab cd", "[4]", 4, 4, {-9, 2, 4}},
    {"ab cd", "[5]", 4, 4, {-9, 2, 4}},
    {"ab cd", "[31]", 4, 4, {-9, 2, 4}},
    {"ab cd", "[13]", 4, 4, {-8, 2, 4}},
    {"ab cd", "[10][6]", 4, 4, {-8, 2, 4}},
    {"ab cd", "[6][10]", 4, 4, {-9, 2, 4}},
    // Precedence.
    {"[6]ab cd[4]", "[31]", 5, 5, {-6, 3, 5}},
    {"ab cd[4]", "[31]", 4, 4, {-9, 2, 4}},
    {"ab cd[4]", "", 4, 4, {-4, 2, 4}},
};

class BitmapSelection : public ::testing::TestWithParam<Case> {};
TEST_P(BitmapSelection, WidensOrRefuses) { check(kBitmapEntries, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, BitmapSelection, ::testing::ValuesIn(kBitmapCases), tagweft::test::CaseName{});

// ---------------------------------------------------------------------------
// ValidateFont
// ---------------------------------------------------------------------------

const Case kFontCases[] = {
    {"abcde fghij", "", 8, 8, {0, 6, 12}},
    {"abcde fghij", "", 2, 4, {0, 0, 6}},
    {"abcde fghij", "", 8, 10, {0, 6, 12}},
    {"abc", "", 4, 4, {-10, 3, 4}},
    // Font start markers in the way, and a closed font change.
    {"[3]word", "", 3, 3, {-3, 2, 3}},
    {" [3]ab cd", "", 6, 6, {-3, 4, 6}},            // through the look-back
    {"a [3]big[28] word", "", 9, 12, {0, 8, 13}},   // the look-back stops at the 28
    {"[3]big[28]word", "", 6, 6, {-3, 5, 6}},       // glued to a closed font change
    {"a  [3]b", "", 2, 2, {-3, 1, 2}},              // met by the leading-space skip
    {"ab[3]", "", 1, 1, {-3, -1, 1}},               // met by the word-end scan
    // Link and bitmap markers neither refuse nor end a word.
    {"x[1]link[31]word y", "", 8, 11, {0, 0, 12}},
    {"x[4]a[29]b[13]c", "", 7, 7, {0, 0, 8}},
    {"a[1][2][4][5][6][7][28][31]b c", "", 1, 1, {0, 0, 11}},
    {"wo[28]rd x", "", 1, 1, {0, 0, 6}},
    {"wo[29]rd x", "", 1, 1, {0, 0, 3}},
    {"word.", "", 1, 1, {0, 0, 5}},
    {"a[9]bc", "", 3, 3, {0, 2, 5}},
    // Leading spaces into a 7 leave the start on the 7 itself.
    {"x  [7]", "", 2, 2, {0, 4, 3}},
    {"x  [7]y", "", 2, 2, {0, 4, 3}},
    {"ab   cd", "", 3, 3, {0, 5, 4}},
    // Line ends.
    {"ab[13][10]cd", "", 2, 4, {0, 0, 3}},
    {"ab[13]cd", "", 1, 1, {0, 0, 3}},
    {"ab[10]cd", "", 1, 1, {0, 0, 2}},
    // The selected text: line breaks may stand in it.
    {"ab cd", "c[13][10]", 4, 4, {0, 3, 6}},
    {"ab cd", "[1][4][29][31]", 4, 4, {0, 3, 6}},
    {"ab cd", "[28]", 4, 4, {-9, 2, 4}},
    {"ab cd", "[3]", 4, 4, {-9, 2, 4}},
    // Precedence.
    {"[3]ab", "[28]", 2, 2, {-3, 1, 2}},
    {"[3]ab cd[3]", "[28]", 5, 5, {-3, 3, 5}},
    {"ab cd[3]", "[28]", 4, 4, {-9, 2, 4}},
    {"ab cd[3]", "", 4, 4, {-3, 2, 4}},
};

class FontSelection : public ::testing::TestWithParam<Case> {};
TEST_P(FontSelection, WidensOrRefuses) { check(kFontEntries, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, FontSelection, ::testing::ValuesIn(kFontCases), tagweft::test::CaseName{});

// ---------------------------------------------------------------------------
// ValidateIndent
// ---------------------------------------------------------------------------

const Case kIndentCases[] = {
    // Widening to whole lines.
    {"line one[13][10]line two[13][10]line three", "", 16, 19, {0, 10, 19}},
    {"one two", "", 5, 6, {0, 0, 8}}, // no line breaks: the whole text
    {"ab[13][10]cd", "", 3, 3, {0, 0, 3}}, // caret on the CR: the line ab
    {"ab[13][10]cd", "", 4, 4, {0, 4, 7}}, // caret on the LF: the line cd
    {"ab[10]cd[10]ef", "", 4, 6, {0, 3, 5}}, // bare LFs: end is the d's position
    {"a", "", 1, 1, {0, 0, 2}},
    {"abc", "", 4, 4, {-10, 3, 4}},
    // Markers on earlier lines: the look-back crosses line breaks up to the
    // nearest 29 or 31.
    {"[7]one[13][10]two", "", 7, 10, {-7, 5, 9}},
    {"[7]one[29][13][10]two", "", 8, 11, {0, 7, 11}},
    {"[7]one[31][13][10]two", "", 8, 11, {0, 7, 11}},
    {"[5]bmp[13][10]two", "", 7, 10, {-5, 5, 9}},
    {"[4]bmp[13][10]two", "", 7, 10, {0, 6, 10}},
    {"[7]x  ab", "", 3, 3, {-7, 4, 3}}, // met by the line-start scan: the skip's value left
    // Markers later on the line.
    {"one [5]b[31] two", "", 1, 4, {-5, -1, 3}},
    {"one [4]b[31] two", "", 1, 4, {0, 0, 12}},
    {"one two[7]x", "", 1, 1, {-7, -1, 1}},
    {"one[3]f[28] two", "", 1, 1, {0, 0, 11}},
    {"one[1]f[31] two", "", 1, 1, {0, 0, 11}},
    {"a.[1][2][3][4][28][29][31] b", "", 1, 1, {0, 0, 12}},
    // Leading spaces into a barrier.
    {"  [7]", "", 1, 1, {-7, 0, 1}},
    {"  [5]", "", 1, 1, {-5, 0, 1}},
    // The widened-range check: a 5 or 6 inside the selection, which no scan
    // passes over; E is then the line-end scan's value. A 7 there is not
    // looked for.
    {"one [5]b[31] two", "[5]", 1, 10, {-5, -1, 11}},
    {"x[13][10]a[6]b[13][10]y", "", 4, 6, {-6, 2, 6}},
    {"x[13][10]a[6]b[10]y", "", 4, 6, {-6, 2, 5}},
    {"ab[5]cd", "", 1, 5, {-5, -1, 5}},
    {"ab[7]cd", "", 1, 5, {0, 0, 6}},
    // The selected text: 7 and 29 refused, 5, 6 and line breaks let through.
    {"ab", "[7]", 1, 1, {-9, -1, 1}},
    {"ab", "[29]", 1, 1, {-9, -1, 1}},
    {"ab", "[5][6][13][10]", 1, 1, {0, 0, 3}},
    // Precedence: start side, selected text, end side, widened range.
    {"[6]x[13][10]a[5]b[7]", "[29]", 5, 8, {-6, 3, 7}},
    {"x[13][10]a[5]b[7]", "[29]", 4, 7, {-9, 2, 6}},
    {"x[13][10]a[5]b[7]", "", 4, 7, {-7, 2, 6}},
    {"x[13][10]a[5]b", "", 4, 7, {-5, 2, 6}},
    {"[7]ab", "[29]", 2, 2, {-7, 1, 2}},
};

class IndentSelection : public ::testing::TestWithParam<Case> {};
TEST_P(IndentSelection, WidensOrRefuses) { check(kIndentEntries, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, IndentSelection, ::testing::ValuesIn(kIndentCases), tagweft::test::CaseName{});

// ---------------------------------------------------------------------------
// Inputs outside the accepted ranges
// ---------------------------------------------------------------------------

struct Validators {
    const char *name;
    Validator fn;
    unsigned char barrier;  // a start marker that refuses in every scan
    unsigned char selected; // a byte refused in the selected text
};

const Validators kAll[] = {
    {"ValidateJump", ValidateJump, 1, 31},     {"ValidatePopUp", ValidatePopUp, 2, 31},
    {"ValidateBitMap", ValidateBitMap, 4, 31}, {"ValidateFont", ValidateFont, 3, 28},
    {"ValidateIndent", ValidateIndent, 7, 29},
};

struct OutOfRange {
    int16_t start, end;               // as passed
    int16_t legal_start, legal_end;   // the accepted call it stands for
};

// On "abc def" (length 7): start is brought into 1..8; an end above both the
// start and 8 is taken as 8, any other end is kept.
const OutOfRange kOutOfRange[] = {
    {0, 0, 1, 1},
    {-1, 5, 1, 5},
    {INT16_MIN, INT16_MIN, 1, INT16_MIN},
    {INT16_MIN, INT16_MAX, 1, 8},
    {9, 0, 8, 0},
    {INT16_MAX, INT16_MAX, 8, 8},
    {5, 100, 5, 8},
    {5, INT16_MAX, 5, 8},
    {5, INT16_MIN, 5, INT16_MIN},
    {8, 9, 8, 8},
};

TEST(SelectionOutOfRange, BehavesAsTheNearestAcceptedCall)
{
    const Text text("abc def"), sel("");
    for (const Validators &v : kAll) {
        for (const OutOfRange &c : kOutOfRange) {
            SCOPED_TRACE(std::string(v.name) + " start " + std::to_string(c.start) + " end " + std::to_string(c.end));
            EXPECT_EQ(call(v.fn, text, sel, c.start, c.end), call(v.fn, text, sel, c.legal_start, c.legal_end));
        }
    }
    // Spelt out for one of them: the clamped start 8 names the terminator.
    EXPECT_EQ(call(ValidateJump, text, sel, INT16_MAX, INT16_MAX), (Outcome{-10, 7, 8}));
    EXPECT_EQ(call(ValidateJump, text, sel, INT16_MIN, INT16_MIN), (Outcome{0, 0, 4}));
    EXPECT_EQ(call(ValidateJump, text, sel, 5, INT16_MAX), (Outcome{0, 4, 8}));
}

// A text longer than 32,766 bytes is seen through its first 32,766: the
// barrier just beyond is never met, and no value wraps at the top of the
// 16-bit range.
TEST(SelectionOutOfRange, LongTextIsSeenThroughTheWindow)
{
    for (const Validators &v : kAll) {
        SCOPED_TRACE(v.name);
        std::string big(40000, 'x');
        big[32766] = static_cast<char>(v.barrier);
        const Text text = Text::raw(big), sel("");
        EXPECT_EQ(call(v.fn, text, sel, INT16_MAX, INT16_MAX), (Outcome{-10, 32766, 32767}));
        EXPECT_EQ(call(v.fn, text, sel, 32766, INT16_MAX), (Outcome{0, 0, 32767}));
        EXPECT_EQ(call(v.fn, text, sel, 1, 1), (Outcome{0, 0, 32767}));
        // Within the window the same barrier refuses.
        big[32765] = static_cast<char>(v.barrier);
        const Text near_end = Text::raw(big);
        EXPECT_EQ(call(v.fn, near_end, sel, 1, 1), (Outcome{-v.barrier, -1, 1}));
    }
}

// The selected text is read to its terminator, however long it is.
TEST(SelectionOutOfRange, LongSelectedTextIsReadToItsEnd)
{
    const Text text("ab");
    for (const Validators &v : kAll) {
        for (std::size_t at : {std::size_t{0}, std::size_t{32765}, std::size_t{32766}, std::size_t{39999}}) {
            SCOPED_TRACE(std::string(v.name) + " offending byte at " + std::to_string(at));
            std::string bytes(40000, 'a');
            EXPECT_EQ(call(v.fn, text, Text::raw(bytes), 1, 1), (Outcome{0, 0, 3}));
            bytes[at] = static_cast<char>(v.selected);
            EXPECT_EQ(call(v.fn, text, Text::raw(bytes), 1, 1), (Outcome{-9, -1, 1}));
        }
    }
}

// ---------------------------------------------------------------------------
// One reference for every validator
//
// All five validators run the same phases; what differs is which bytes each
// scan refuses, stops at or passes over. Each validator is described below
// by its scans' byte sets, as its scan descriptions list them, and one
// interpreter runs the phases over any description as step lists, literally:
// one test after another, the first that holds decides. It reads the text
// through checked_at(), which fails the test on any index outside
// [0, length].
// ---------------------------------------------------------------------------

using Bytes = std::bitset<256>;

Bytes bytes(std::initializer_list<int> members)
{
    Bytes out;
    for (int b : members)
        out.set(static_cast<std::size_t>(b));
    return out;
}

Bytes bytes_where(bool (*test)(int))
{
    Bytes out;
    for (int b = 0; b < 256; ++b)
        out.set(static_cast<std::size_t>(b), test(b));
    return out;
}

const Bytes kWhiteSpace = bytes_where(tagweft::test::is_white_space);
const Bytes kPunctuation = bytes_where(tagweft::test::is_punctuation);
const Bytes kBelowSpace = bytes_where([](int b) { return b < 32; });

struct Rules {
    Bytes barriers;    // every scan of the text refuses with minus the byte
    Bytes skip_past;   // the leading-space skip moves the start to the byte after one
    Bytes start_stops; // the word-start scan stops with the start on one
    Bytes bitmap_starts; // ... or on the byte before one, and the word-end scan then passes punctuation
    Bytes look_back_stops; // the barrier look-back ends at one
    Bytes selected_9, selected_8; // the selected-text check refuses one with -9, -8
    Bytes end_stops; // besides the terminator and the line feed, the word-end scan stops on one
    Bytes end_stops_unless_bitmap; // ... or on one of these while no bitmap start was met
    Bytes in_range;  // the widened range, from the start up to the end, must hold none
};

const Rules kLinkRules{
    .barriers = bytes({1, 2}),
    .skip_past = bytes({7}),
    .start_stops = bytes({32, 10, 3, 9, 7}),
    .bitmap_starts = bytes({4, 5, 6}),
    .look_back_stops = kBelowSpace,
    .selected_9 = bytes({1, 2, 31}),
    .selected_8 = bytes({10, 13}),
    .end_stops = kWhiteSpace | bytes({28, 29}),
    .end_stops_unless_bitmap = kPunctuation,
    .in_range = {},
};

const Rules kBitmapRules{
    .barriers = bytes({4, 5, 6}),
    .skip_past = bytes({7}),
    .start_stops = bytes({32, 10, 3, 9, 7, 1, 2}),
    .bitmap_starts = {},
    .look_back_stops = kBelowSpace,
    .selected_9 = bytes({4, 5, 6, 31}),
    .selected_8 = bytes({10, 13}),
    .end_stops = kWhiteSpace | bytes({28, 29}),
    .end_stops_unless_bitmap = {},
    .in_range = {},
};

const Rules kFontRules{
    .barriers = bytes({3}),
    .skip_past = {},
    .start_stops = bytes({32, 10, 9, 7}),
    .bitmap_starts = {},
    .look_back_stops = kBelowSpace,
    .selected_9 = bytes({3, 28}),
    .selected_8 = {},
    .end_stops = bytes({13, 29}) | kPunctuation | kWhiteSpace,
    .end_stops_unless_bitmap = {},
    .in_range = {},
};

// The scans of an indent are line scans: the "word" is the line.
const Rules kIndentRules{
    .barriers = bytes({5, 6, 7}),
    .skip_past = {},
    .start_stops = bytes({10}),
    .bitmap_starts = {},
    .look_back_stops = bytes({29, 31}),
    .selected_9 = bytes({7, 29}),
    .selected_8 = {},
    .end_stops = bytes({13}),
    .end_stops_unless_bitmap = {},
    .in_range = bytes({5, 6}),
};

Outcome reference(const Rules &r, const std::string &text, const std::string &sel, int S, int E)
{
    const auto at = [&text](int i) { return static_cast<std::size_t>(tagweft::test::checked_at(text, i)); };
    bool IsBitmap = false;
    if (E <= S) // normalisation
        E = S + 1;
    S -= 1;
    E -= 1;
    if (at(S) == 0) // terminator test
        return {-10, S, E};
    if (at(S) == 32) { // leading-space skip
        for (int i = S;; ++i) {
            const std::size_t b = at(i);
            if (b == 0)
                break;
            if (r.barriers[b])
                return {-static_cast<int>(b), S, E};
            if (r.skip_past[b]) {
                S = i + 1;
                break;
            }
            if (b != 32) {
                S = i;
                break;
            }
        }
    }
    bool ran_off = true; // HaveStart
    for (int i = S; i >= 0; --i) {
        const std::size_t b = at(i);
        if (r.barriers[b])
            return {-static_cast<int>(b), S, E};
        if (r.start_stops[b]) {
            S = i;
            ran_off = false;
            break;
        }
        if (r.bitmap_starts[b]) {
            IsBitmap = true;
            S = i - 1;
            ran_off = false;
            break;
        }
    }
    if (ran_off) { // NewStart
        S = -1;
    } else {
        for (int i = S; i >= 0; --i) {
            const std::size_t b = at(i);
            if (r.barriers[b])
                return {-static_cast<int>(b), S, E};
            if (r.look_back_stops[b])
                break;
        }
    }
    for (unsigned char c : sel) { // NoBadMarker
        if (r.selected_9[c])
            return {-9, S, E};
        if (r.selected_8[c])
            return {-8, S, E};
    }
    for (int i = E;; ++i) { // the word-end scan
        const std::size_t b = at(i);
        if (b == 0) {
            E = i;
            break;
        }
        if (r.barriers[b])
            return {-static_cast<int>(b), S, E};
        if (b == 10) {
            E = i - 1;
            break;
        }
        if ((!IsBitmap && r.end_stops_unless_bitmap[b]) || r.end_stops[b]) {
            E = i;
            break;
        }
    }
    if (r.in_range.any()) // Done
        for (int i = S == -1 ? 0 : S; i < E; ++i)
            if (r.in_range[at(i)])
                return {-static_cast<int>(at(i)), S, E};
    return {0, S + 1, E + 1};
}

struct Pair {
    const char *name;
    Validator fn;
    const Rules &rules;
};

const Pair kPairs[] = {
    {"ValidateJump", ValidateJump, kLinkRules},       {"ValidatePopUp", ValidatePopUp, kLinkRules},
    {"ValidateBitMap", ValidateBitMap, kBitmapRules}, {"ValidateFont", ValidateFont, kFontRules},
    {"ValidateIndent", ValidateIndent, kIndentRules},
};

// Every validator on one call, against the reference on the accepted call
// it stands for.
void expect_reference(const std::string &text, const std::string &sel, int start, int end, int legal_start,
                      int legal_end)
{
    const Text t = Text::raw(text), s = Text::raw(sel);
    for (const Pair &p : kPairs) {
        const Outcome got = call(p.fn, t, s, static_cast<int16_t>(start), static_cast<int16_t>(end));
        const Outcome want = reference(p.rules, text, sel, legal_start, legal_end);
        ASSERT_EQ(got, want) << p.name << " on " << t << " SelText " << s << " start " << start << " end "
                             << end;
    }
}

// Short texts over letters, spaces, punctuation, tabs, line breaks (in pairs
// and alone), every marker, byte 30 and a byte above 127.
std::string random_bytes(std::mt19937 &rng, int max_length)
{
    static const std::string alphabet = Text::decode("ab.._  [9][13][10][1][2][3][4][5][6][7][28][29][31][30][233]");
    std::string out;
    const int n = std::uniform_int_distribution<int>(0, max_length)(rng);
    for (int k = 0; k < n; ++k) {
        if (rng() % 8 == 0)
            out += "\r\n";
        else
            out.push_back(alphabet[rng() % alphabet.size()]);
    }
    return out;
}

// Texts of 200 bytes to several KB: words of letters (and a byte above 127),
// in half of them with spaces between, and the markers, line breaks, tabs,
// punctuation and spaces that end the scans sprinkled in, densely in some
// and a few times in several KB in others; texts of nested links, and of
// short lines. The long stretches without a byte that ends a scan are what
// the scans cross many bytes at a time.
std::vector<std::string> long_texts()
{
    const std::string rare = Text::decode("[1][2][3][4][5][6][7][28][29][31][30][9][13][10][13][10] ._");
    auto texts = tagweft::test::sprinkled_texts(Text::decode("abcxyz[233]"), rare, 40, 200, 6000, 2718);
    for (std::string &s : tagweft::test::sprinkled_texts(Text::decode("abc xyz  "), rare, 40, 200, 3000, 2719))
        texts.push_back(std::move(s));
    // Nested links, whose markers no scan of ValidateIndent stops at and its
    // folds pass, and lines ended by a carriage return and a line feed.
    for (std::string &s : tagweft::test::sprinkled_texts(Text::decode("[2][31][2][31][1]"), rare, 24, 200, 6000, 2720))
        texts.push_back(std::move(s));
    for (std::string &s : tagweft::test::sprinkled_texts(Text::decode("ab[13][10]cd"), rare, 16, 200, 6000, 2721))
        texts.push_back(std::move(s));
    return texts;
}

// A selection in a text of n bytes: a caret, or a run of up to `reach`
// bytes.
std::pair<int, int> random_selection(std::mt19937 &rng, int n, int reach)
{
    const int start = std::uniform_int_distribution<int>(1, n + 1)(rng);
    const bool empty = start == n + 1 || rng() % 2;
    const int end = empty ? std::uniform_int_distribution<int>(start - 3, start)(rng)
                          : std::uniform_int_distribution<int>(start + 1, std::min(n + 1, start + reach))(rng);
    return {start, end};
}

// Values near the text half of the time, anywhere in the 16-bit range
// else, and the accepted call each pair stands for: start brought into
// 1..n + 1, an end above both the start and n + 1 taken as n + 1.
struct AnyCall {
    int start, end, legal_start, legal_end;
};

AnyCall random_call(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> any16(INT16_MIN, INT16_MAX), near(-2, n + 3);
    const int start = rng() % 2 ? near(rng) : any16(rng);
    const int end = rng() % 2 ? near(rng) : any16(rng);
    const int legal_start = tagweft::test::clamp(start, 1, n + 1);
    return {start, end, legal_start, end > legal_start && end > n + 1 ? n + 1 : end};
}

TEST(SelectionProperty, AcceptedCallsFollowTheStepLists)
{
    std::mt19937 rng(1234567);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_bytes(rng, 12);
        const std::string sel = rng() % 2 ? std::string() : random_bytes(rng, 3);
        const auto [start, end] = random_selection(rng, static_cast<int>(text.size()), 12);
        expect_reference(text, sel, start, end, start, end);
    }
}

TEST(SelectionProperty, OtherCallsFollowTheNearestAcceptedOne)
{
    std::mt19937 rng(7654321);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_bytes(rng, 12);
        const AnyCall c = random_call(rng, static_cast<int>(text.size()));
        expect_reference(text, "", c.start, c.end, c.legal_start, c.legal_end);
    }
}

TEST(SelectionProperty, LongTextsFollowTheStepLists)
{
    std::mt19937 rng(31415);
    for (const std::string &text : long_texts()) {
        const int n = static_cast<int>(text.size());
        for (int round = 0; round < 20; ++round) {
            const std::string sel = rng() % 4 ? std::string() : random_bytes(rng, 3);
            const auto [start, end] = random_selection(rng, n, 300);
            expect_reference(text, sel, start, end, start, end);
            const AnyCall c = random_call(rng, n);
            expect_reference(text, "", c.start, c.end, c.legal_start, c.legal_end);
        }
    }
}

// A selection that starts in a long run of spaces, which the leading-space
// skip crosses and the end scan may then go on from: the run ending the
// text, or before a letter, a line break, a barrier or a marker 7, with the
// end in the run, at its end and beyond; before the run nothing, a marker
// just before it, or a line feed and a marker far before it.
TEST(SelectionProperty, RunsOfSpacesFollowTheStepLists)
{
    const std::string endings[] = {"", "x", "\r\nab", "\x03 a", "\x05", "\x07", "\x1d.", "\x01z"};
    const std::string far_before = "\n\x1f" + std::string(300, 'q');
    for (const int run : {40, 300, 2000})
        for (const std::string &before : {std::string(), std::string("ab\x1f"), far_before})
            for (const std::string &ending : endings) {
                const std::string text = before + std::string(static_cast<std::size_t>(run), ' ') + ending;
                const int first = static_cast<int>(before.size()) + 1, n = static_cast<int>(text.size());
                for (const int start : {first, first + 1, first + run / 2})
                    for (const int end : {start, start + 1, first + run - 1, first + run, n + 1})
                        expect_reference(text, "", start, end, start, end);
            }
}

} // namespace

// Texts that end within one 32-byte aligned register, at every place in it,
// answered from the register's bytes: bytes outside the text (markers,
// spaces and line breaks that would change the answer were they read as
// text) must decide nothing, before the text's first byte or after its
// terminator; and the same texts against guard pages on both sides.
TEST(SelectionProperty, TextsWithinOneRegisterFollowTheStepLists)
{
    constexpr int kRegister = 32;
    const std::string outside = Text::decode("[1][32][10][5][3][7][13][2][31][29]");
    std::mt19937 rng(2024);
    alignas(64) unsigned char block[3 * kRegister];
    const auto check_at = [](const unsigned char *text, const std::string &bytes, const AnyCall &c) {
        const int16_t start = static_cast<int16_t>(c.start), end = static_cast<int16_t>(c.end);
        for (const Pair &p : kPairs) {
            int16_t s = start, e = end;
            const int16_t result = p.fn(text, reinterpret_cast<const unsigned char *>(""), &s, &e);
            const Outcome want = reference(p.rules, bytes, "", c.legal_start, c.legal_end);
            ASSERT_EQ((Outcome{result, s, e}), want)
                << p.name << " on " << Text::raw(bytes) << " start " << c.start << " end " << c.end;
        }
    };
    for (int length = 0; length < kRegister; ++length)
        for (int round = 0; round < 12; ++round) {
            std::string bytes = random_bytes(rng, length);
            bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(length)));
            const int n = static_cast<int>(bytes.size());
            std::vector<AnyCall> calls;
            for (int k = 0; k < 6; ++k) {
                const auto [start, end] = random_selection(rng, n, n + 1);
                calls.push_back({start, end, start, end});
                calls.push_back(random_call(rng, n));
            }
            for (int offset = 0; offset + n < kRegister; ++offset) {
                for (std::size_t i = 0; i < sizeof block; ++i)
                    block[i] = static_cast<unsigned char>(outside[(i + static_cast<std::size_t>(round)) % outside.size()]);
                std::copy(bytes.begin(), bytes.end(), block + kRegister + offset);
                block[kRegister + offset + n] = 0;
                for (const AnyCall &c : calls)
                    check_at(block + kRegister + offset, bytes, c);
            }
            auto leading = tagweft::test::GuardedBuffer::against_leading_guard(bytes);
            auto trailing = tagweft::test::GuardedBuffer::against_trailing_guard(bytes);
            for (const AnyCall &c : calls) {
                check_at(leading.data(), bytes, c);
                check_at(trailing.data(), bytes, c);
            }
        }
}
