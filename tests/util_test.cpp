// SPDX-License-Identifier: MIT
// FindPrevInstr, CInstrExtAsc and GetFileTS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "support/reference.hpp"
#include "support/cases.hpp"
#include "support/generated.hpp"
#include "support/platform.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::kWindow;
using tagweft::test::Text;

namespace {

// ------------------------------------------------------------------------
// FindPrevInstr

struct PrevCase {
    const char *text;
    const char *pattern;
    int16_t start;
    int16_t result;
};

const PrevCase kPrevCases[] = {
    {"a  b", " ", 4, 3},
    {"a  b", " ", 3, 2},
    {"a  b", " ", 2, 0},
    {"a  b", " ", 100, 3},
    {"ab", "b", 3, 2},
    {"ab", "b", 2, 0},
    // Overlapping occurrences count; only the first byte must lie before start.
    {"aaaa", "a", 5, 4},
    {"aaaa", "aa", 4, 3},
    {"aaaa", "aa", 3, 2},
    {"abcabc", "abc", 4, 1},
    {"abcabc", "abc", 5, 4},
    // No occurrence, a pattern longer than the text, an empty text.
    {"abc", "x", 4, 0},
    {"ab", "abc", 100, 0},
    {"", "a", 1, 0},
    {"", "a", INT16_MAX, 0},
    // Bytes compare as values, with no folding of case.
    {"[200]a[200]", "[200]", 4, 3},
    {"[200]a[200]", "[200]", 3, 1},
    {"Abc", "a", 4, 0},
    // Every start is accepted.
    {"abab", "ab", 1, 0},
    {"abab", "ab", 0, 0},
    {"abab", "ab", INT16_MIN, 0},
    {"abab", "ab", INT16_MAX, 3},
    // The empty pattern: 0, start - 1 up to length + 1, then -1.
    {"abc", "", 1, 0},
    {"abc", "", 2, 1},
    {"abc", "", 4, 3},
    {"abc", "", 5, -1},
    {"abc", "", INT16_MAX, -1},
    {"abc", "", INT16_MIN, 0},
    {"", "", 1, 0},
    {"", "", 2, -1},
};

void PrintTo(const PrevCase &c, std::ostream *os)
{
    *os << Text(c.text) << " pattern " << Text(c.pattern) << " start " << c.start;
}

class Prev : public ::testing::TestWithParam<PrevCase> {};

TEST_P(Prev, FindsTheLastOccurrenceBeforeStart)
{
    const PrevCase &c = GetParam();
    const Text t(c.text), p(c.pattern);
    EXPECT_EQ(FindPrevInstr(t.data(), p.data(), c.start), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Prev, ::testing::ValuesIn(kPrevCases),
                         tagweft::test::CaseName{});

// The forward search, written out: occurrences visited left to right, each
// accepted one moving the search to the byte after its first.
int prev_reference(const std::string &s, const std::string &pattern, int start)
{
    const int limit = static_cast<int>(s.size());
    int pos = 0, save_pos = 0;
    for (;;) {
        int found;
        if (pattern.empty()) {
            found = pos;
        } else {
            const std::size_t f = s.find(pattern, static_cast<std::size_t>(pos));
            found = f == std::string::npos ? -1 : static_cast<int>(f);
        }
        if (found < 0)
            return save_pos;
        const int result = found + 1;
        if (result > start - 1)
            return save_pos;
        save_pos = result;
        pos = result;
        if (pos > limit)
            return -1;
    }
}

TEST(Prev, AgreesWithTheForwardSearchOnGeneratedTexts)
{
    const auto texts = tagweft::test::generated_texts("ab", 2000, 12, 4);
    const auto patterns = tagweft::test::generated_texts("ab", 2000, 3, 40);
    for (std::size_t round = 0; round < texts.size(); ++round) {
        const std::string &s = texts[round], &pattern = patterns[round];
        const Text t = Text::raw(s), p = Text::raw(pattern);
        const int L = static_cast<int>(s.size());
        for (int start : {int{INT16_MIN}, -1, int{INT16_MAX}})
            ASSERT_EQ(FindPrevInstr(t.data(), p.data(), static_cast<int16_t>(start)), prev_reference(s, pattern, start))
                << t << " pattern " << p << " start " << start;
        for (int start = 0; start <= L + 3; ++start)
            ASSERT_EQ(FindPrevInstr(t.data(), p.data(), static_cast<int16_t>(start)), prev_reference(s, pattern, start))
                << t << " pattern " << p << " start " << start;
    }
}

// Texts of 200 bytes to several KB over a few letters, other bytes
// sprinkled densely in some and sparsely in others. The patterns are cut
// from the text itself: one to four bytes, which occur often; eight to
// 1000 (as far as the text is long), which occur rarely; the same with the
// last byte changed, which may not occur at all; and the empty one.
TEST(Prev, LongTextsAgreeWithTheForwardSearch)
{
    const auto texts = tagweft::test::sprinkled_texts("aab", "xyz \310", 40, 200, 6000, 41);
    std::mt19937 rng(42);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string &s = texts[k];
        const Text t = Text::raw(s);
        std::vector<std::string> patterns{""};
        for (std::size_t length : {1, 2, 4, 8, 40, 200, 511, 512, 1000}) {
            if (length > s.size())
                continue;
            const std::size_t at = rng() % (s.size() - length + 1);
            std::string cut = s.substr(at, length);
            patterns.push_back(cut);
            cut.back() = static_cast<char>(cut.back() == 'a' ? 'b' : 'a');
            patterns.push_back(cut);
        }
        const auto starts = tagweft::test::sampled_positions(s, 3, static_cast<unsigned>(k));
        for (const std::string &pattern : patterns) {
            const Text p = Text::raw(pattern);
            for (int16_t start : starts)
                ASSERT_EQ(FindPrevInstr(t.data(), p.data(), start), prev_reference(s, pattern, start))
                    << "long text " << k << " of " << s.size() << " bytes, pattern " << p << " start " << start;
        }
    }
}

// Longer texts over one to three letters, with patterns of small periods
// (aaaa, abab, aabaab, ...), some changed in one letter, some as long as or
// longer than the text: every start from below 1 to past the terminator.
TEST(Prev, AgreesWithTheForwardSearchOnPeriodicPatterns)
{
    const std::string seeds[] = {"a", "ab", "aab", "abc", "aabaab", "abaab", "bba"};
    std::mt19937 rng(11);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 600; ++round) {
        const std::string letters = std::string("abc").substr(0, static_cast<std::size_t>(1 + below(3)));
        const auto letter = [&] { return letters[static_cast<std::size_t>(below(static_cast<int>(letters.size())))]; };
        std::string s;
        const int length = below(60);
        while (static_cast<int>(s.size()) < length)
            s += below(2) == 0 ? std::string(1, letter()) : seeds[below(std::size(seeds))];
        std::string pattern;
        const int m = below(3) == 0 ? static_cast<int>(s.size()) + below(2) : 1 + below(12);
        while (static_cast<int>(pattern.size()) < m)
            pattern += seeds[below(std::size(seeds))].substr(0, 1 + static_cast<std::size_t>(below(3)));
        pattern.resize(static_cast<std::size_t>(m));
        if (m > 0 && below(4) == 0)
            pattern[static_cast<std::size_t>(below(m))] = letter();
        if (below(4) == 0)
            pattern = s; // the pattern is the whole text

        const Text t = Text::raw(s), p = Text::raw(pattern);
        const int L = static_cast<int>(s.size());
        for (int start = -1; start <= L + 3; ++start)
            ASSERT_EQ(FindPrevInstr(t.data(), p.data(), static_cast<int16_t>(start)), prev_reference(s, pattern, start))
                << t << " pattern " << p << " start " << start;
    }
}

