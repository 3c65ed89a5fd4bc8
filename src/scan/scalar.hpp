// SPDX-License-Identifier: MIT
// The scanning primitives byte by byte: the portable form of every scan in
// scan.hpp, and the form the vector kernels fall back on for the bytes that
// do not fill a register. The functions have internal linkage, so that each
// compilation, the vector ones with their own instruction sets among them,
// has a copy of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/shapes.hpp"

namespace tagweft::scan::scalar {
namespace {

template <class Set>
inline int find_first(const byte *s, int from, int to, Set set)
{
    while (from < to && !set.contains(s[from]))
        ++from;
    return from;
}

// The first byte in [from, max) that is a member or the terminator, or max
// (also when from is beyond max).
template <class Set>
inline int find_first_or_end(const byte *s, int from, int max, Set set)
{
    if (from >= max)
        return max;
    while (from < max && s[from] != 0 && !set.contains(s[from]))
        ++from;
    return from;
}

template <class Set>
inline int find_last(const byte *s, int from, int to, Set set)
{
    while (to > from && !set.contains(s[to - 1]))
        --to;
    return to - 1;
}

// The last member in [0, n), or -1, with n = min(the index of the
// terminator, max) in `length`.
template <class Set>
inline int find_last_to_end(const byte *s, int max, Set set, int &length)
{
    int last = -1, i = 0;
    for (; i < max && s[i] != 0; ++i)
        if (set.contains(s[i]))
            last = i;
    length = i;
    return last;
}

// The members of `set` in [from, to), with those of `other` in
// `other_count`.
template <class Set>
inline int count_two(const byte *s, int from, int to, Set set, Set other, int &other_count)
{
    int n = 0, m = 0;
    for (int i = from; i < to; ++i) {
        n += set.contains(s[i]);
        m += other.contains(s[i]);
    }
    other_count = m;
    return n;
}

// The bytes equal to `value` before min(the terminator's index, max), with
// that length in `length`.
inline int count_byte_to_end(const byte *s, int max, OneByte value, int &length)
{
    int n = 0, i = 0;
    for (; i < max && s[i] != 0; ++i)
        n += s[i] == value.value;
    length = i;
    return n;
}

// min(the index of the first zero byte at or after s, max).
inline std::size_t measure(const byte *s, std::size_t max)
{
    std::size_t i = 0;
    while (i < max && s[i] != 0)
        ++i;
    return i;
}

// The members of d.plus in [from, end) less those of d.minus, end being
// min(the terminator's index, max), given in `end`; in `last`, the index of
// the last member of either set there, or from - 1.
inline int count_difference_to_end(const byte *s, int from, int max, const CountDifference &d, int &end, int &last)
{
    int n = 0, i = from, at = from - 1;
    for (; i < max && s[i] != 0; ++i) {
        const int step = d.steps[s[i]];
        n += step;
        at = step != 0 ? i : at;
    }
    end = i < from ? from : i;
    last = at;
    return n;
}

// The index of the n-th byte (n from 1) equal to `value` before end, end
// being min(the terminator's index, max), or end where there are fewer; n
// is left less the bytes passed (0 where found). For n below 1 nothing is
// found.
inline int find_nth_or_end(const byte *s, int max, OneByte value, int &n)
{
    int i = 0;
    for (; i < max && s[i] != 0; ++i)
        if (s[i] == value.value && n > 0 && --n == 0)
            return i;
    return i;
}

// The compaction itself, from s[i] up to byte `until` or the terminator:
// each byte not a member moves to s[out]; i and out are left after it.
template <class Set>
inline void compact_to_end(byte *s, int &i, int until, Set set, int &out)
{
    for (; i < until && s[i] != 0; ++i) {
        const byte b = s[i];
        if (set.contains(b))
            continue;
        if (s[out] != b)
            s[out] = b;
        ++out;
    }
}

// Removes the members of `set` from the bytes before min(the terminator's
// index, max), that length given in `length`, and sets the bytes after those
// kept, up to it, to `pad`. A byte is stored only where its value changes:
// nothing is written before the first member.
template <class Set>
inline int remove_members_to_end(byte *s, int max, Set set, byte pad, int &length)
{
    int i = 0;
    while (i < max && s[i] != 0 && !set.contains(s[i]))
        ++i;
    int out = i;
    compact_to_end(s, i, max, set, out);
    length = i;
    for (int j = out; j < i; ++j)
        s[j] = pad;
    return out;
}

// Overwrites with `value` the bytes before min(the terminator's index, max)
// that are not members of `keep` and do not hold `value` yet: that length.
template <class Set>
inline int replace_members_to_end(byte *s, int max, Set keep, byte value)
{
    int i = 0;
    for (; i < max && s[i] != 0; ++i)
        if (!keep.contains(s[i]) && s[i] != value)
            s[i] = value;
    return i;
}

// Scanning back from to - 1 with `pending` closes carried in, each member of
// u.closes is one more close pending and each member of u.opens cancels one
// while any is pending: the index of the first open met with none pending,
// or from - 1, adding to `counts` the bytes equal to each counted value that
// it passes: those after the index it returns.
inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2],
                                        int pending)
{
    // The counts are kept here, not in `counts`, which the compiler would
    // otherwise have to store at every byte: the text's bytes may alias it.
    int n0 = counts[0], n1 = counts[1];
    int i = to - 1;
    // Where every byte with a role is below 128, eight bytes at once that
    // are all at or above the highest are passed with one test.
    const bool words = u.role_end <= 128;
    constexpr std::uint64_t kLanes = ~std::uint64_t{0} / 255;
    const std::uint64_t below = kLanes * static_cast<std::uint64_t>(u.role_end);
    for (; i >= from; --i) {
        if (words && (i - from) % 8 == 7) {
            std::uint64_t x;
            std::memcpy(&x, s + i - 7, 8);
            if (((x - below) & ~x & kLanes * 0x80) == 0) {
                i -= 7;
                continue;
            }
        }
        const byte r = u.roles[s[i]];
        if (r == 0)
            continue;
        if (r & CountedUnmatched::kOpens) {
            if (pending == 0)
                break;
            --pending;
        } else if (r & CountedUnmatched::kCloses) {
            ++pending;
        }
        n0 += (r & CountedUnmatched::kFirst) != 0;
        n1 += (r & CountedUnmatched::kSecond) != 0;
    }
    counts[0] = n0;
    counts[1] = n1;
    return i;
}

inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    counts[0] = counts[1] = 0;
    return find_last_unmatched_counting(s, from, to, u, counts, 0);
}

// The index of the first byte in [from, max) that would take a depth
// outside 0..1, or that is a barred member, or min(the terminator's index,
// max); the depths as they are just before it. Where every member is below
// 32, a byte below 32 adds its packed steps to the packed depths, and one
// test sees a depth leave 0..1 (DepthPairs::pack).
inline int find_first_depth_break_or_end(const byte *s, int from, int max, const DepthPairs &p, std::uint32_t barred,
                                         int (&depth)[DepthPairs::kCount])
{
    if (from >= max)
        return max;
    barred &= p.members_below_32;
    int i = from;
    if (p.below_32) {
        std::uint32_t packed = DepthPairs::pack(depth[0], depth[1], depth[2]);
        for (; i < max; ++i) {
            const byte b = s[i];
            if (b >= 32)
                continue;
            const std::uint32_t next = packed + p.steps[b];
            if (b == 0 || ((barred >> b) & 1) != 0 || !DepthPairs::packed_within(next))
                break;
            packed = next;
        }
        for (int k = 0; k < DepthPairs::kCount; ++k)
            depth[k] = static_cast<int>((packed >> (8 * k)) & 0xFF) - 1;
        return i;
    }
    for (; i < max && s[i] != 0; ++i) {
        if (s[i] < 32 && ((barred >> s[i]) & 1) != 0)
            return i;
        int next[DepthPairs::kCount];
        for (int k = 0; k < DepthPairs::kCount; ++k) {
            next[k] = depth[k] + p.opens[k].contains(s[i]) - p.closes[k].contains(s[i]);
            if (next[k] < 0 || next[k] > 1)
                return i;
        }
        for (int k = 0; k < DepthPairs::kCount; ++k)
            depth[k] = next[k];
    }
    return i;
}

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1: the windows at which a search string with those bytes at those
// places can begin.
inline int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    for (int k = to - 1; k >= from; --k)
        if (s[k + a] == pa && s[k + b] == pb)
            return k;
    return from - 1;
}

// The highest k in [from, to) with s[k + p.at[i]] == p.value[i] for each
// of the first p.count places, or from - 1; `others` some of the windows
// below k that line up too, bit i for window k - 32 + i (none here).
inline int find_last_places(const byte *s, int from, int to, const Places &p, std::uint32_t &others)
{
    others = 0;
    for (int k = to - 1; k >= from; --k) {
        int i = 0;
        while (i < p.count && s[k + p.at[i]] == p.value[i])
            ++i;
        if (i < p.count)
            continue;
        std::uint64_t run = p.run;
        if (p.run_at >= 0)
            __builtin_memcpy(&run, s + k + p.run_at, 8);
        if (run == p.run)
            return k;
    }
    return from - 1;
}

// The highest q in [1, length) with s[q - 1] == first and s[q] == second,
// or -1, length being min(the index of the terminator, max).
inline int find_last_pair_to_end(const byte *s, int max, OneByte first, OneByte second, int &length)
{
    int last = -1, i = 0;
    for (; i < max && s[i] != 0; ++i)
        if (i > 0 && s[i] == second.value && s[i - 1] == first.value)
            last = i;
    length = i;
    return last;
}

// Scanning forward from s[from], the depth rises at each pair.open and
// falls at each pair.close: the index of the first close met at depth 0,
// or min(the terminator's index, max), with `depth` (0 or more on entry)
// updated to its value just before it. s[from] must be a byte of the text
// or its terminator.
inline int find_depth_below_or_end(const byte *s, int from, int max, const BracePair &pair, int &depth)
{
    if (from >= max)
        return max;
    int i = from;
    for (; i < max && s[i] != 0; ++i) {
        if (s[i] == pair.close) {
            if (depth == 0)
                return i;
            --depth;
        } else if (s[i] == pair.open) {
            ++depth;
        }
    }
    return i;
}

// The index of the first member of u.opens or u.closes before end, end
// being min(the terminator's index, max), or end where there is none; in
// counts, the bytes before it equal to u.counted[0] and u.counted[1].
inline int find_first_role_or_end(const byte *s, int max, const CountedUnmatched &u, int (&counts)[2])
{
    int n0 = 0, n1 = 0, i = 0;
    for (; i < max && s[i] != 0; ++i) {
        const byte r = u.roles[s[i]];
        if (r & (CountedUnmatched::kOpens | CountedUnmatched::kCloses))
            break;
        n0 += (r & CountedUnmatched::kFirst) != 0;
        n1 += (r & CountedUnmatched::kSecond) != 0;
    }
    counts[0] = n0;
    counts[1] = n1;
    return i;
}

} // namespace
} // namespace tagweft::scan::scalar
