// SPDX-License-Identifier: MIT
// The searches: the first and the last member of a set in a range, and the
// last window of two bytes at two places. Every load lies wholly inside
// [from, to): a range is covered by whole registers and, where it does not
// divide evenly, by one more register that ends exactly at `to` (or starts
// exactly at `from`) and overlaps the one before it; a range shorter than a
// register goes byte by byte.
#pragma once

#include "scan/scalar.hpp"
#include "scan/vector/matchers.hpp"

namespace tagweft::scan::vector {
namespace {

// In every loop below, the branch that ends it is marked unlikely, so that
// each step is laid out in one piece (see length.hpp).
//
// The index of the first member in [from, to), or `to`. After one register
// at `from`, the loads start at multiples of W in memory, so that none
// straddles two cache lines, and four registers are tested with one branch.
template <Ops V, class Set>
int find_first(const byte *s, int from, int to, Set set)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set))
        return scalar::find_first(s, from, to, set);
    const auto m = matcher<V>(set);
    if (const std::uint32_t bits = V::bits(m.match(V::load(s + from))))
        return from + lowest_bit(bits);
    int i = from + W - static_cast<int>(reinterpret_cast<std::uintptr_t>(s + from) % W);
    for (; i + 4 * W <= to; i += 4 * W) {
        const typename V::reg a = m.match(V::load(s + i)), b = m.match(V::load(s + i + W)),
                              c = m.match(V::load(s + i + 2 * W)), d = m.match(V::load(s + i + 3 * W));
        if (V::any(V::bit_or(V::bit_or(a, b), V::bit_or(c, d)))) [[unlikely]] {
            if (const std::uint32_t bits = V::bits(a))
                return i + lowest_bit(bits);
            if (const std::uint32_t bits = V::bits(b))
                return i + W + lowest_bit(bits);
            if (const std::uint32_t bits = V::bits(c))
                return i + 2 * W + lowest_bit(bits);
            return i + 3 * W + lowest_bit(V::bits(d));
        }
    }
    for (; i + W <= to; i += W)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + i))))
            return i + lowest_bit(bits);
    // The last register ends at `to`; the lanes it shares with the one
    // before hold no member, or the loop would have returned.
    if (i < to)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + to - W))))
            return to - W + lowest_bit(bits);
    return to;
}

// The index of the last member in [from, to), or from - 1; two registers a
// step, from the top.
template <Ops V, class Set>
int find_last(const byte *s, int from, int to, Set set)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set))
        return scalar::find_last(s, from, to, set);
    const auto m = matcher<V>(set);
    int i = to;
    for (; i - 2 * W >= from; i -= 2 * W) {
        const typename V::reg a = m.match(V::load(s + i - 2 * W)), b = m.match(V::load(s + i - W));
        if (V::any(V::bit_or(a, b))) [[unlikely]] {
            if (const std::uint32_t bits = V::bits(b))
                return i - W + highest_bit(bits);
            return i - 2 * W + highest_bit(V::bits(a));
        }
    }
    for (; i - W >= from; i -= W)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + i - W))))
            return i - W + highest_bit(bits);
    if (i > from)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + from))))
            return from + highest_bit(bits);
    return from - 1;
}

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1: registers of W windows at a time from the top, each the bytes
// at offset a of its windows against pa and those at offset b against pb.
//
// One register ends at `to`; the others are placed so that their loads at
// offset a are aligned, which keeps those from straddling two cache lines,
// and are tested four at a time, one branch for 4W windows. The last
// register starts at `from` and overlaps the one above it. A register that
// overlaps one already tested finds no window there, so every hit it has is
// new.
template <Ops V>
int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    constexpr int W = V::kWidth;
    if (to - from < W)
        return scalar::find_last_pair(s, from, to, a, pa, b, pb);
    const typename V::reg first = V::set1(pa), second = V::set1(pb);
    auto hits = [&](int at) { // the windows at..at + W - 1
        return V::bit_and(V::eq(V::load(s + at + a), first), V::eq(V::load(s + at + b), second));
    };
    if (const std::uint32_t bits = V::bits(hits(to - W)))
        return to - W + highest_bit(bits);
    // Up to the next window whose byte at offset a is aligned: still at most
    // to - 1, and the windows from to - W up are done.
    const auto misalign = static_cast<int>(reinterpret_cast<std::uintptr_t>(s + to - W + a) % W);
    int k = to - W + (W - misalign) % W;
    for (; k - 4 * W >= from; k -= 4 * W) {
        const typename V::reg r0 = hits(k - 4 * W), r1 = hits(k - 3 * W), r2 = hits(k - 2 * W), r3 = hits(k - W);
        if (V::any(V::bit_or(V::bit_or(r0, r1), V::bit_or(r2, r3)))) [[unlikely]] {
            if (const std::uint32_t bits = V::bits(r3))
                return k - W + highest_bit(bits);
            if (const std::uint32_t bits = V::bits(r2))
                return k - 2 * W + highest_bit(bits);
            if (const std::uint32_t bits = V::bits(r1))
                return k - 3 * W + highest_bit(bits);
            return k - 4 * W + highest_bit(V::bits(r0));
        }
    }
    for (; k - W >= from; k -= W)
        if (const std::uint32_t bits = V::bits(hits(k - W)))
            return k - W + highest_bit(bits);
    if (k > from)
        if (const std::uint32_t bits = V::bits(hits(from)))
            return from + highest_bit(bits);
    return from - 1;
}

