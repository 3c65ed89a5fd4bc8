// SPDX-License-Identifier: MIT
// Substring search from the end of a text: the last place where a pattern
// occurs, in time linear in the lengths of text and pattern whatever they
// hold, with no allocation and without reading outside either.
//
// The last occurrence in a text is the first occurrence of the reversed
// pattern in the reversed text, so the search runs the Two-Way algorithm
// (Crochemore and Perrin) forwards over both strings read back to front.
// Two-Way splits the pattern at a critical factorisation x = u v, compares v
// left to right and then u right to left, and shifts the pattern by amounts
// that its period guarantees skip no occurrence; where the pattern is
// periodic it remembers how much of the pattern is already known to match
// after a shift and does not compare those bytes again. Finding the
// factorisation takes O(m) steps and the search O(n) comparisons.
//
// Before Two-Way is needed, filters run: the windows where two adjacent
// bytes of the pattern (the pair that recurs least in the pattern itself,
// see filter_places) line up with the same bytes in the text are found a
// register at a time, from the top, and each is compared in full. Where the
// text is still to be measured (find_last_substring_to_end), one pass
// measures it and finds the last place of that pair, and the filter starts
// there: a text without the pair is read once. On most texts that is all
// the search does, and few windows pass the filter.
//
// Where the text and the pattern are alike over long stretches (two letters
// at random, or runs of one letter closed by another, as periodic as the
// pattern), the pair lines up almost everywhere. Comparing each filter's
// windows is held to a budget, a share of the windows passed over plus a
// little, and once it is spent the next, wider filter takes the windows
// below the last one compared: four places of the pattern (its last and
// first bytes and the pair), then eight (those four, each with the place 32
// bytes from it, and the pattern's first eight bytes tested in the same
// search, see wide_places), and last Two-Way. Each filter reads the text at
// most once, so the whole search stays linear.
//
// Within Two-Way, before each fresh attempt a long pattern takes the
// bad-byte shift (see two_way_last), and the window is moved on to the
// next place where the pattern's rarest byte lines up with the same byte in
// the text, found with the scanning layer's find_last. Both only skip
// windows that cannot match, and the bytes the jump reads lie in the
// stretch the window moves over, so the bound stays linear.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/markers.hpp"
#include "scan/scan.hpp"

