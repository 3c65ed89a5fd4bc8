// SPDX-License-Identifier: MIT
// The reverse substring search, find_last_substring, against a direct
// search, on every short string over small alphabets and on generated
// strings full of near-matches, and its reads held to the two strings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan/substring.hpp"
#include "support/guarded_buffer.hpp"

namespace {

using tagweft::model::byte;
using tagweft::scan::find_last_substring;
using tagweft::scan::substring_detail::Slack;
using tagweft::test::GuardedBuffer;

const byte *bytes(const std::string &s) { return reinterpret_cast<const byte *>(s.data()); }

// The budgets for comparing the windows each filter passes (the pair's, the
// four places', the eight places'): none, so that Two-Way takes over after
// the first window that fails; none but for one filter, never spent, which
// then answers alone; and the library's.
constexpr int kNone = -(1 << 20), kNever = 1 << 29;
const Slack kSlacks[] = {
    {kNone, kNone, kNone}, {kNever, kNone, kNone}, {kNone, kNever, kNone}, {kNone, kNone, kNever}, {-1, -1, -1},
};

// With the library's budget for slack -1.
int search(const std::string &text, int n, const std::string &pattern, Slack slack)
{
    const int m = static_cast<int>(pattern.size());
    if (slack.pair == -1)
        return find_last_substring(bytes(text), n, bytes(pattern), m);
    return find_last_substring(bytes(text), n, bytes(pattern), m, slack);
}

std::string describe(Slack s)
{
    return std::to_string(s.pair) + "/" + std::to_string(s.few) + "/" + std::to_string(s.wide);
}

// For every prefix length n of `text`, the last k with k + m <= n where the
// pattern occurs, found by trying every k: answers[n].
std::vector<int> direct_answers(const std::string &text, const std::string &pattern)
{
    const int len = static_cast<int>(text.size()), m = static_cast<int>(pattern.size());
    std::vector<int> answers(static_cast<std::size_t>(len) + 1, -1);
    for (int n = 0; n <= len; ++n) {
        const int prev = n > 0 ? answers[static_cast<std::size_t>(n) - 1] : -1;
        const int k = n - m;
        answers[static_cast<std::size_t>(n)] =
            k >= 0 && text.compare(static_cast<std::size_t>(k), pattern.size(), pattern) == 0 ? k : prev;
    }
    return answers;
}

// Checks every prefix of `text`; false after the first disagreement, which
// is reported.
bool agrees(const std::string &text, const std::string &pattern)
{
    const std::vector<int> expected = direct_answers(text, pattern);
    for (const Slack slack : kSlacks)
        for (int n = 0; n <= static_cast<int>(text.size()); ++n) {
            const int got = search(text, n, pattern, slack);
            if (got != expected[static_cast<std::size_t>(n)]) {
                ADD_FAILURE() << "text \"" << text << "\" prefix " << n << " pattern \"" << pattern
                              << "\" slack " << describe(slack) << ": got " << got << ", expected "
                              << expected[static_cast<std::size_t>(n)];
                return false;
            }
        }
    return true;
}

// Every string over `alphabet` of up to `max_length` letters.
std::vector<std::string> all_words(const std::string &alphabet, int max_length)
{
    std::vector<std::string> words{""};
    for (std::size_t from = 0; from < words.size(); ++from)
        if (static_cast<int>(words[from].size()) < max_length)
            for (char c : alphabet)
                words.push_back(words[from] + c);
    return words;
}

struct Exhaustive {
    const char *alphabet;
    int text_length;
    int pattern_length;
};

const Exhaustive kExhaustive[] = {
    {"a", 12, 13},
    {"ab", 9, 10},
    {"abc", 5, 6},
};

// Every pattern against every text (and so every pattern equal to a text,
// and every one a letter longer). Only whole texts: their prefixes are
// texts of the list too.
TEST(FindLastSubstring, AgreesOnEveryShortString)
{
    for (const Exhaustive &e : kExhaustive) {
        const std::vector<std::string> texts = all_words(e.alphabet, e.text_length);
        const std::vector<std::string> patterns = all_words(e.alphabet, e.pattern_length);
        for (const std::string &text : texts)
            for (const std::string &pattern : patterns) {
                if (pattern.size() > text.size() + 1)
                    break; // the list is in order of length
                const int expected = direct_answers(text, pattern).back();
                for (const Slack slack : kSlacks) {
                    const int got = search(text, static_cast<int>(text.size()), pattern, slack);
                    if (got != expected) {
                        ADD_FAILURE() << "text \"" << text << "\" pattern \"" << pattern << "\" slack "
                                      << describe(slack) << ": got " << got << ", expected " << expected;
                        return;
                    }
                }
            }
    }
}

// Longer texts made of copies of the pattern, pieces of it and single
// letters, so that most windows match for a while before they fail, with
// patterns of small periods (aaaa, abab, aabaab, ...), some of them broken
// by one changed letter, some of them as long as 80 bytes.
TEST(FindLastSubstring, AgreesOnGeneratedNearMatches)
{
    const std::string seeds[] = {"a", "ab", "aab", "aba", "abb", "abc", "aabaab", "abaab", "abcab", "aabc"};
    std::mt19937 rng(7);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 3000; ++round) {
        const std::string &seed = seeds[below(std::size(seeds))];
        std::string pattern;
        // Every other round a long pattern, which Two-Way also shifts by its
        // bad-byte table.
        const bool long_round = round % 2 == 1;
        const int m = 1 + below(long_round ? 80 : 24);
        while (static_cast<int>(pattern.size()) < m)
            pattern += seed;
        pattern.resize(static_cast<std::size_t>(m));
        if (below(3) == 0)
            pattern[static_cast<std::size_t>(below(m))] = "abc"[below(3)];

        std::string text;
        const int length = below(long_round ? 400 : 160);
        while (static_cast<int>(text.size()) < length) {
            switch (below(4)) {
            case 0: text += pattern; break;
            case 1: text += pattern.substr(0, static_cast<std::size_t>(below(m) + 1)); break;
            case 2: text += pattern.substr(static_cast<std::size_t>(below(m))); break;
            default: text += "abc"[below(3)]; break;
            }
        }
        if (!agrees(text, pattern))
            return;
    }
}