// The inputs on which trying each candidate in turn takes time proportional
// to the text's length times the pattern's: a full window of one or two
// letters, with patterns that match for a long way before they fail, and
// with the only occurrence (if any) at the text's start, the last place
// searched. Each call is held to a bound far above what a linear search
// takes even in a sanitizer build (under a millisecond), and far below what
// a quadratic one needs; the best of three runs counts, so that a preempted
// run does not fail the test.
TEST(Prev, WorstCasesTakeLinearTime)
{
    const auto repeat = [](const std::string &unit, std::size_t length) {
        std::string s;
        while (s.size() < length)
            s += unit;
        s.resize(length);
        return s;
    };
    const std::string as = repeat("a", kWindow), bs = repeat("b", kWindow), abs = repeat("ab", kWindow);
    const std::string b_then_as = "b" + repeat("a", kWindow - 1);

    struct Case {
        const char *name;
        const std::string &text;
        std::string (*pattern)(const std::string &run_a, const std::string &run_b, const std::string &run_ab);
        bool found_at_start; // the only occurrence is at position 1; otherwise there is none
    };
    const Case cases[] = {
        {"a^k b in a*", as, [](const auto &a, const auto &, const auto &) { return a + "b"; }, false},
        {"b a^k in a*", as, [](const auto &a, const auto &, const auto &) { return "b" + a; }, false},
        {"b^k a in b*", bs, [](const auto &, const auto &b, const auto &) { return b + "a"; }, false},
        {"a b^k in b*", bs, [](const auto &, const auto &b, const auto &) { return "a" + b; }, false},
        {"b^k a b^k in b*", bs, [](const auto &, const auto &b, const auto &) { return b + "a" + b; }, false},
        {"a b^k a in b*", bs, [](const auto &, const auto &b, const auto &) { return "a" + b + "a"; }, false},
        {"b a^k in b a*", b_then_as, [](const auto &a, const auto &, const auto &) { return "b" + a; }, true},
        {"(ab)^k bb in (ab)*", abs, [](const auto &, const auto &, const auto &ab) { return ab + "bb"; }, false},
        {"(ab)^k aa in (ab)*", abs, [](const auto &, const auto &, const auto &ab) { return ab + "aa"; }, false},
        {"bb (ab)^k in (ab)*", abs, [](const auto &, const auto &, const auto &ab) { return "bb" + ab; }, false},
    };
    for (std::size_t k : {std::size_t{1}, std::size_t{100}, std::size_t{1000}, std::size_t{16000}, kWindow - 2}) {
        for (const Case &c : cases) {
            const std::string pattern = c.pattern(repeat("a", k), repeat("b", k), repeat("ab", 2 * k));
            SCOPED_TRACE(std::string(c.name) + " with k = " + std::to_string(k));
            const Text t = Text::raw(c.text), p = Text::raw(pattern);
            const int16_t expected = c.found_at_start && pattern.size() <= kWindow ? 1 : 0;
            auto best = std::chrono::steady_clock::duration::max();
            for (int run = 0; run < 3; ++run) {
                const auto began = std::chrono::steady_clock::now();
                const int16_t r = FindPrevInstr(t.data(), p.data(), INT16_MAX);
                best = std::min(best, std::chrono::steady_clock::now() - began);
                ASSERT_EQ(r, expected);
            }
            EXPECT_LT(best, std::chrono::milliseconds(50));
        }
    }
}