namespace tagweft::scan {
namespace { // as the scans it uses: a copy in every compilation

namespace substring_detail {

// A string read from its last byte backwards: r[i] is the byte i places
// before `last`.
struct Reversed {
    const byte *last;
    byte operator[](int i) const { return *(last - i); }
};

// How rare a byte is taken to be in topic text, higher being rarer: space,
// then lower-case letters from the most to the least frequent in English,
// then capitals and digits, then everything else (marker codes, control
// bytes, punctuation, bytes above 127). Only speed depends on it.
inline constexpr std::array<byte, 256> kRarity = [] {
    std::array<byte, 256> r{};
    r.fill(40);
    for (int b = 'A'; b <= 'Z'; ++b)
        r[static_cast<std::size_t>(b)] = 30;
    for (int b = '0'; b <= '9'; ++b)
        r[static_cast<std::size_t>(b)] = 30;
    const char *const letters = "etaoinshrdlcumwfgypbvkjxqz";
    for (int i = 0; letters[i] != '\0'; ++i)
        r[static_cast<byte>(letters[i])] = static_cast<byte>(1 + i);
    r[static_cast<byte>(' ')] = 0;
    return r;
}();

// The lexicographically largest suffix of x[0..m) (m >= 1), with byte order
// given by `before`, and the smallest period of that suffix.
struct MaximalSuffix {
    int start;
    int period;
};

// One pass: `best` is the start of the largest suffix seen so far and
// x[best..j + k) has period p. The challenger, the suffix at j, agrees with
// the one at best for k bytes; at the first byte where they differ either
// the challenger is smaller, and then every suffix starting up to j + k is
// too, the stretch x[best..j + k] becoming one period, or it is larger and
// takes best's place.
template <class Before>
MaximalSuffix maximal_suffix(Reversed x, int m, Before before)
{
    int best = 0, j = 1, k = 0, p = 1;
    while (j + k < m) {
        const byte a = x[best + k], b = x[j + k];
        if (a == b) {
            if (++k == p) { // one more whole period: the challenger moves on by it
                j += p;
                k = 0;
            }
        } else if (before(b, a)) {
            j += k + 1;
            k = 0;
            p = j - best;
        } else {
            best = j;
            j = best + 1;
            k = 0;
            p = 1;
        }
    }
    return {best, p};
}

// From this length on Two-Way also takes the bad-byte shift: the table is
// then a small part of the set-up.
inline constexpr int kBadByteFrom = 32;

// Two-Way from the end, for 2 <= m <= n.
inline int two_way_last(const byte *text, int n, const byte *pattern, int m)
{
    const Reversed x{pattern + m - 1}, y{text + n - 1};

    // The critical factorisation x = x[0..ell) x[ell..m): of the maximal
    // suffixes under the byte order and under its reverse, the shorter one
    // starts at a critical position. cut.period is the period of that
    // suffix, the right part.
    const MaximalSuffix up = maximal_suffix(x, m, [](byte a, byte b) { return a < b; });
    const MaximalSuffix down = maximal_suffix(x, m, [](byte a, byte b) { return a > b; });
    const MaximalSuffix &cut = up.start > down.start ? up : down;
    const int ell = cut.start;

    // When x[0..ell) recurs one period on, the whole pattern has the right
    // part's period: after a mismatch in the left part the window moves on
    // by one period, and the pattern's first m - period bytes are then known
    // to match. Otherwise no occurrence begins within max(ell, m - ell) past
    // such a window, and it moves on by one more than that.
    bool periodic = true;
    for (int i = 0; i < ell && periodic; ++i)
        periodic = x[i] == x[i + cut.period];
    const int shift = periodic ? cut.period : (ell > m - ell ? ell : m - ell) + 1;

    // The rarest byte of the pattern, at reversed index d: window j can
    // only match where y[j + d] == x[d], that is text[n - 1 - j - d].
    int d = 0;
    for (int i = 1; i < m; ++i)
        if (kRarity[x[i]] > kRarity[x[d]])
            d = i;
    const int lowest = m - 1 - d; // the text index of that byte in the last window

    // For a long pattern, the bad-byte shift: the window moves on until its
    // last byte, y[j + m - 1], lines up with the same byte of the pattern
    // (a byte the pattern does not hold moves it by all of m). Right after a
    // periodic shift the window's first m - period bytes are known to
    // match; when its last byte then does not, the period breaks there, and
    // a shift shorter than the period becomes one of m - period.
    //
    // Where the pattern and the text are made of the same few bytes, the
    // shift is mostly 0 or 1 and only costs time: `credit` gains what each
    // shift moves beyond two windows and loses the rest, and the table is
    // left alone once it is spent.
    const bool long_pattern = m >= kBadByteFrom;
    int credit = m;
    std::array<std::int16_t, 256> bad;
    if (long_pattern) {
        bad.fill(static_cast<std::int16_t>(m));
        for (int i = 0; i < m; ++i)
            bad[x[i]] = static_cast<std::int16_t>(m - 1 - i);
    }

    // The search, with the bad-byte shift while it pays, then without
    // it: -2 when it stops paying, the windows from j on not yet tried.
    int j = 0, memory = 0;
    auto search = [&](auto with_bad_byte) {
        constexpr bool kBad = decltype(with_bad_byte)::value;
        while (j <= n - m) {
            if constexpr (kBad) {
                const int s = bad[y[j + m - 1]];
                credit = credit + s - 2 < 4 * m ? credit + s - 2 : 4 * m;
                if (credit < 0)
                    return -2;
                if (s > 0) {
                    j += memory != 0 && s < cut.period ? m - cut.period : s;
                    memory = 0;
                    continue;
                }
            }
            if (memory == 0 && y[j + d] != x[d]) {
                // Window j cannot match: on to the first later one that can,
                // the last byte before text[n - 1 - j - d] equal to x[d].
                const int r = find_last(text, lowest, n - j - d - 1, OneByte{x[d]});
                if (r < lowest)
                    return -1;
                j = n - 1 - d - r;
            }
            // The right part, left to right, from the first byte not known.
            int i = ell > memory ? ell : memory;
            while (i < m && x[i] == y[j + i])
                ++i;
            if (i < m) {
                j += i - ell + 1;
                memory = 0;
                continue;
            }
            // The left part, right to left, down to the bytes already known
            // (which may cover all of it).
            i = ell;
            while (i > memory && x[i - 1] == y[j + i - 1])
                --i;
            if (i <= memory)
                return n - m - j;
            j += shift;
            if (periodic)
                memory = m - shift;
        }
        return -1;
    };
    if (long_pattern)
        if (const int found = search(std::true_type{}); found != -2)
            return found;
    return search(std::false_type{});
}

// Comparing one window that the filter passes costs as much as this many
// bytes compared: the filter's call and the window's set-up.
inline constexpr int kCandidateCost = 8;

// The filter's two places, a and b.
struct FilterPlaces {
    int a, b;
};

// The filter looks for two adjacent bytes of the pattern, the pair that
// recurs least in the pattern itself: a text like the pattern holds it
// about as rarely, and where the pattern breaks its own period (a run of
// two letters in turn with one out of step) the pair that breaks it is one
// the text may not hold at all. Among pairs that recur alike, the rarer
// bytes in topic text win. The pairs are counted in 256 buckets, each
// standing for the pairs that share it, in four tables taken in turn, so
// that a pattern of one pair repeated does not wait on each count before
// the next (m >= 2).
inline FilterPlaces filter_places(const byte *pattern, int m)
{
    if (m == 2)
        return {0, 1};
    std::array<std::array<std::uint8_t, 256>, 4> tables{};
    auto bucket = [pattern](int j) { return static_cast<std::size_t>((pattern[j] * 7 + pattern[j + 1]) & 255); };
    for (int j = 0; j + 1 < m; ++j) {
        std::uint8_t &c = tables[static_cast<std::size_t>(j) & 3][bucket(j)];
        c = static_cast<std::uint8_t>(c + (c < 255));
    }
    auto counts = [&tables, &bucket](int j) {
        const std::size_t k = bucket(j);
        return tables[0][k] + tables[1][k] + tables[2][k] + tables[3][k];
    };
    int best = 0, best_count = counts(0);
    for (int j = 1; j + 1 < m; ++j) {
        const int c = counts(j);
        if (c < best_count ||
            (c == best_count && kRarity[pattern[j]] + kRarity[pattern[j + 1]] >
                                    kRarity[pattern[best]] + kRarity[pattern[best + 1]])) {
            best = j;
            best_count = c;
        }
    }
    return {best, best + 1};
}

// The wide filters' places, where the pair alone lets through too many
// windows (a text of the same few bytes as the pattern, or one periodic as
// it is): the pattern's last and first bytes and the pair, then the places
// where it changes from one byte to another, spread over it, which are those
// where it differs from its own shifts (a run of `a` closed by `b` lines up
// with a text of such runs only where the runs are as long); any places
// left are spread evenly (m >= 2). The first kFew of them are the narrower
// filter's, and all kCount the wider's.
inline Places wide_places(const byte *pattern, int m, FilterPlaces pair, int count);

// The wider filter's places for a pattern of more than kPairedApart bytes:
// the narrower filter's four, each beside the place kPairedApart from it
// within the pattern (the earlier of the two first), which the vector search
// of 32-byte registers tests with half the loads.
inline constexpr int kPairedApart = 32;

inline Places paired_places(const byte *pattern, int m, FilterPlaces pair)
{
    const Places few = wide_places(pattern, m, pair, Places::kFew);
    if (m <= kPairedApart)
        return wide_places(pattern, m, pair, Places::kCount);
    Places p{};
    p.count = Places::kCount;
    for (int i = 0; i < Places::kFew; ++i) {
        // A place with no other kPairedApart from it (m < 64) gives way to
        // one spread over the pattern.
        int at = few.at[static_cast<std::size_t>(i)];
        if (at + kPairedApart >= m && at < kPairedApart)
            at = (m - 1 - kPairedApart) * i / (Places::kFew - 1);
        const int low = at + kPairedApart < m ? at : at - kPairedApart;
        p.at[static_cast<std::size_t>(i)] = low;
        p.at[static_cast<std::size_t>(i + Places::kFew)] = low + kPairedApart;
    }
    for (int i = 0; i < Places::kCount; ++i)
        p.value[static_cast<std::size_t>(i)] = pattern[p.at[static_cast<std::size_t>(i)]];
    return p;
}

inline Places wide_places(const byte *pattern, int m, FilterPlaces pair, int count)
{
    Places p{};
    p.count = count;
    int n = 0;
    auto add = [&](int at) {
        for (int i = 0; i < n; ++i)
            if (p.at[static_cast<std::size_t>(i)] == at)
                return;
        if (n < Places::kCount) {
            p.at[static_cast<std::size_t>(n)] = at;
            p.value[static_cast<std::size_t>(n)] = pattern[at];
            ++n;
        }
    };
    add(m - 1);
    add(0);
    add(pair.a);
    add(pair.b);
    int changes = 0;
    for (int i = 1; i < m; ++i)
        changes += pattern[i] != pattern[i - 1];
    // Half the places at changes, those numbered changes * t / (kChanges + 1)
    // for t = 1..kChanges.
    constexpr int kChanges = Places::kCount / 2;
    for (int i = 1, seen = 0, t = 1; i < m && t <= kChanges; ++i)
        if (pattern[i] != pattern[i - 1] && seen++ == changes * t / (kChanges + 1)) {
            add(i);
            ++t;
        }
    for (int t = 1; t < Places::kCount; ++t)
        add(static_cast<int>(static_cast<long>(m - 1) * t / Places::kCount));
    for (int i = n; i < Places::kCount; ++i) // fewer than kCount bytes
        p.at[static_cast<std::size_t>(i)] = p.at[0], p.value[static_cast<std::size_t>(i)] = p.value[0];
    return p;
}

// The wide filters' windows from the top, one at a time: those the search
// found beside the last one it gave are handed out first, without
// searching again.
struct PlacesSearch {
    const byte *text;
    Places at;
    std::uint32_t others = 0; // bit i for window top - 32 + i
    int top = 0;

