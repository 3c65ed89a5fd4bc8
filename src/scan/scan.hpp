// SPDX-License-Identifier: MIT
// The scanning layer: the byte-set searches, counts and rewrites that the
// exports are built from, and the length measure of a text. Every range is
// given as 0-based [from, to) and must lie within the caller's text; nothing
// outside it is read or written. Each set is passed in the form its call
// site names (shapes.hpp).
//
// Each primitive has a byte-by-byte form (scalar.hpp) and, in vector builds
// (TAGWEFT_VECTOR), the forms of the implementation chosen once for the
// whole library (implementation.hpp), which test 16 or 32 bytes at a time;
// those are used for ranges long enough to repay the call.
#pragma once

#include <cstddef>

#include "model/text.hpp"
#include "scan/implementation.hpp"
#include "scan/scalar.hpp"
// TAGWEFT_MEASURE_BYTEWISE: sanitizer builds measure byte by byte.
#include "scan/bytewise.hpp"

namespace tagweft::scan {
// Internal linkage, like the byte-by-byte forms these choose between: every
// compilation has its own copy, and none stands for another's.
namespace {

#if defined(TAGWEFT_VECTOR)
// A vector call costs about as much as scanning this many bytes one by one.
inline constexpr int kVectorFrom = 32;
// Calls one of the chosen implementation's functions. They have exactly the
// types they are called through; UndefinedBehaviorSanitizer's check of calls
// through function pointers needs a C++ runtime that a C host does not link,
// so it is left out of this one call.
#if defined(__clang__)
#define TAGWEFT_UNCHECKED_CALL __attribute__((no_sanitize("function")))
#else
#define TAGWEFT_UNCHECKED_CALL
#endif
template <class F, class... Args>
TAGWEFT_UNCHECKED_CALL inline auto call_chosen(F f, Args &&...args)
{
    return f(static_cast<Args &&>(args)...);
}
#define TAGWEFT_SCAN(from, to, field, scalar_form, ...) \
    ((to) - (from) >= kVectorFrom ? call_chosen(chosen().field, __VA_ARGS__) : scalar_form(__VA_ARGS__))
#else
#define TAGWEFT_SCAN(from, to, field, scalar_form, ...) (scalar_form(__VA_ARGS__))
#endif

// The scans that measure the text as they go (the length measure and the
// fused forms) read whole aligned blocks past the terminator: the chosen
// implementation's, but byte by byte in sanitizer builds.
#if defined(TAGWEFT_VECTOR) && !defined(TAGWEFT_MEASURE_BYTEWISE)
#define TAGWEFT_MEASURING_SCAN(field, scalar_form, ...) (call_chosen(chosen().field, __VA_ARGS__))
#else
#define TAGWEFT_MEASURING_SCAN(field, scalar_form, ...) (scalar_form(__VA_ARGS__))
#endif

// The length measure: min(the index of the first zero byte at s, max). The
// vector forms read whole aligned blocks (vector/length.hpp), never a page
// the text does not occupy.
inline std::size_t measure(const byte *s, std::size_t max)
{
    // An empty text, or a measure of a few bytes (a prefix before a
    // position near the start), costs less byte by byte than a call.
    if (max <= 4 || s[0] == 0)
        return scalar::measure(s, max);
    return TAGWEFT_MEASURING_SCAN(measure, scalar::measure, s, max);
}

// The length of the text as the library sees it (model/text.hpp).
inline int text_length(const byte *s) { return static_cast<int>(measure(s, model::kMaxLength)); }

// The number of text bytes among the first `count` (0 for a count below 1):
// the length of the text if it ends earlier.
inline int prefix_length(const byte *s, int count)
{
    return static_cast<int>(measure(s, static_cast<std::size_t>(model::clamp(count, 0, model::kMaxLength))));
}

// The length of the whole text, however long.
inline std::size_t whole_length(const byte *s) { return measure(s, static_cast<std::size_t>(-1)); }

// Searches first look at a few bytes one by one: the byte sought is often
// near, and then no vector call is made.
inline constexpr int kProbe = 8;

#define TAGWEFT_FIND_LAST(field, Set)                                                  \
    inline int find_last(const byte *s, int from, int to, Set set)                    \
    {                                                                                   \
        const int probed = to - kProbe > from ? to - kProbe : from;                     \
        const int i = scalar::find_last(s, probed, to, set);                            \
        if (i >= probed || probed == from)                                              \
            return i;                                                                   \
        return TAGWEFT_SCAN(from, probed, field, scalar::find_last<Set>, s, from, probed, set); \
    }

// The index of the first byte in [from, to) that is a member of the set, or
// `to` when there is none.
inline int find_first(const byte *s, int from, int to, Table set)
{
    const int probed = from + kProbe < to ? from + kProbe : to;
    const int i = scalar::find_first(s, from, probed, set);
    if (i < probed || i == to)
        return i;
    return TAGWEFT_SCAN(i, to, find_first_table, scalar::find_first<Table>, s, i, to, set);
}
// The fused searches: the index of the first byte in [from, max) that is a
// member of the set or the terminator, or max, measuring the text as they
// search (vector/search.hpp). s[from] must be a byte of the text or its
// terminator. The first few bytes are probed one by one, as the searches
// above do: a search that ends at once (on an empty text, at a marker
// under the caret) then makes no call.
#define TAGWEFT_FIND_FIRST_OR_END(field, Set)                                            \
    inline int find_first_or_end(const byte *s, int from, int max, Set set)             \
    {                                                                                   \
        const int probed = from + kProbe < max ? from + kProbe : max;                   \
        const int i = scalar::find_first_or_end(s, from, probed, set);                  \
        if (i < probed || probed == max)                                                \
            return i;                                                                   \
        return TAGWEFT_MEASURING_SCAN(field, scalar::find_first_or_end, s, i, max, set); \
    }
TAGWEFT_FIND_FIRST_OR_END(find_first_or_end_byte, OneByte)
TAGWEFT_FIND_FIRST_OR_END(find_first_or_end_keyed, Keyed)
TAGWEFT_FIND_FIRST_OR_END(find_first_or_end_table, Table)
TAGWEFT_FIND_FIRST_OR_END(find_first_or_end_high, HighBytes)
#undef TAGWEFT_FIND_FIRST_OR_END

// The index of the last byte in [from, to) that is a member of the set, or
// from - 1 when there is none.
TAGWEFT_FIND_LAST(find_last_byte, OneByte)
TAGWEFT_FIND_LAST(find_last_keyed, Keyed)
TAGWEFT_FIND_LAST(find_last_table, Table)
#undef TAGWEFT_FIND_LAST

// The fused backward search: the index of the last member in [0, n), or
// -1, with n = min(the terminator's index, max) in `length`, in one pass
// that measures the text as it searches (vector/last_member.hpp). An empty
// text, or a max below 1, returns before any set-up.
#define TAGWEFT_FIND_LAST_TO_END(field, Set)                                                   \
    inline int find_last_to_end(const byte *s, int max, Set set, int &length)                 \
    {                                                                                           \
        if (max <= 0 || s[0] == 0) {                                                            \
            length = 0;                                                                         \
            return -1;                                                                          \
        }                                                                                       \
        return TAGWEFT_MEASURING_SCAN(field, scalar::find_last_to_end<Set>, s, max, set, length); \
    }
TAGWEFT_FIND_LAST_TO_END(find_last_to_end_keyed, Keyed)
TAGWEFT_FIND_LAST_TO_END(find_last_to_end_table, Table)
#undef TAGWEFT_FIND_LAST_TO_END
// find_first_or_end for a set that seldom stands among a text's first
// bytes, without probing them one by one: a text without members then costs
// one call. s[from] must be a byte of the text or its terminator.
inline int find_first_or_end_unprobed(const byte *s, int from, int max, Keyed set)
{
    return TAGWEFT_MEASURING_SCAN(find_first_or_end_keyed, scalar::find_first_or_end, s, from, max, set);
}
// find_first_or_end for a FoldedKeyed set, whose vector forms pass the
// steps of text without members, line breaks and all, at about the speed of
// the length measure (vector/stops.hpp). Like the other searches it looks
// at a few bytes one by one first, which also returns for an empty text
// before any set-up.
inline int find_first_folded_or_end(const byte *s, int from, int max, FoldedKeyed set)
{
    const int probed = from + kProbe < max ? from + kProbe : max;
    const int i = scalar::find_first_or_end(s, from, probed, set);
    if (i < probed || probed == max)
        return i;
    return TAGWEFT_MEASURING_SCAN(find_first_folded_or_end, scalar::find_first_or_end, s, probed, max, set);
}

// find_last_to_end for a FoldedKeyed set, whose vector forms pass the
// steps of text without markers, line breaks and all, at about the speed
// of the length measure (vector/stops.hpp). An empty text, or a max below
// 1, returns before any set-up.
inline int find_last_folded_to_end(const byte *s, int max, FoldedKeyed set, int &length)
{
    if (max <= 0 || s[0] == 0) {
        length = 0;
        return -1;
    }
    return TAGWEFT_MEASURING_SCAN(find_last_folded_to_end, scalar::find_last_to_end<FoldedKeyed>, s, max, set, length);
}

// The fused count: the number of bytes equal to `value` before min(the
// terminator's index, max), with that length in `length`, measuring the
// text as it counts (vector/count.hpp). The fused forms below answer an
// empty text without a call, as the fused searches do.
inline int count_byte_to_end(const byte *s, int max, byte value, int &length)
{
    if (max <= 0 || s[0] == 0) {
        length = 0;
        return 0;
    }
    return TAGWEFT_MEASURING_SCAN(count_byte_to_end, scalar::count_byte_to_end, s, max, OneByte{value}, length);
}

// The number of bytes in [from, to) equal to `value`, with the number equal
// to `other` in `other_count`: both counts in one pass.
inline int count_two(const byte *s, int from, int to, byte value, byte other, int &other_count)
{
    return TAGWEFT_SCAN(from, to, count_two, scalar::count_two<OneByte>, s, from, to, OneByte{value},
                        OneByte{other}, other_count);
}

// The fused search for the n-th byte equal to `value` (n from 1) before
// end, end being min(the terminator's index, max): its index, or end where
// there are fewer, with n left less the bytes passed (0 where found),
// measuring the text as it counts. The first kProbe bytes are looked at
// one by one: where the byte sought or the end is among them, no vector
// call is made.
inline int find_nth_or_end(const byte *s, int max, byte value, int &n)
{
    const int probe = max < kProbe ? max : kProbe;
    const bool wanted = n >= 1;
    const int i = scalar::find_nth_or_end(s, probe, OneByte{value}, n);
    if ((wanted && n == 0) || i < probe || probe == max)
        return i;
    return probe + TAGWEFT_MEASURING_SCAN(find_nth_or_end, scalar::find_nth_or_end, s + probe, max - probe,
                                          OneByte{value}, n);
}

// The number of members of d.plus in [from, end) less the number of
// members of d.minus, end being min(the terminator's index, max), given in
// `end`, measuring the text as it counts; in `last`, the index of the last
// member of either set there, or from - 1. s[from] must be a byte of the
// text or its terminator. The vector forms need the bytes that step to fit
// one NibbleKeyed set, and both sets to have ranges (fits_difference).
inline int count_difference_to_end(const byte *s, int from, int max, const CountDifference &d, int &end, int &last)
{
    return TAGWEFT_MEASURING_SCAN(count_difference_to_end, scalar::count_difference_to_end, s, from, max, d, end,
                                  last);
}
constexpr bool fits_difference(const CountDifference &d)
{
    return d.by_keys && has_ranges(d.plus) && has_ranges(d.minus);
}

// Removes the members of `set` from the text up to min(the terminator's
// index, max), given in `length`, measuring it as it goes, the other bytes
// moving forward in their order; returns the end of the bytes kept, and the
// places freed after them are set to `pad`. Nothing at or past the
// terminator is written, nor anything before the first member, so a text
// without members is only read.
inline int remove_members_to_end(byte *s, int max, Keyed set, byte pad, int &length)
{
    if (max <= 0 || s[0] == 0) {
        length = 0;
        return 0;
    }
    return TAGWEFT_MEASURING_SCAN(remove_members_to_end, scalar::remove_members_to_end<Keyed>, s, max, set, pad,
                                  length);
}

// Overwrites with `value` every byte of the text up to min(the terminator's
// index, max) that is not a member of `keep`, measuring it as it goes: that
// length. `keep` must hold `value` itself and no byte from 128 on
// (fits_replacement). A byte is written only where it changes, or (in the
// vector forms) where the register of 16 or 32 bytes that holds it has a
// byte that changes: a text that needs no change is only read. Nothing at
// or past the terminator is written.
inline int replace_members_to_end(byte *s, int max, Table keep, byte value)
{
    if (max <= 0 || s[0] == 0)
        return 0;
    return TAGWEFT_MEASURING_SCAN(replace_members_to_end, scalar::replace_members_to_end<Table>, s, max, keep, value);
}
constexpr bool fits_replacement(const ByteSet &keep, byte value)
{
    const ByteRanges &r = keep.ranges();
    return fits_table(keep) && keep.contains(value) && r.count > 0 && !r.complement &&
           r.lo[r.count - 1] + r.span[r.count - 1] < 128;
}

// Scanning back from to - 1, each member of u.closes is one more close
// pending and each member of u.opens cancels one while any is pending: the
// index of the first open met with none pending, or from - 1. It also
// counts the bytes equal to u.counted[0] and u.counted[1] that it passes,
// those after the index it returns, in counts[0] and counts[1]. The vector
// forms need the sets to fit the nibble lookups (fits_unmatched).
inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    return TAGWEFT_SCAN(from, to, find_last_unmatched_counting, scalar::find_last_unmatched_counting, s, from, to, u,
                        counts);
}
constexpr bool fits_unmatched(const CountedUnmatched &u)
{
    return u.keyed && u.by_nibbles && has_ranges(u.opens) && has_ranges(u.closes);
}

// The fused search that comes before the backward scan above: the index of
// the first member of u.opens or u.closes before end, end being min(the
// terminator's index, max), or end where there is none, measuring the text
// as it searches (vector/enclosing.hpp); in counts, the bytes before it
// equal to u.counted[0] and u.counted[1]. The first kProbe bytes are looked
// at one by one: where the byte sought or the end is among them, no vector
// call is made. The vector forms with a byte shuffle find every byte with a
// role, the counted ones and the terminator by one nibble lookup
// (fits_first_role).
inline int find_first_role_or_end(const byte *s, int max, const CountedUnmatched &u, int (&counts)[2])
{
    const int probe = max < kProbe ? max : kProbe;
    const int i = scalar::find_first_role_or_end(s, probe, u, counts);
    if (i < probe || probe == max)
        return i;
    return TAGWEFT_MEASURING_SCAN(find_first_role_or_end, scalar::find_first_role_or_end, s, max, u, counts);
}
constexpr bool fits_first_role(const CountedUnmatched &u)
{
    return fits_unmatched(u) && u.members[0] == NibbleKeyed::kNone;
}

// Scanning forward from s[from], each of the pairs' depths rises at its
// opens and falls at its closes; every depth must be 0 or 1 on entry. The
// index of the first byte that would take a depth outside 0..1, or of the
// first member b of the pairs with bit b of `barred` set, or min(the
// terminator's index, max); with the depths updated to their values just
// before it, measuring the text as it scans. s[from] must be a byte of the
// text or its terminator. The vector forms need every member below 32, in
// one NibbleKeyed set that leaves nibble 0 to the terminator, and each set
// to have ranges (fits_depth_pairs).
inline int find_first_depth_break_or_end(const byte *s, int from, int max, const DepthPairs &pairs,
                                         std::uint32_t barred, int (&depth)[DepthPairs::kCount])
{
    return TAGWEFT_MEASURING_SCAN(find_first_depth_break_or_end, scalar::find_first_depth_break_or_end, s, from, max,
                                  pairs, barred, depth);
}
constexpr bool fits_depth_pairs(const DepthPairs &p)
{
    bool ranges = true;
    for (int k = 0; k < DepthPairs::kCount; ++k)
        ranges = ranges && has_ranges(p.opens[k]) && has_ranges(p.closes[k]);
    return ranges && p.below_32 && fits_keyed(p.all);
}

// Scanning forward from s[from], the depth rises at each pair.open and
// falls at each pair.close: the index of the first close met at depth 0, or
// min(the terminator's index, max), with `depth` (0 or more on entry)
// updated to its value just before it, measuring the text as it scans.
// s[from] must be a byte of the text or its terminator. The vector forms
// need both bytes to fit one NibbleKeyed set (fits_braces).
inline int find_depth_below_or_end(const byte *s, int from, int max, const BracePair &pair, int &depth)
{
    if (from < max && s[from] == 0)
        return from;
    return TAGWEFT_MEASURING_SCAN(find_depth_below_or_end, scalar::find_depth_below_or_end, s, from, max, pair,
                                  depth);
}
constexpr bool fits_braces(const BracePair &p) { return p.open != p.close && fits_keyed(p.either); }

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1. Reads s[from + min(a, b) .. to - 1 + max(a, b)] at most.
inline int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    return TAGWEFT_SCAN(from, to, find_last_pair, scalar::find_last_pair, s, from, to, a, pa, b, pb);
}

// The fused pair search: the highest q in [1, length) with s[q - 1] ==
// first and s[q] == second, or -1, length being min(the terminator's index,
// max), measuring the text as it searches (vector/last_pair.hpp).
inline int find_last_pair_to_end(const byte *s, int max, byte first, byte second, int &length)
{
    return TAGWEFT_MEASURING_SCAN(find_last_pair_to_end, scalar::find_last_pair_to_end, s, max, OneByte{first},
                                  OneByte{second}, length);
}

// The highest k in [from, to) with s[k + p.at[i]] == p.value[i] for each
// of the first p.count places, or from - 1; `others` some of the windows in
// [from, k) that line up too (those the same register found), bit i for
// window k - 32 + i, so that they need no search of their own. Reads
// s[from + the least place .. to - 1 + the greatest] at most.
inline int find_last_places(const byte *s, int from, int to, const Places &p, std::uint32_t &others)
{
    return TAGWEFT_SCAN(from, to, find_last_places, scalar::find_last_places, s, from, to, p, others);
}

#undef TAGWEFT_SCAN
#undef TAGWEFT_MEASURING_SCAN
#undef TAGWEFT_UNCHECKED_CALL

} // namespace
} // namespace tagweft::scan
