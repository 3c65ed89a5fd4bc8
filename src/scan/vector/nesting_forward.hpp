// SPDX-License-Identifier: MIT
// The forward nesting scans: where the nesting of three pairings of markers
// first breaks (find_first_depth_break_or_end in scan.hpp), and where the depth of
// one pair of bytes first goes below 0 (find_depth_below_or_end).
#pragma once

#include <cstdint>
#include <cstring>

#include "scan/scalar.hpp"
#include "scan/vector/count.hpp"
#include "scan/vector/matchers.hpp"
#include "scan/vector/search.hpp"

namespace tagweft::scan::vector {
namespace {

// A barred byte's roles: it steps and opens a pairing of its own, bit 3.
inline constexpr int kBarredRoles = DepthPairs::kBarredBit | DepthPairs::kBarredBit << DepthPairs::kOpensShift;

// Each byte's roles in the pairs at every lane of a register, the bits of
// DepthPairs::roles with kBarredRoles where the byte is barred or is the
// terminator, kept in the lanes that the filter found to hold a member or
// the terminator. The terminator so breaks like a barred byte, and the
// scan needs no test of its own for it. With a byte shuffle (the
// members fit one NibbleKeyed set): each lane's low nibble looks up the
// roles of the one member it stands for, one shuffle and one AND on top of
// the filter's work ...
template <Ops V>
struct Roles;
template <ShuffleOps V>
struct Roles<V> {
    Roles(const DepthPairs &p, std::uint32_t barred)
    {
        std::int8_t table[16];
        std::memcpy(table, p.nibble_roles.data(), sizeof table);
        // Nibble 0 stands for no member but the terminator (fits_keyed), and
        // each barred member for itself.
        table[0] = static_cast<std::int8_t>(kBarredRoles);
        for (std::uint32_t rest = barred; rest != 0; rest &= rest - 1)
            table[lowest_bit(rest) & 15] = static_cast<std::int8_t>(table[lowest_bit(rest) & 15] | kBarredRoles);
        by_nibble = V::table16(table);
    }
    typename V::reg operator()(typename V::reg v, typename V::reg members) const
    {
        return V::bit_and(members, V::lookup_ascii(by_nibble, v));
    }
    typename V::reg by_nibble;
};
// ... or without one, each set matched by its ranges, and the barred bytes
// one by one, kept in the lanes of `members` too (the first block's lanes
// before the scan's start are none).
template <Ops V>
    requires(!V::kHasShuffle)
struct Roles<V> {
    Roles(const DepthPairs &p, std::uint32_t barred)
        : open{RangeMatcher<V>(p.opens[0].ranges()), RangeMatcher<V>(p.opens[1].ranges()),
               RangeMatcher<V>(p.opens[2].ranges())},
          close{RangeMatcher<V>(p.closes[0].ranges()), RangeMatcher<V>(p.closes[1].ranges()),
                RangeMatcher<V>(p.closes[2].ranges())}
    {
        barred_values[barred_count++] = V::zero();
        for (int b = 1; b < 32; ++b)
            if (((barred >> b) & 1) != 0)
                barred_values[barred_count++] = V::set1(b);
    }
    typename V::reg operator()(typename V::reg v, typename V::reg members) const
    {
        typename V::reg roles = V::zero();
        for (int k = 0; k < DepthPairs::kCount; ++k) {
            const typename V::reg o = open[k].match(v), c = close[k].match(v);
            roles = V::bit_or(roles, V::bit_and(V::bit_xor(o, c), V::set1(1 << k)));
            roles = V::bit_or(roles, V::bit_and(V::bit_andnot(c, o), V::set1(1 << (DepthPairs::kOpensShift + k))));
        }
        for (int j = 0; j < barred_count; ++j)
            roles = V::bit_or(roles, V::bit_and(V::eq(v, barred_values[j]), V::set1(kBarredRoles)));
        return V::bit_and(roles, members);
    }
    RangeMatcher<V> open[DepthPairs::kCount], close[DepthPairs::kCount];
    typename V::reg barred_values[32];
    int barred_count = 0;
};

// Scanning forward, each pairing's depth rises at its opens and falls at its
// closes: the index of the first byte that would take one outside 0..1, or
// that is barred, or min(the terminator's index, max), with the depths as
// they are just before it; one pass that measures the text as it scans.
// Every depth must be 0 or 1 on entry; the pairs' members are the markers
// (scan.hpp asserts what this needs of them: below 32, one NibbleKeyed set,
// ranges). s[from] must be a byte of the text or its terminator.
//
// The loads are aligned blocks of two registers, from the block that holds
// s[from], its lanes before s[from] passed over. The filter finds the
// members and the terminator in one lookup, and the terminator breaks as a
// barred byte would, so each block read holds a byte of the text not yet
// passed, and no page the text does not occupy is touched. The block that
// breaks, or reaches max, is left to the byte-by-byte scan, which finds the
// byte (or the terminator) and the depths before it.
//
// While a depth stays within 0..1, its pairing's opens and closes take turns,
// so its depth before any byte is the depth carried in, flipped by each of
// its members before that byte: the XOR of its step bits from lane 0 up. A
// member breaks where it opens at depth 1 or closes at depth 0, that is where
// its open bit equals its depth bit. The three pairings' bits share one
// register, so one pass serves all three. Blocks in which the filter finds
// no member are passed over with one branch.
template <Ops V>
int find_first_depth_break_or_end(const byte *s, int from, int max, const DepthPairs &p, std::uint32_t barred,
                                  int (&depth)[DepthPairs::kCount])
{
    constexpr int W = V::kWidth;
    constexpr std::intptr_t kBlock = 2 * W;
    static_assert(DepthPairs::kCount == 3);
    if (from >= max)
        return max;
    barred &= p.members_below_32;
    const Roles<V> roles_of(p, barred);
    const auto filter = zero_matcher<V>(Keyed{&p.all});
    // A barred byte is taken as the open of a fourth pairing that is always
    // open, so that it breaks like any open at depth 1.
    constexpr int kBarred = DepthPairs::kBarredBit;
    const typename V::reg step_bits = V::set1(DepthPairs::kStepBits | kBarred);
    // The depths carried in, one bit a pairing as in the roles, in every
    // lane. They stay in a register: each register's flips reach the next
    // through a broadcast, not through a scalar.
    typename V::reg carried = V::set1(depth[0] | depth[1] << 1 | depth[2] << 2 | kBarred);
    // Where a block holds one or two members, they go one by one through the
    // packed steps instead (DepthPairs::steps), which costs less than the
    // register's work; `packed` then holds the depths, and `carried` only
    // once the next block is worked out as registers. Here the packed depths
    // are the depths themselves, pair k's in byte k, not 1 above them as
    // DepthPairs::pack keeps them: a depth that leaves 0..1 by one step is
    // 2, or 0xFF with a borrow from the byte above, and either way has a bit
    // of kOutside set, so one OR and one test see a break in either of a
    // block's two steps (a borrow can only follow a break already seen).
    // The packed steps of this call hold the barred bytes too: the steps of
    // DepthPairs with 2 more in a fourth byte for a barred byte, a byte that
    // stands at 0 otherwise, so a barred byte breaks as a depth does. The
    // terminator steps as a barred byte.
    constexpr std::uint32_t kHeldByte = std::uint32_t{1} << 24, kOutside = 0xFEFEFEFE;
    std::uint32_t steps[32];
    std::memcpy(steps, p.steps.data(), sizeof steps);
    steps[0] += 2 * kHeldByte;
    for (std::uint32_t rest = barred; rest != 0; rest &= rest - 1)
        steps[lowest_bit(rest)] += 2 * kHeldByte;
    std::uint32_t packed = 0;
    bool in_register = true;
    auto unpack = [](std::uint32_t d) {
        return V::set1(static_cast<int>((d & 1) | ((d >> 7) & 2) | ((d >> 14) & 4)) | kBarred);
    };
    // The depths as the scan holds them, into `to`.
    auto unpack_into = [&](int (&to)[DepthPairs::kCount]) {
        const int d = V::first_lane(in_register ? carried : unpack(packed));
        for (int k = 0; k < DepthPairs::kCount; ++k)
            to[k] = (d >> k) & 1;
    };
    const std::intptr_t start = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s + from));
    const std::intptr_t room = max - from;
    auto load = [start](std::intptr_t rel) {
        return V::load_aligned(reinterpret_cast<const byte *>(static_cast<std::uintptr_t>(start + rel)));
    };
    // A block of one or two members, `rel` bytes from s[from], with their
    // bits in `found` (not 0) and `rest` (found without its lowest): true
    // where one breaks; otherwise the depths are taken past them.
    auto packed_breaks = [&](std::intptr_t rel, std::uint64_t found, std::uint64_t rest) {
        if (in_register) {
            const int d = V::first_lane(carried);
            packed = static_cast<std::uint32_t>((d & 1) | ((d >> 1) & 1) << 8 | ((d >> 2) & 1) << 16);
            in_register = false;
        }
        const int block = from + static_cast<int>(rel);
        const std::uint32_t once = packed + steps[s[block + lowest_bit64(found)]];
        const std::uint32_t twice = rest != 0 ? once + steps[s[block + lowest_bit64(rest)]] : once;
        if (((once | twice) & kOutside) != 0) [[unlikely]]
            return true;
        packed = twice;
        return false;
    };
    // rel is the block's place from s[from]: below 0 for the first block
    // only, whose lanes before s[from] are taken as no member. That block is
    // taken before the loop, so that the loop's blocks need no test of it:
    // by packed steps where it holds one or two members, and byte by byte
    // where it holds more (a stretch that starts among many markers).
    std::intptr_t rel = -(start % kBlock);
    if (rel < 0 && rel + kBlock <= room) {
        const typename V::reg x = load(rel), y = load(rel + W);
        const std::uint64_t found = (V::bits(filter.match(x)) | std::uint64_t{V::bits(filter.match(y))} << W) &
                                    ~std::uint64_t{0} << -rel;
        const std::uint64_t rest = found & (found - 1);
        if ((rest & (rest - 1)) != 0) {
            const int next = from + static_cast<int>(rel + kBlock);
            const int stop = scalar::find_first_depth_break_or_end(s, from, next, p, barred, depth);
            if (stop < next)
                return stop;
            carried = V::set1(depth[0] | depth[1] << 1 | depth[2] << 2 | kBarred);
        } else if (found != 0 && packed_breaks(rel, found, rest)) {
            unpack_into(depth);
            return scalar::find_first_depth_break_or_end(s, from, max, p, barred, depth);
        }
        rel += kBlock;
    }
    for (; rel + kBlock <= room; rel += kBlock) {
        const typename V::reg x = load(rel), y = load(rel + W);
        const typename V::reg in_x = filter.match(x), in_y = filter.match(y);
        if (!V::any(V::bit_or(in_x, in_y))) [[likely]]
            continue;
        const std::uint64_t found = V::bits(in_x) | std::uint64_t{V::bits(in_y)} << W;
        if (const std::uint64_t rest = found & (found - 1); (rest & (rest - 1)) == 0) {
            if (packed_breaks(rel, found, rest))
                break;
            continue;
        }
        if (!in_register) {
            carried = unpack(packed);
            in_register = true;
        }
        // The steps take four bits, so x's stand in the low nibbles and y's
        // in the high ones of one register, and one prefix XOR serves both.
        const typename V::reg rx = roles_of(x, in_x), ry = roles_of(y, in_y);
        const typename V::reg sx = V::bit_and(rx, step_bits), sy = V::bit_and(ry, step_bits);
        const typename V::reg after = V::prefix_xor(V::bit_or(sx, V::shift_left_4(sy)));
        const typename V::reg last = V::broadcast_last(after);
        // Only the low nibbles of `carried` and `mid` count; their high ones
        // are passed over by the steps' masks.
        const typename V::reg bx = V::bit_and(sx, V::bit_xor(V::bit_xor(V::shift_right_4(rx), after), carried));
        const typename V::reg mid = V::bit_xor(carried, last);
        const typename V::reg by = V::bit_and(sy, V::bit_xor(V::shift_right_4(V::bit_xor(ry, after)), mid));
        if (any_nonzero<V>(V::bit_or(bx, by)))
            break;
        carried = V::bit_xor(mid, V::shift_right_4(last));
    }
    unpack_into(depth);
    // The block where the loop stopped, s[from] or later.
    const int i = rel > 0 ? from + static_cast<int>(rel) : from;
    return scalar::find_first_depth_break_or_end(s, i, max, p, barred, depth);
}

