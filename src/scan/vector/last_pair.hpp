// SPDX-License-Identifier: MIT
// The fused pair search: the last place where two given bytes follow one
// another, found in the same pass that measures the text. The reverse
// substring search runs it first, so that a text without its filter's pair
// is read once, and one with it is searched from its last pair down.
//
// The loads that test for the terminator are aligned, as the length
// measure's (length.hpp): the register that holds s[0] with the lanes
// before it passed over, registers up to a multiple of four registers, then
// four a step, tested with one branch. Each block read holds a byte of the
// text not yet passed, so no page the text does not occupy is touched. The first byte of each pair
// is tested in a second load one byte lower, which lies in the register
// before (from s[0] on), already read.
#pragma once

#include <cstdint>

#include "scan/shapes.hpp"
#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

// The highest q in [1, length) with s[q - 1] == first and s[q] == second,
// or -1, length being min(the index of the text's terminator, max).
template <Ops V>
int find_last_pair_to_end(const byte *s, int max, OneByte first, OneByte second, int &length)
{
    constexpr int W = V::kWidth;
    constexpr std::uintptr_t kStep = 4 * W;
    length = 0;
    if (max <= 0)
        return -1;
    const typename V::reg one = V::set1(first.value), two = V::set1(second.value);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s);
    const auto room = static_cast<std::uintptr_t>(max);
    auto at_ = [](std::uintptr_t a) { return reinterpret_cast<const byte *>(a); };
    int last = -1;
    // One register's zeros and pair ends, its lane 0 at index `base`, with
    // `lanes` lanes that may hold text: records its last pair before the
    // end of the text, and tells whether the text ends in it.
    auto settle = [&](std::uint32_t zeros, std::uint32_t pairs, int base, int lanes) {
        int end = lanes;
        bool ends = false;
        if (zeros != 0) {
            end = lowest_bit(zeros);
            ends = true;
        }
        if (base + end >= max) {
            end = max - base;
            ends = true;
        }
        pairs &= ~lanes_from(end);
        if (pairs != 0)
            last = base + highest_bit(pairs);
        if (ends)
            length = base + end;
        return ends;
    };
    // The pair ends of the register at p, from p > s on.
    auto pair_ends = [&](const byte *p, typename V::reg v) {
        return V::bit_and(V::eq(V::load(p - 1), one), V::eq(v, two));
    };

    std::uintptr_t at = start - start % W;
    {
        const unsigned skip = static_cast<unsigned>(start % W);
        const typename V::reg v = V::load_aligned(at_(at));
        const std::uint32_t zeros = V::bits(V::eq(v, V::zero())) >> skip;
        const std::uint32_t ones = V::bits(V::eq(v, one)) >> skip, twos = V::bits(V::eq(v, two)) >> skip;
        if (settle(zeros, (ones << 1) & twos, 0, W - static_cast<int>(skip)))
            return last;
    }
    for (at += W; at % kStep != 0; at += W) {
        if (at - start >= room) {
            length = max;
            return last;
        }
        const typename V::reg v = V::load_aligned(at_(at));
        if (settle(V::bits(V::eq(v, V::zero())), V::bits(pair_ends(at_(at), v)), static_cast<int>(at - start), W))
            return last;
    }
    // The register at q, settled; the step's registers are loaded again
    // (from the first level of the cache) rather than kept, which leaves
    // the loop within eight vector registers.
    auto settle_at = [&](const byte *q) {
        const typename V::reg v = V::load_aligned(q);
        return settle(V::bits(V::eq(v, V::zero())), V::bits(pair_ends(q, v)), static_cast<int>(q - s), W);
    };
    for (;; at += kStep) {
        if (at - start >= room) {
            length = max;
            return last;
        }
        const byte *p = at_(at);
        const typename V::reg a = V::load_aligned(p), b = V::load_aligned(p + W), c = V::load_aligned(p + 2 * W),
                              d = V::load_aligned(p + 3 * W);
        const typename V::reg ends = V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, d)), V::zero());
        const typename V::reg pairs = V::bit_or(V::bit_or(pair_ends(p, a), pair_ends(p + W, b)),
                                                V::bit_or(pair_ends(p + 2 * W, c), pair_ends(p + 3 * W, d)));
        const bool last_step = at + kStep - start > room;
        if (!V::any(V::bit_or(ends, pairs)) && !last_step)
            continue;
        if (V::any(ends) || last_step) {
            // The text ends in this step: register by register.
            if (settle_at(p) || settle_at(p + W) || settle_at(p + 2 * W) || settle_at(p + 3 * W))
                return last;
            continue;
        }
        // Pairs only: the last of them.
        for (const byte *q = p + 3 * W;; q -= W)
            if (const std::uint32_t bits = V::bits(pair_ends(q, V::load_aligned(q)))) {
                last = static_cast<int>(q - s) + highest_bit(bits);
                break;
            }
    }
}

} // namespace
} // namespace tagweft::scan::vector