// ------------------------------------------------------------------------
// CInstrExtAsc

struct ExtCase {
    const char *text;
    int16_t position;
    int16_t result;
};

const ExtCase kExtCases[] = {
    {"ab[200]c[130]", 1, 3},
    {"ab[200]c[130]", 3, 3},
    {"ab[200]c[130]", 4, 5},
    {"ab[200]c[130]", 6, 0},
    {"[128]", 1, 1},
    {"[255]", 1, 1},
    {"[127]", 1, 0},
    {"abc", 1, 0},
    {"", 1, 0},
    // `position` below 1 is taken as 1, beyond length + 1 as length + 1.
    {"[200]", 0, 1},
    {"[200]", INT16_MIN, 1},
    {"a[200]", 4, 0},
    {"a[200]", INT16_MAX, 0},
};

void PrintTo(const ExtCase &c, std::ostream *os) { *os << Text(c.text) << " position " << c.position; }

class Ext : public ::testing::TestWithParam<ExtCase> {};

TEST_P(Ext, FindsTheNextByteAbove127)
{
    const ExtCase &c = GetParam();
    const Text t(c.text);
    EXPECT_EQ(CInstrExtAsc(c.position, t.data()), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ext, ::testing::ValuesIn(kExtCases),
                         tagweft::test::CaseName{});

// Texts of 200 bytes to several KB, bytes above 127 sprinkled densely in
// some and sparsely in others among bytes below, against the search written
// out from the position the call takes.
TEST(Ext, LongTextsAgreeWithTheByteScan)
{
    const auto texts = tagweft::test::sprinkled_texts("ab \1\177", "\200\310\377", 40, 200, 6000, 43);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string &s = texts[k];
        const Text t = Text::raw(s);
        const int L = static_cast<int>(s.size());
        for (int16_t position : tagweft::test::sampled_positions(s, 40, static_cast<unsigned>(k))) {
            int expected = 0;
            for (int i = std::clamp<int>(position, 1, L + 1) - 1; i < L; ++i)
                if (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) > 127) {
                    expected = i + 1;
                    break;
                }
            ASSERT_EQ(CInstrExtAsc(position, t.data()), expected)
                << "long text " << k << " of " << L << " bytes, position " << position;
        }
    }
}

