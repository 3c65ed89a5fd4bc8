// SPDX-License-Identifier: MIT
// Every export against guard pages. Each text is placed with its terminator as
// the last accessible byte and, separately, with its first byte as the first
// accessible byte. A function that only reads sees at most 32,766 bytes of a
// text, so for those a longer text is also placed with only those bytes
// mapped, so that touching anything beyond them faults; the rewriting
// functions take the whole text, up to its terminator. SelText and strng2 are
// placed both ways too. Every position and integer argument runs over a
// weighted set of 16-bit values: the extremes, the values around 0 and
// around the text's length, and a few drawn at random with a fixed seed.
//
// A stray access faults the test. Besides, the texts of the functions that
// only read are mapped read-only, so a write into one faults as well; after
// each call of a rewriting function its terminator and every accessible byte
// around the text must be as they were. Finally the outputs of every call are
// recorded, and they must be the same in every placement and, for the
// functions that only read, the same for every text that shares its first
// 32,766 bytes with another: they see nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/reference.hpp"
#include "support/guarded_buffer.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::GuardedBuffer;
using tagweft::test::kWindow;
using tagweft::test::Text;

namespace {

// ---------------------------------------------------------------------------
// Texts

struct Sample {
    std::string name;
    std::string bytes;
    int group; // samples of one group share the bytes the reading functions see
};

enum class Content { Mixed, NoMarkers, Letters, MarkersOnly };

// 70,000 bytes of one kind of content, drawn with a fixed seed. The mixed
// content has markers at the first byte, at the last byte the library sees,
// at the first byte beyond and at the last byte of each long sample.
std::string long_content(Content kind)
{
    static const std::string markers = Text::decode("[1][2][3][4][5][6][7][28][29][31]");
    static const std::string plain =
        Text::decode("abcXYZ0189 .,;:-_'\"!?()[]@  \t\r\n\r\n{{\\[8][27][30][127][128][200][255]");
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string &alphabet = kind == Content::Mixed       ? plain + markers + "}}"
                                  : kind == Content::NoMarkers ? plain
                                  : kind == Content::Letters   ? letters
                                                               : markers;
    std::mt19937 rng(static_cast<unsigned>(kind) + 20240);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(70000, ' ');
    for (char &c : s)
        c = alphabet[pick(rng)];
    if (kind == Content::Mixed)
        for (std::size_t at : {std::size_t{0}, kWindow - 1, kWindow, std::size_t{39999}, std::size_t{69999}})
            s[at] = at % 2 == 0 ? 1 : 31;
    return s;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = [] {
        std::vector<Sample> v;
        int group = 0;
        for (const char *notation : {
                 "",
                 "a",
                 "ab",
                 " ",
                 "[1]",
                 "[31]",
                 "[7]",
                 "[1]link[31]",
                 "[2]pop up[31] tail",
                 "[4]pic.bmp[31]",
                 "[5]x[31][6]",
                 "[3]bold[28] [7]indent[29]",
                 "word  [7]",
                 "line\r\n[1]a\r\nb[31]\r\n",
                 "{\\b bold} {\\i {x}}}",
                 "\\{[200]}[255]",
                 "   spaced   ",
                 "[1][2][3][4][5][6][7][28][29][31]",
                 "[29][28][31]x[7][3]",
                 "a[200]b[128]c[127]",
             })
            v.push_back({"\"" + Text::encode(Text::decode(notation)) + "\"", Text::decode(notation), group++});
        const std::pair<Content, const char *> kinds[] = {
            {Content::Mixed, "mixed"},
            {Content::NoMarkers, "no markers"},
            {Content::Letters, "letters"},
            {Content::MarkersOnly, "markers only"},
        };
        for (const auto &[kind, name] : kinds) {
            const std::string content = long_content(kind);
            for (std::size_t length : {kWindow, kWindow + 1, std::size_t{40000}, std::size_t{70000}})
                v.push_back({std::to_string(length) + " bytes, " + name, content.substr(0, length), group});
            ++group;
        }
        return v;
    }();
    return all;
}

// ---------------------------------------------------------------------------
// Values

int16_t saturate(long v) { return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

// The weighted set for a text the function sees `seen` bytes of.
std::vector<int16_t> weighted_values(int seen)
{
    std::vector<int16_t> v;
    for (long x : {long{INT16_MIN}, long{INT16_MIN} + 1, -2L, -1L, 0L, 1L, 2L, seen - 1L, long{seen}, seen + 1L,
                   seen + 2L, 32766L, long{INT16_MAX}})
        v.push_back(saturate(x));
    std::mt19937 rng(static_cast<unsigned>(seen) + 7);
    std::uniform_int_distribution<int> any(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int> near(-3, seen + 3);
    for (int i = 0; i < 3; ++i) {
        v.push_back(static_cast<int16_t>(any(rng)));
        v.push_back(saturate(near(rng)));
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Marker codes and other byte values as 16-bit arguments: the markers, their
// neighbours, values that only match by their low 8 bits, and the extremes.
const std::vector<int16_t> kCodes = {INT16_MIN, -1, 0, 1, 2, 3, 4, 7, 8, 28, 29, 30, 31,
                                     'a', 200, 255, 256, 287, INT16_MAX};

// The selected texts and search strings that do not depend on the text.
std::vector<std::string> second_strings()
{
    std::vector<std::string> v;
    for (const char *notation : {"", "x", "word", "two words", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[28]",
                                 "[29]", "[31]", "[13]", "[10]", "a[200]", "}{"})
        v.push_back(Text::decode(notation));
    v.push_back(std::string(40000, 'a'));
    v.push_back(std::string(69999, 'a') + '\x1f');
    return v;
}

// Every string both ways round, read-only.
std::vector<GuardedBuffer> placed_both_ways(const std::vector<std::string> &strings)
{
    std::vector<GuardedBuffer> v;
    for (const std::string &s : strings) {
        v.push_back(GuardedBuffer::against_trailing_guard(s));
        v.push_back(GuardedBuffer::against_leading_guard(s));
    }
    for (GuardedBuffer &b : v)
        b.make_read_only();
    return v;
}

// ---------------------------------------------------------------------------
// One text as placed, and what the calls on it gave.

using Transcript = std::vector<int>;

struct Subject {
    GuardedBuffer &buffer;
    const std::string &original;
    int seen; // the length the function sees
    std::vector<int16_t> values;
    const std::vector<GuardedBuffer> &others; // SelText and strng2, placed
    Transcript &out;

    unsigned char *s() { return buffer.data(); }
    const char *chars() { return buffer.chars(); }
    void record(int v) { out.push_back(v); }

    // After a rewriting call: the text keeps its length and its terminator,
    // nothing around it was touched,
    // and a checksum of what it now holds goes into the transcript. Then the
    // text is put back for the next call.
    void after_rewrite()
    {
        unsigned char *p = buffer.data();
        const std::size_t n = static_cast<std::size_t>(seen);
        if (std::memchr(p, 0, n) != nullptr)
            ADD_FAILURE() << "a terminator was written before the end of the text";
        // The bytes placed beyond those the function sees, and the
        // terminator, if placed.
        const std::size_t rest = buffer.used() - n;
        const std::size_t beyond = std::min(rest, original.size() - n);
        if (std::memcmp(p + n, original.data() + n, beyond) != 0 || (rest > beyond && p[original.size()] != 0))
            ADD_FAILURE() << "a byte at or past the terminator was changed";
        if (!buffer.untouched_outside())
            ADD_FAILURE() << "a byte outside the text was written";
        if (std::memcmp(p, original.data(), n) == 0) {
            record(0);
            return;
        }
        std::uint32_t h = 2166136261u;
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 16777619u;
        record(static_cast<int>(h | 1));
        std::memcpy(p, original.data(), n);
    }
};

struct Export {
    const char *name;
    bool rewrites;
    void (*exercise)(Subject &);
};

void PrintTo(const Export &e, std::ostream *os) { *os << e.name; }

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);

void exercise_validator(Subject &t, Validator fn)
{
    // The whole start-by-end grid with one selected text ("x" against the
    // trailing guard), then every selected text, both ways round, with the
    // starts and ends that reach its check.
    const GuardedBuffer &x = t.others[2];
    for (int16_t start : t.values)
        for (int16_t end : t.values) {
            int16_t s = start, e = end;
            t.record(fn(t.s(), x.data(), &s, &e));
            t.record(s);
            t.record(e);
        }
    const int16_t n = saturate(t.seen);
    const std::pair<int16_t, int16_t> bounds[] = {
        {1, 1}, {1, 2}, {n, saturate(t.seen + 1L)}, {saturate(t.seen + 1L), 1}, {INT16_MIN, INT16_MAX}, {2, 1}};
    for (const GuardedBuffer &sel : t.others)
        for (const auto &[start, end] : bounds) {
            int16_t s = start, e = end;
            t.record(fn(t.s(), sel.data(), &s, &e));
            t.record(s);
            t.record(e);
        }
}

void exercise_pair_of_positions(Subject &t, int16_t(TAGWEFT_CALL *fn)(const unsigned char *, int16_t, int16_t))
{
    for (int16_t a : t.values)
        for (int16_t b : t.values)
            t.record(fn(t.s(), a, b));
}

void exercise_position(Subject &t, int16_t(TAGWEFT_CALL *fn)(const unsigned char *, int16_t))
{
    for (int16_t v : t.values)
        t.record(fn(t.s(), v));
}

const Export kExports[] = {
    {"LibMain", false,
     [](Subject &t) {
         for (int16_t v : t.values)
             t.record(LibMain(static_cast<uint16_t>(v), static_cast<uint16_t>(v), static_cast<uint16_t>(v), t.chars()));
     }},
    {"WEP", false,
     [](Subject &t) {
         for (int16_t v : t.values)
             t.record(WEP(v));
     }},
    {"MarkerBalance", false, [](Subject &t) { exercise_pair_of_positions(t, MarkerBalance); }},
    {"MarkerType", false, [](Subject &t) { exercise_position(t, MarkerType); }},
    {"FindPrevInstr", false,
     [](Subject &t) {
         // The fixed search strings, and some made from the text itself: its
         // first and last bytes (found at the very ends), all of it (found at
         // index 0 only) and all of it and one more byte (never found).
         const std::string seen = t.original.substr(0, static_cast<std::size_t>(t.seen));
         const auto last = [&](std::size_t count) {
             return seen.substr(seen.size() - std::min(seen.size(), count));
         };
         const std::vector<GuardedBuffer> placed =
             placed_both_ways({seen.substr(0, 1), seen.substr(0, 3), last(1), last(3), seen, seen + "x"});
         for (const auto *set : {&t.others, &placed})
             for (const GuardedBuffer &pattern : *set)
                 for (int16_t v : t.values)
                     t.record(FindPrevInstr(t.s(), pattern.data(), v));
     }},
    {"GetMarkers", false,
     [](Subject &t) {
         for (int16_t v : t.values) {
             int16_t type = -99, font = -99;
             t.record(GetMarkers(t.s(), v, &type, &font));
             t.record(type);
             t.record(font);
         }
     }},
    {"ConvertMarkers", true,
     [](Subject &t) {
         const std::pair<int16_t, int16_t> pairs[] = {{1, 31}, {2, 31}, {3, 28}, {7, 29}, {4, 31}, {5, 5},
                                                      {'a', 'a'}, {257, 287}, {0, 0}, {31, 1}, {-1, -1}, {200, 'a'}};
         for (int16_t which : t.values)
             for (const auto &[start_marker, end_marker] : pairs) {
                 t.record(ConvertMarkers(t.s(), which, start_marker, end_marker));
                 t.after_rewrite();
             }
     }},
    {"MarkerCount", false,
     [](Subject &t) {
         for (int16_t end : t.values)
             for (int16_t code : kCodes)
                 t.record(MarkerCount(t.s(), end, code));
     }},
    {"MarkerTotal", false,
     [](Subject &t) {
         for (int16_t code : kCodes)
             t.record(MarkerTotal(t.s(), code));
     }},
    {"ValidateJump", false, [](Subject &t) { exercise_validator(t, ValidateJump); }},
    {"ValidatePopUp", false, [](Subject &t) { exercise_validator(t, ValidatePopUp); }},
    {"ValidateBitMap", false, [](Subject &t) { exercise_validator(t, ValidateBitMap); }},
    {"ValidateFont", false, [](Subject &t) { exercise_validator(t, ValidateFont); }},
    {"ValidateIndent", false, [](Subject &t) { exercise_validator(t, ValidateIndent); }},
    {"AnyMarker", false, [](Subject &t) { exercise_pair_of_positions(t, AnyMarker); }},
    {"IsWordDelimiter", false, [](Subject &t) { t.record(IsWordDelimiter(t.s())); }},
    {"RemoveMarkers", true,
     [](Subject &t) {
         t.record(RemoveMarkers(t.s()));
         t.after_rewrite();
     }},
    {"MarkerFindStart", false,
     [](Subject &t) {
         for (int16_t start : t.values)
             for (int16_t mode : kCodes) {
                 int16_t s = start, m = mode;
                 t.record(MarkerFindStart(t.s(), &s, &m));
                 t.record(s);
                 t.record(m);
             }
     }},
    {"MarkerFindEnd", false,
     [](Subject &t) {
         for (int16_t end : t.values)
             for (int16_t mode : kCodes) {
                 int16_t e = end;
                 const int16_t m = mode;
                 t.record(MarkerFindEnd(t.s(), &e, &m));
                 t.record(e);
             }
     }},
    {"FindNextMarker", false,
     [](Subject &t) {
         for (int16_t position : t.values)
             for (int16_t marker : kCodes) {
                 int16_t p = position;
                 t.record(FindNextMarker(t.s(), &p, marker));
                 t.record(p);
             }
     }},
    {"InsideMarker", false, [](Subject &t) { exercise_position(t, InsideMarker); }},
    {"ReplaceSpaces", true,
     [](Subject &t) {
         t.record(ReplaceSpaces(t.s()));
         t.after_rewrite();
     }},
    {"GetFileTS", false,
     [](Subject &t) {
         // The text itself as a path (it names no file, or none this test can
         // rely on), then a path that names a directory and the empty path,
         // each with an 11-byte stamp buffer that ends at a guard page.
         const std::vector<GuardedBuffer> paths = placed_both_ways({".", ""});
         std::vector<const char *> tried = {t.chars()};
         for (const GuardedBuffer &p : paths)
             tried.push_back(reinterpret_cast<const char *>(p.data()));
         for (const char *path : tried) {
             GuardedBuffer stamp = GuardedBuffer::output_against_trailing_guard(11);
             const int16_t result = GetFileTS(reinterpret_cast<const unsigned char *>(path), stamp.chars());
             const unsigned char *d = stamp.data();
             if (result == 0) {
                 std::size_t i = 0;
                 while (i < 10 && d[i] >= '0' && d[i] <= '9')
                     ++i;
                 EXPECT_TRUE(i > 0 && d[i] == 0) << "not a stamp: " << Text::encode(std::string(stamp.chars(), 11));
             } else {
                 EXPECT_EQ(result, -1);
                 EXPECT_EQ(std::count(d, d + 11, GuardedBuffer::kSentinel), 11) << "written on failure";
             }
             t.record(result);
         }
     }},
    {"CInstrExtAsc", false,
     [](Subject &t) {
         for (int16_t v : t.values)
             t.record(CInstrExtAsc(v, t.s()));
     }},
    {"FindMatchingBrace", false, [](Subject &t) { exercise_position(t, FindMatchingBrace); }},
    {"GetParseStatus", false,
     [](Subject &t) {
         for (int16_t start : t.values)
             for (int16_t offset : {int16_t{INT16_MIN}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{INT16_MAX}}) {
                 int16_t o = offset;
                 t.record(GetParseStatus(t.s(), start, &o));
                 t.record(o);
             }
     }},
    {"WhereUnBalanced", false, [](Subject &t) { exercise_pair_of_positions(t, WhereUnBalanced); }},
};

// ---------------------------------------------------------------------------

class EveryExport : public ::testing::TestWithParam<Export> {};

TEST_P(EveryExport, StaysWithinItsStrings)
{
    const Export &e = GetParam();
    const std::vector<GuardedBuffer> others = placed_both_ways(second_strings());

    std::map<int, Transcript> by_group;
    for (const Sample &sample : samples()) {
        SCOPED_TRACE(sample.name);
        const std::size_t size = sample.bytes.size();
        const bool whole = e.rewrites || size <= kWindow;
        const int seen = static_cast<int>(whole ? size : kWindow);
        const std::vector<int16_t> values = weighted_values(seen);

        std::vector<std::pair<const char *, GuardedBuffer>> placements;
        placements.emplace_back("terminator against the trailing guard",
                                GuardedBuffer::against_trailing_guard(sample.bytes));
        placements.emplace_back("first byte against the leading guard",
                                GuardedBuffer::against_leading_guard(sample.bytes));
        if (!whole)
            placements.emplace_back("only the bytes the function sees, then the trailing guard",
                                    GuardedBuffer::prefix_against_trailing_guard(sample.bytes, kWindow));

        Transcript first;
        for (auto &[placement, buffer] : placements) {
            SCOPED_TRACE(placement);
            if (!e.rewrites)
                buffer.make_read_only();
            Transcript out;
            Subject subject{buffer, sample.bytes, seen, values, others, out};
            e.exercise(subject);

            // The same outputs wherever the text lies and, for the functions
            // that only read, for every text that shares the bytes they see.
            if (first.empty())
                first = out;
            EXPECT_TRUE(out == first) << "the outputs differ from those of the first placement";
            if (e.rewrites)
                continue;
            const auto [earlier, fresh] = by_group.emplace(sample.group, out);
            EXPECT_TRUE(fresh || out == earlier->second)
                << "the outputs differ from those of a text with the same first " << kWindow << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GuardPage, EveryExport, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<Export> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The guards themselves: one byte outside the string faults.

class GuardedBufferDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static unsigned char read(const unsigned char *p) { return *static_cast<const volatile unsigned char *>(p); }
};

TEST_F(GuardedBufferDeathTest, FaultsOneByteOutsideTheString)
{
    const std::string bytes = "abc";
    GuardedBuffer trailing = GuardedBuffer::against_trailing_guard(bytes);
    GuardedBuffer leading = GuardedBuffer::against_leading_guard(bytes);
    const std::string long_text(40000, 'a');
    GuardedBuffer prefix = GuardedBuffer::prefix_against_trailing_guard(long_text, kWindow);

    EXPECT_EQ(read(trailing.data() + 3), 0);
    EXPECT_DEATH(read(trailing.data() + 4), "");
    EXPECT_EQ(read(leading.data()), 'a');
    EXPECT_DEATH(read(leading.data() - 1), "");
    EXPECT_EQ(read(prefix.data() + kWindow - 1), 'a');
    EXPECT_DEATH(read(prefix.data() + kWindow), "");

    GuardedBuffer stamp = GuardedBuffer::output_against_trailing_guard(11);
    EXPECT_DEATH(read(stamp.data() + 11), "");
}

TEST_F(GuardedBufferDeathTest, FaultsOnAWriteIntoAReadOnlyText)
{
    GuardedBuffer text = GuardedBuffer::against_leading_guard("abc");
    text.make_read_only();
    EXPECT_EQ(read(text.data()), 'a');
    EXPECT_DEATH(*static_cast<volatile unsigned char *>(text.data()) = 'x', "");
}

} // namespace