// Texts long enough for the wide filter's registers: two letters at random
// with strings cut from the text and one byte changed (at the start, in the
// middle, at the end) or not, and runs of 31 `a` closed by `b` with strings
// that break that period or keep it. Some prefixes of each text hold the
// string, most do not.
TEST(FindLastSubstring, AgreesOnLongNearMatchesAndPeriods)
{
    std::mt19937 rng(11);
    std::string ab(1200, 'a');
    for (char &c : ab)
        c = rng() % 2 == 0 ? 'a' : 'b';
    std::string runs;
    while (runs.size() < 1200)
        runs += std::string(31, 'a') + "b";
    const std::string run(31, 'a');
    auto one_changed = [&ab](std::size_t at, std::size_t length, std::size_t changed) {
        std::string p = ab.substr(at, length);
        if (changed < length)
            p[changed] = p[changed] == 'a' ? 'b' : 'a';
        return p;
    };
    const std::pair<const std::string &, std::string> cases[] = {
        {ab, one_changed(600, 63, 0)},  {ab, one_changed(600, 63, 31)}, {ab, one_changed(600, 63, 62)},
        {ab, one_changed(900, 63, 99)}, {ab, one_changed(300, 9, 4)},   {ab, one_changed(1100, 40, 99)},
        {runs, run + "b" + run + "c"}, {runs, run + "b" + run.substr(1) + "b"}, {runs, "b" + run + "a"},
        {runs, "b" + run + "b" + run}, {runs, run.substr(5) + "b"},
    };
    for (const auto &[text, pattern] : cases)
        if (!agrees(text, pattern))
            return;
}

// With the text and the pattern each mapped up to exactly the bytes given,
// both placed against inaccessible pages on either side, a read outside
// text[0..n) or pattern[0..m) faults.
TEST(FindLastSubstring, ReadsOnlyTheTwoStrings)
{
    struct Case {
        std::string text, pattern;
        int expected;
    };
    const Case cases[] = {
        {"abcabc", "abc", 3},  {"abcabc", "cab", 2}, {"abcabc", "abcabc", 0}, {"abcabc", "x", -1},
        {"aaaaaa", "aaa", 3},  {"abab", "bab", 1},   {"zq", "q", 1},          {"ab", "ba", -1},
        {"qzzzzz", "qz", 0},   {"zzzzzq", "zq", 4},  {"abab", "a", 2},        {"a", "ab", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("text " + c.text + " pattern " + c.pattern);
        const std::size_t n = c.text.size(), m = c.pattern.size();
        // Against the trailing guard: nothing past the last byte is mapped.
        const GuardedBuffer text_end = GuardedBuffer::prefix_against_trailing_guard(c.text, n);
        const GuardedBuffer pattern_end = GuardedBuffer::prefix_against_trailing_guard(c.pattern, m);
        EXPECT_EQ(find_last_substring(text_end.data(), static_cast<int>(n), pattern_end.data(), static_cast<int>(m)),
                  c.expected);
        // Against the leading guard: nothing before the first byte is mapped.
        const GuardedBuffer text_start = GuardedBuffer::against_leading_guard(c.text);
        const GuardedBuffer pattern_start = GuardedBuffer::against_leading_guard(c.pattern);
        EXPECT_EQ(
            find_last_substring(text_start.data(), static_cast<int>(n), pattern_start.data(), static_cast<int>(m)),
            c.expected);
    }
}

} // namespace