// A run of byte values lo..lo + span that holds no member of a set and not
// 0, around one byte value; span < 0 where there is none (the byte is a
// member or 0, or the set's ranges do not tell).
struct Gap {
    int lo = 0, span = -1;
};
inline Gap gap_around(const ByteSet &set, byte b)
{
    const ByteRanges &r = set.ranges();
    if (b == 0 || r.count <= 0)
        return {};
    int lo = 1, hi = 255;
    for (int k = 0; k < r.count; ++k) {
        const int first = r.lo[k], last = r.lo[k] + r.span[k];
        if (r.complement) { // the ranges of the bytes that are no members
            if (b >= first && b <= last)
                return {first > 1 ? first : 1, last - (first > 1 ? first : 1)};
        } else if (last < b) {
            lo = last + 1;
        } else if (first > b) {
            hi = first - 1;
            break;
        } else {
            return {};
        }
    }
    return r.complement ? Gap{} : Gap{lo, hi - lo};
}

// The fused search: the index of the first byte in [from, max) that is a
// member or the terminator, or max, in one pass that measures the text as
// it searches. The loads are aligned, as the length measure's
// (length.hpp): the register that holds s[from] with the lanes before it
// passed over, registers up to a multiple of four registers, then four a
// step; each block read holds a byte of the text not yet passed, so no page
// the text does not occupy is touched. s[from] must be a byte of the text
// or its terminator. The matcher M finds a member or the terminator
// (with_zero_matcher).
//
// Where the set `gaps` has a run of values with no member around the first
// byte (a word of letters, a run of spaces), the steps are first
// passed while all their bytes lie in it: a run of one value by equality,
// a run of every value from some byte up by the step's least bytes alone
// (as the length measure tests), any other by an unsigned range test of the
// four registers' least value, about half the work of the nibble lookups.
// A step with a byte outside it is tested in full; after a few such steps
// without a member (text of mixed bytes) the steps are tested in full
// from then on.
template <Ops V, class M>
int find_first_or_end_by(const byte *s, int from, int max, const M &m, const ByteSet *gaps = nullptr)
{
    constexpr int W = V::kWidth;
    constexpr std::uintptr_t kStep = 4 * W;
    constexpr int kLapse = 8;
    using reg = typename V::reg;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s + from);
    const std::uintptr_t room = static_cast<std::uintptr_t>(max - from);
    auto found = [&](std::uintptr_t place) {
        const std::uintptr_t i = place - start;
        return i < room ? from + static_cast<int>(i) : max;
    };
    auto at_ = [](std::uintptr_t a) { return reinterpret_cast<const byte *>(a); };
    auto bits = [](reg h) { return hit_bits<V, M>(h); };
    std::uintptr_t at = start - start % W;
    if (const std::uint32_t first = bits(hits_of<V>(m, V::load_aligned(at_(at)))) >> (start % W))
        return found(start + static_cast<std::uintptr_t>(lowest_bit(first)));
    for (at += W; at % kStep != 0; at += W) {
        if (at - start >= room)
            return max;
        if (const std::uint32_t b = bits(hits_of<V>(m, V::load_aligned(at_(at)))))
            return found(at + static_cast<std::uintptr_t>(lowest_bit(b)));
    }
    // The first member or terminator of the step at p, or 0 for none.
    // Inlined into each loop that calls it, the full loop above all: called
    // from four places, it would otherwise be a call in every step.
    auto in_step = [&](const byte *p, std::uintptr_t a, int &result) __attribute__((always_inline)) {
        const reg h0 = hits_of<V>(m, V::load_aligned(p)), h1 = hits_of<V>(m, V::load_aligned(p + W)),
                  h2 = hits_of<V>(m, V::load_aligned(p + 2 * W)), h3 = hits_of<V>(m, V::load_aligned(p + 3 * W));
        if (!any_hit<V, M>(V::bit_or(V::bit_or(h0, h1), V::bit_or(h2, h3)))) [[likely]]
            return false;
        if (const std::uint32_t k = bits(h0))
            result = found(a + static_cast<std::uintptr_t>(lowest_bit(k)));
        else if (const std::uint32_t k1 = bits(h1))
            result = found(a + W + static_cast<std::uintptr_t>(lowest_bit(k1)));
        else if (const std::uint32_t k2 = bits(h2))
            result = found(a + 2 * W + static_cast<std::uintptr_t>(lowest_bit(k2)));
        else
            result = found(a + 3 * W + static_cast<std::uintptr_t>(lowest_bit(bits(h3))));
        return true;
    };
    int result = max;
    // s[from] is neither a member nor the terminator, or the search would
    // have ended: the gap is the one around it.
    const Gap gap = gaps != nullptr ? gap_around(*gaps, s[from]) : Gap{};
    // Passes the steps while `in_gap` holds for all their bytes; at a step
    // where it does not, tests it in full, up to kLapse such steps. Whether
    // the search ended, with `result`.
    auto pass_gap = [&](auto in_gap) {
        for (int lapse = 0; lapse < kLapse; at += kStep) {
            if (at - start >= room) [[unlikely]] {
                result = max;
                return true;
            }
            const byte *p = at_(at);
            if (in_gap(p)) [[likely]]
                continue;
            if (in_step(p, at, result))
                return true;
            ++lapse;
        }
        return false;
    };
    auto loads = [](const byte *p, int k) { return V::load_aligned(p + k * W); };
    if (gap.span == 0) {
        // One value: every byte equal to it.
        const reg value = V::set1(gap.lo);
        if (pass_gap([&](const byte *p) {
                return V::bits(V::bit_and(V::bit_and(V::eq(loads(p, 0), value), V::eq(loads(p, 1), value)),
                                          V::bit_and(V::eq(loads(p, 2), value), V::eq(loads(p, 3), value)))) ==
                       V::kAllLanes;
            }))
            return result;
    } else if (gap.span > 0 && gap.lo + gap.span == 255) {
        // Every value from lo on: the step's least bytes are all at least lo.
        const reg lowest = V::set1(gap.lo);
        if (pass_gap([&](const byte *p) {
                const reg least = V::min_u8(V::min_u8(loads(p, 0), loads(p, 1)), V::min_u8(loads(p, 2), loads(p, 3)));
                return V::bits(V::eq(V::min_u8(least, lowest), lowest)) == V::kAllLanes;
            }))
            return result;
    } else if (gap.span > 0) {
        // b lies in the gap when b - lo is at most span, taken modulo 256:
        // when lo - 1 - b, its complement, is at least 255 - span. The
        // least of that over the step's four registers tells for all.
        const reg below = V::set1(gap.lo - 1), floor = V::set1(255 - gap.span);
        if (pass_gap([&](const byte *p) {
                const reg least = V::min_u8(V::min_u8(V::sub(below, loads(p, 0)), V::sub(below, loads(p, 1))),
                                            V::min_u8(V::sub(below, loads(p, 2)), V::sub(below, loads(p, 3))));
                return V::bits(V::eq(V::min_u8(least, floor), floor)) == V::kAllLanes;
            }))
            return result;
    }
    for (;; at += kStep) {
        if (at - start >= room) [[unlikely]]
            return max;
        if (in_step(at_(at), at, result)) [[unlikely]]
            return result;
    }
}

template <Ops V, class Set>
int find_first_or_end(const byte *s, int from, int max, Set set)
{
    if (from >= max)
        return max;
    return with_zero_matcher<V>(set, [&](const auto &m) {
        if constexpr (std::is_same_v<Set, Table>)
            return find_first_or_end_by<V>(s, from, max, m, set.set);
        else
            return find_first_or_end_by<V>(s, from, max, m);
    });
}

} // namespace
} // namespace tagweft::scan::vector