// A text longer than 32,766 bytes is searched only in its first 32,766.
TEST(SearchLimits, LongTextsEndAtTheWindow)
{
    std::string big(40000, 'a');
    big[kWindow] = 'b';
    big[kWindow + 1] = static_cast<char>(200);
    const Text beyond = Text::raw(big);
    EXPECT_EQ(FindPrevInstr(beyond.data(), Text("b").data(), INT16_MAX), 0);
    // An occurrence that would straddle the window's end is not one.
    EXPECT_EQ(FindPrevInstr(beyond.data(), Text("ab").data(), INT16_MAX), 0);
    EXPECT_EQ(FindPrevInstr(beyond.data(), Text("a").data(), INT16_MAX), static_cast<int16_t>(kWindow));
    EXPECT_EQ(FindPrevInstr(beyond.data(), Text("").data(), INT16_MAX), static_cast<int16_t>(kWindow));
    EXPECT_EQ(CInstrExtAsc(1, beyond.data()), 0);

    big[kWindow - 1] = static_cast<char>(200);
    const Text inside = Text::raw(big);
    EXPECT_EQ(FindPrevInstr(inside.data(), Text("a[200]").data(), INT16_MAX), static_cast<int16_t>(kWindow - 1));
    EXPECT_EQ(CInstrExtAsc(1, inside.data()), static_cast<int16_t>(kWindow));
}

// ------------------------------------------------------------------------
// GetFileTS

constexpr char kSentinel = '#';
constexpr std::size_t kBufferSize = 16;

// A fresh directory under the system's temporary directory, holding one
// regular file; both are removed afterwards.
class FileTS : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = tagweft::test::platform::make_temp_dir("tagweft-ts");
        file_ = dir_ + "/file";
        ASSERT_TRUE(tagweft::test::platform::create_empty_file(file_)) << file_;
        std::memset(buffer_, kSentinel, sizeof buffer_);
    }

    void TearDown() override
    {
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    // Sets the modification time of `path`; false when the file system does
    // not keep exactly that value.
    static bool set_mtime(const std::string &path, long long seconds)
    {
        return tagweft::test::platform::set_modification_time(path, seconds);
    }

    bool buffer_untouched_from(std::size_t from) const
    {
        for (std::size_t i = from; i < sizeof buffer_; ++i)
            if (buffer_[i] != kSentinel)
                return false;
        return true;
    }

    std::string dir_, file_;
    char buffer_[kBufferSize];
};

struct StampCase {
    long long seconds;
    const char *stamp;
};

const StampCase kStampCases[] = {
    {315532800, "315532800"}, // 1980-01-01 00:00:00 UTC: ten years, two of them leap
    {0, "0"},
    {9, "9"},
    {10, "10"},
    {1000000000, "1000000000"},
    {4294967295, "4294967295"}, // all ten digits, the terminator in the 11th byte
};

void PrintTo(const StampCase &c, std::ostream *os) { *os << c.seconds; }

class FileStamp : public FileTS, public ::testing::WithParamInterface<StampCase> {};

TEST_P(FileStamp, WritesTheModificationTime)
{
    const StampCase &c = GetParam();
    for (const std::string &path : {file_, dir_}) {
        SCOPED_TRACE(path);
        if (!set_mtime(path, c.seconds))
            GTEST_SKIP() << "the file system keeps no modification time " << c.seconds;
        std::memset(buffer_, kSentinel, sizeof buffer_);
        ASSERT_EQ(GetFileTS(reinterpret_cast<const unsigned char *>(path.c_str()), buffer_), 0);
        EXPECT_STREQ(buffer_, c.stamp);
        EXPECT_TRUE(buffer_untouched_from(11)) << "more than 11 bytes written";
        // An unchanged file gives the same text again.
        char again[kBufferSize];
        ASSERT_EQ(GetFileTS(reinterpret_cast<const unsigned char *>(path.c_str()), again), 0);
        EXPECT_STREQ(again, buffer_);
    }
}

INSTANTIATE_TEST_SUITE_P(Times, FileStamp, ::testing::ValuesIn(kStampCases),
                         [](const auto &info) { return "at" + std::to_string(info.param.seconds); });

// Times that cannot be told as an unsigned 32-bit count are refused rather
// than written as a wrong number.
class FileRefused : public FileTS, public ::testing::WithParamInterface<long long> {};

TEST_P(FileRefused, LeavesTheBufferUntouched)
{
    if (!set_mtime(file_, GetParam()))
        GTEST_SKIP() << "the file system keeps no modification time " << GetParam();
    EXPECT_EQ(GetFileTS(reinterpret_cast<const unsigned char *>(file_.c_str()), buffer_), -1);
    EXPECT_TRUE(buffer_untouched_from(0));
}

// One second before 1970, 1960-01-01, one second past the 32-bit range.
INSTANTIATE_TEST_SUITE_P(Times, FileRefused, ::testing::Values(-1LL, -315619200LL, 4294967296LL),
                         tagweft::test::CaseName{});

TEST_F(FileTS, FailureLeavesTheBufferUntouched)
{
    const std::string paths[] = {
        dir_ + "/missing",
        "",
        file_ + "/below-a-file",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileTS(reinterpret_cast<const unsigned char *>(path.c_str()), buffer_), -1);
        EXPECT_TRUE(buffer_untouched_from(0));
    }
}

} // namespace