// The closes among a register's lanes (one bit each, lane 0 lowest) whose
// nearest brace below them in the register is not an open. An open and the
// close that is the next brace after it take the depth back to where it was
// before the open, so only the other closes can take it lower than the
// depth carried in: where there are no more of them than that depth, no lane
// goes below 0. Each open's bit, moved up one lane and added to the lanes
// without a brace, carries through those lanes into the next brace.
inline int unpaired_closes(std::uint32_t opens, std::uint32_t closes)
{
    const std::uint32_t after_an_open = (opens << 1) + ~(opens | closes);
    return count_bits(closes & ~after_an_open);
}

// The matcher of both braces and the terminator: with a byte shuffle, one
// lookup in the pair's own table (no table to make on the way in).
template <Ops V>
auto brace_stops(const BracePair &pair)
{
    return zero_matcher<V>(Keyed{&pair.either});
}
template <ShuffleOps V>
auto brace_stops(const BracePair &pair)
{
    struct Stops {
        typename V::reg match(typename V::reg v) const { return V::eq(V::lookup_ascii(held, v), v); }
        typename V::reg held;
    };
    return Stops{V::table16(reinterpret_cast<const std::int8_t *>(pair.stops.data()))};
}

// Scanning forward from s[from], the depth rises at each pair.open and
// falls at each pair.close: the index of the first close met at depth 0, or
// min(the terminator's index, max), with the depth updated; one pass that
// measures the text as it scans. The loads are aligned, as the length
// measure's (length.hpp): the register that holds s[from] with the lanes
// before it passed over, registers up to a multiple of four registers, then
// four a step; each block read holds a byte of the text not yet passed, so
// no page the text does not occupy is touched. s[from] must be a byte of the
// text or its terminator.
//
// A step of four registers that holds neither brace nor the terminator
// costs one lookup and one comparison a register (the braces and 0 in one
// table) and one branch. While the depth is 4W or more, no lane of a step
// can take it below 0, and the step's braces are only counted. Below that,
// each register is taken on its own: where it holds no more closes than the
// depth carried in, besides those that close an open right before them
// (unpaired_closes), the depth only counts its braces; otherwise the depth at
// each lane is the depth carried in plus the steps summed from lane 0 up
// (+1 at an open, -1 at a close), and the first lane below 0 is the close
// sought. Those sums are exact in signed bytes: the depth is below the
// closes, so depth plus opens stays below the lanes' number.
template <Ops V>
int find_depth_below_or_end(const byte *s, int from, int max, const BracePair &pair, int &depth)
{
    constexpr int W = V::kWidth;
    constexpr std::intptr_t kStep = 4 * W;
    if (from >= max)
        return max;
    const auto stops = brace_stops<V>(pair);
    const typename V::reg opens = V::set1(pair.open), closes = V::set1(pair.close), zero = V::zero();
    const std::intptr_t start = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s + from));
    const std::intptr_t room = max - from;
    auto load = [start](std::intptr_t rel) {
        return V::load_aligned(reinterpret_cast<const byte *>(static_cast<std::uintptr_t>(start + rel)));
    };
    int d = depth, found = max;
    // The register v, `rel` bytes from s + from (rel from -(W - 1) on): its
    // lanes from `lo` on and before the end. True where the scan ends in it,
    // at `found`, with `depth` set.
    auto one = [&](std::intptr_t rel, typename V::reg v) {
        const int lo = rel < 0 ? static_cast<int>(-rel) : 0;
        const bool last = rel + W >= room;
        // First what one lookup tells: no brace and no terminator, or the
        // terminator before any brace (a short text's one register).
        if (const std::uint32_t first = V::bits(stops.match(v)) & lanes_from(lo); first == 0) {
            if (!last)
                return false;
        } else if (const std::intptr_t k = rel + lowest_bit(first); k < room && s[from + k] == 0) {
            found = from + static_cast<int>(k);
            depth = d;
            return true;
        }
        int hi = last ? static_cast<int>(room - rel) : W;
        const std::uint32_t ends = V::bits(V::eq(v, zero)) & lanes_from(lo) & ~lanes_from(hi);
        if (ends != 0)
            hi = lowest_bit(ends);
        const std::uint32_t lanes = lanes_from(lo) & ~lanes_from(hi);
        const typename V::reg at_open = V::eq(v, opens), at_close = V::eq(v, closes);
        const std::uint32_t open_bits = V::bits(at_open) & lanes, close_bits = V::bits(at_close) & lanes;
        const int open_count = count_bits(open_bits), close_count = count_bits(close_bits);
        if (unpaired_closes(open_bits, close_bits) > d) {
            // A match is -1: at_close - at_open is +1 at an open, -1 at a close.
            typename V::reg steps = V::sub(at_close, at_open);
            if (lo > 0)
                steps = V::bit_and(steps, lane_window<V>(lo, W));
            const std::uint32_t below = V::bits(V::gt(V::set1(-d), V::prefix_sums(steps))) & lanes;
            if (below != 0) {
                found = from + static_cast<int>(rel) + lowest_bit(below);
                depth = 0;
                return true;
            }
        }
        d += open_count - close_count;
        if (ends != 0 || last) {
            found = from + static_cast<int>(rel) + hi;
            depth = d;
            return true;
        }
        return false;
    };
    // Each step of four whole registers without the terminator: each lane's
    // step (-1, 0 or 1), and each register's depths as above.
    auto steps_of = [&](typename V::reg v) { return V::sub(V::eq(v, closes), V::eq(v, opens)); };
    auto inside = [&](std::intptr_t rel, typename V::reg v) {
        const typename V::reg at_open = V::eq(v, opens), at_close = V::eq(v, closes);
        const std::uint32_t open_bits = V::bits(at_open), close_bits = V::bits(at_close);
        if (unpaired_closes(open_bits, close_bits) > d)
            if (const std::uint32_t below =
                    V::bits(V::gt(V::set1(-d), V::prefix_sums(V::sub(at_close, at_open))))) {
                found = from + static_cast<int>(rel) + lowest_bit(below);
                depth = 0;
                return true;
            }
        d += count_bits(open_bits) - count_bits(close_bits);
        return false;
    };
    std::intptr_t rel = -(start % W);
    if (one(rel, load(rel)))
        return found;
    for (rel += W; (start + rel) % kStep != 0; rel += W)
        if (one(rel, load(rel)))
            return found;
    for (;; rel += kStep) {
        if (rel >= room) [[unlikely]] { // the step before ended at max
            depth = d;
            return max;
        }
        if (rel + kStep > room) [[unlikely]]
            break;
        const typename V::reg a = load(rel), b = load(rel + W), c = load(rel + 2 * W), e = load(rel + 3 * W);
        if (!V::any(V::bit_or(V::bit_or(stops.match(a), stops.match(b)), V::bit_or(stops.match(c), stops.match(e)))))
            [[likely]]
            continue;
        if (V::any(V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, e)), zero))) {
            // The scan ends in the terminator's register, if not before it.
            static_cast<void>(one(rel, a) || one(rel + W, b) || one(rel + 2 * W, c) || one(rel + 3 * W, e));
            return found;
        }
        if (d >= kStep) { // no lane of the step can take the depth below 0
            d += signed_sum<V>(V::add(V::add(steps_of(a), steps_of(b)), V::add(steps_of(c), steps_of(e))));
            continue;
        }
        if (inside(rel, a) || inside(rel + W, b) || inside(rel + 2 * W, c) || inside(rel + 3 * W, e))
            return found;
    }
    for (;; rel += W)
        if (one(rel, load(rel)))
            return found;
}

} // namespace
} // namespace tagweft::scan::vector