    int operator()(int below)
    {
        if (others != 0) { // all of them below `below`, the last one given
            const int i = 31 - std::countl_zero(others);
            others &= ~(std::uint32_t{1} << i);
            return top - 32 + i;
        }
        top = find_last_places(text, 0, below, at, others);
        return top;
    }
};

// What comparing the windows a filter passes may spend beyond its budget,
// for the pair's, the narrower and the wider filter's (only speed depends on
// it).
struct Slack {
    int pair, few, wide;
};

// The budgets, in bytes compared for each window passed over: a filter
// passes on to the next once comparing its windows costs more than the next
// filter's wider test would, and the wider filter to Two-Way once it costs
// more than Two-Way's own comparing.
inline constexpr int kPairShare = 32, kFewShare = 32, kWideShare = 1;

// How far a window agrees with the pattern: m where it matches, else a
// count of bytes compared before the first that differs, eight at a time
// while eight are left. Where the window and the pattern differ in their
// first eight bytes, as most windows a filter passes do, that is one
// comparison, and its branch is seldom mispredicted.
inline int matched(const byte *window, const byte *pattern, int m)
{
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        std::uint64_t x, y;
        __builtin_memcpy(&x, window + i, 8);
        __builtin_memcpy(&y, pattern + i, 8);
        if (x != y)
            return i;
    }
    while (i < m && window[i] == pattern[i])
        ++i;
    return i;
}

// The windows below `below` (at most n - m + 1), those at and above it
// being known not to match, each window that `next` finds (the highest below
// the one it is given, or -1) compared in full, within the budget: once it
// is spent, `rest` takes the windows below the last one compared.
template <int kShare, class Next, class Rest>
int verified_last(const byte *text, int n, const byte *pattern, int m, int below, int slack, Next next, Rest rest)
{
    const int top = n - m + 1; // the windows are 0 .. top - 1
    int work = 0;
    for (int k = below;;) {
        k = next(k);
        if (k < 0)
            return -1;
        const int i = matched(text + k, pattern, m);
        if (i == m)
            return k;
        work += i + kCandidateCost;
        if (work > (top - k) / kShare + slack)
            return k == 0 ? -1 : rest(k);
    }
}

// The filtered search of the windows below `below`: the pair's windows
// first, then the narrower wide filter's, the wider's, and Two-Way, each
// taking the windows below the last one compared once the one before has
// spent its budget, so that the whole search stays linear (2 <= m <= n).
inline int filtered_last(const byte *text, int n, const byte *pattern, int m, FilterPlaces places, int below,
                         Slack slack)
{
    const int a = places.a, b = places.b;
    auto pair = [&](int k) { return find_last_pair(text, 0, k, a, pattern[a], b, pattern[b]); };
    auto two_way = [&](int k) { return two_way_last(text, k - 1 + m, pattern, m); };
    auto wide = [&](int below_wide) {
        PlacesSearch next{text, paired_places(pattern, m, places)};
        // The pattern's first eight bytes tested beside the places, in the
        // search, which leaves few windows to compare even over two letters.
        if (m >= 8) {
            next.at.run_at = 0;
            __builtin_memcpy(&next.at.run, pattern, 8);
        }
        return verified_last<kWideShare>(text, n, pattern, m, below_wide, slack.wide, next, two_way);
    };
    auto few = [&](int below_few) {
        PlacesSearch next{text, wide_places(pattern, m, places, Places::kFew)};
        return verified_last<kFewShare>(text, n, pattern, m, below_few, slack.few, next, wide);
    };
    return verified_last<kPairShare>(text, n, pattern, m, below, slack.pair, pair, few);
}

inline Slack default_slack(int m) { return {2 * m + 64, 2 * m + 64, 2 * m + 64}; }

} // namespace substring_detail

// The largest k with k + m <= n and text[k..k + m) == pattern[0..m), or -1
// when there is none (n when m is 0). Reads only text[0..n) and
// pattern[0..m). `slack` is what the comparing of each filter's windows may
// spend beyond its budget before the next way takes over (only speed depends
// on it; the tests vary it to run every path).
inline int find_last_substring(const byte *text, int n, const byte *pattern, int m, substring_detail::Slack slack)
{
    using namespace substring_detail;
    if (m == 0)
        return n;
    if (m > n)
        return -1;
    if (m == 1)
        return find_last(text, 0, n, OneByte{pattern[0]});
    return filtered_last(text, n, pattern, m, filter_places(pattern, m), n - m + 1, slack);
}

inline int find_last_substring(const byte *text, int n, const byte *pattern, int m)
{
    return find_last_substring(text, n, pattern, m, substring_detail::default_slack(m));
}

// The same search in the text's first n = min(its length, max) bytes,
// measuring the text as it goes, with n in `length`. Where m >= 2, one pass
// measures the text and finds the last place of the filter's pair, and the
// search goes on below it: a text without the pair is read once.
inline int find_last_substring_to_end(const byte *text, int max, const byte *pattern, int m, int &length)
{
    using namespace substring_detail;
    if (m < 2) {
        length = prefix_length(text, max);
        return find_last_substring(text, length, pattern, m);
    }
    const FilterPlaces places = filter_places(pattern, m); // adjacent: b is a + 1
    const int pair = find_last_pair_to_end(text, max, pattern[places.a], pattern[places.b], length);
    const int n = length;
    // The window whose pair ends at `pair`, and the windows below it.
    const int below = pair - places.b + 1 < n - m + 1 ? pair - places.b + 1 : n - m + 1;
    if (m > n || below <= 0)
        return -1;
    return filtered_last(text, n, pattern, m, places, below, default_slack(m));
}

} // namespace
} // namespace tagweft::scan
