// SPDX-License-Identifier: MIT
// The fused pair search: the last place where two given bytes follow one
// another, found in the same pass that measures the text. The reverse
// substring search runs it first, so that a text without its filter's pair
// is read once, and one with it is searched from its last pair down. Then,
// where the pair lines up too often, the places search: the last window
// where several places of the pattern line up.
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

#include "scan/scalar.hpp"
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
    // A closer look at the step at p, which holds a pair or the terminator
    // or reaches max: true when the text ends in it. The step's registers
    // are loaded again (from the first level of the cache).
    auto closer_look = [&](const byte *p, bool ends) {
        // Loaded again indeed: p passes through an empty asm, so the
        // compiler cannot take the step's registers for these loads. Else it
        // keeps each register's tests from the step for this rare path,
        // which 32-bit code, with 8 vector registers, spills to the stack on
        // every step. With 16 registers nothing spills, and the barrier
        // only costs: 64-bit code took a quarter longer a step with it.
#if defined(__i386__)
        asm("" : "+r"(p));
#endif
        if (ends) {
            for (int r = 0; r < 4; ++r) {
                const byte *q = p + r * W;
                const typename V::reg v = V::load_aligned(q);
                if (settle(V::bits(V::eq(v, V::zero())), V::bits(pair_ends(q, v)), static_cast<int>(q - s), W))
                    return true;
            }
            return false;
        }
        // Pairs only: the last of them (the step holds one).
        int r = 3;
        std::uint32_t bits = 0;
        for (; r > 0; --r)
            if ((bits = V::bits(pair_ends(p + r * W, V::load_aligned(p + r * W)))) != 0)
                break;
        if (r == 0)
            bits = V::bits(pair_ends(p, V::load_aligned(p)));
        last = static_cast<int>(p - s) + r * W + highest_bit(bits);
        return false;
    };
    // The last step passed over that holds a pair and neither the
    // terminator nor max: it is looked at once, at the end, only if no
    // later step holds a pair, so that a text full of pairs costs no more.
    const byte *paired = nullptr;
    const std::intptr_t last_from = static_cast<std::intptr_t>(room) - static_cast<std::intptr_t>(kStep);
    auto result = [&] {
        if (paired != nullptr && last < paired - s)
            closer_look(paired, false);
        return last;
    };
    // One induction variable, the step's offset from s, against bounds set
    // once: 32-bit code kept a second for at + kStep on the stack, and its
    // update on every step waited on the last.
    const auto whole = static_cast<std::intptr_t>(room);
    for (auto offset = static_cast<std::intptr_t>(at - start);; offset += static_cast<std::intptr_t>(kStep)) {
        if (offset >= whole) {
            length = max;
            return result();
        }
        const byte *p = s + offset;
        // Each register folded in as it is loaded: the least byte and the
        // pairs so far. (The same test with each pair taken as the OR of
        // two XORs, 0 where it matches, and one least byte of those and the
        // registers' took as many operations and ran a little slower.)
        typename V::reg v = V::load_aligned(p);
        typename V::reg least = v, pairs = pair_ends(p, v);
        // Unrolled, or 32-bit code keeps a loop of three steps here.
#pragma GCC unroll 4
        for (int r = 1; r < 4; ++r) {
            v = V::load_aligned(p + r * W);
            least = V::min_u8(least, v);
            pairs = V::bit_or(pairs, pair_ends(p + r * W, v));
        }
        const typename V::reg ends = V::eq(least, V::zero());
        // Marked rare, so that the step is laid out in one piece, its one
        // taken branch the loop's (see length.hpp).
        const bool last_step = offset > last_from;
        if (V::any(V::bit_or(ends, pairs)) || last_step) [[unlikely]] {
            if (!V::any(ends) && !last_step) {
                paired = p;
                continue;
            }
            if (closer_look(p, true))
                return result();
        }
    }
}

// The highest k in [from, to) with s[k + p.at[i]] == p.value[i] for each of
// the first N places, or from - 1, with the others its register found
// (scan.hpp): registers of W windows at a time from the top, each place's
// bytes of the windows against its value, all of them and-ed together. The
// last register starts at `from` and overlaps the one above it, which found
// no window there.
template <Ops V, int N>
int find_last_places_of(const byte *s, int from, int to, const Places &p, std::uint32_t &others)
{
    constexpr int W = V::kWidth;
    typename V::reg values[N];
    for (int i = 0; i < N; ++i)
        values[i] = V::set1(p.value[i]);
    // The windows k..k + W - 1, the places taken four at a time so that the
    // compares do not wait on one another.
    auto hits = [&](int k) {
        auto at = [&](int i) { return V::eq(V::load(s + k + p.at[i]), values[i]); };
        static_assert(N % 4 == 0);
        typename V::reg h = V::bit_and(V::bit_and(at(0), at(1)), V::bit_and(at(2), at(3)));
        for (int i = 4; i < N; i += 4)
            h = V::bit_and(h, V::bit_and(V::bit_and(at(i), at(i + 1)), V::bit_and(at(i + 2), at(i + 3))));
        return V::bits(h);
    };
    // The highest window of a register's bits at k, the ones below it in
    // `others`: window k + j at bit j - h + 32, h the highest's lane.
    auto found = [&others](int k, std::uint32_t bits) {
        const int h = highest_bit(bits);
        others = h == 0 ? 0 : (bits & ~lanes_from(h)) << (32 - h);
        return k + h;
    };
    // Of a register's windows at k, those whose eight bytes from run_at
    // are the run's too, tested one window at a time: the places leave few.
    auto with_run = [&](int k, std::uint32_t bits) {
        if (p.run_at < 0)
            return bits;
        std::uint32_t left = bits;
        for (std::uint32_t b = bits; b != 0; b &= b - 1) {
            const int j = lowest_bit(b);
            std::uint64_t x;
            __builtin_memcpy(&x, s + k + j + p.run_at, 8);
            if (x != p.run)
                left &= ~(std::uint32_t{1} << j);
        }
        return left;
    };
    others = 0;
    int k = to - W;
    // Where each of the last four places lies a register above one of the
    // first four, a register's loads for the first four are the next
    // register's for the last four: four loads a register instead of eight.
    bool paired = N == Places::kCount;
    for (int i = 0; i < N / 2 && paired; ++i)
        paired = p.at[i + N / 2] == p.at[i] + W;
    if (paired) {
        typename V::reg above[N / 2];
        for (int i = 0; i < N / 2; ++i)
            above[i] = V::load(s + k + p.at[i + N / 2]);
        for (; k > from; k -= W) {
            typename V::reg here[N / 2], h[N / 2];
            for (int i = 0; i < N / 2; ++i) {
                here[i] = V::load(s + k + p.at[i]);
                h[i] = V::bit_and(V::eq(here[i], values[i]), V::eq(above[i], values[i + N / 2]));
            }
            for (int i = 2; i < N / 2; i += 2)
                h[0] = V::bit_and(h[0], V::bit_and(h[i - 1], h[i]));
            if constexpr (N / 2 % 2 == 0)
                h[0] = V::bit_and(h[0], h[N / 2 - 1]);
            if (std::uint32_t bits = V::bits(h[0])) [[unlikely]] {
                if ((bits = with_run(k, bits)) != 0)
                    return found(k, bits);
            }
            for (int i = 0; i < N / 2; ++i)
                above[i] = here[i];
        }
    } else {
        for (; k > from; k -= W)
            if (std::uint32_t bits = hits(k)) [[unlikely]] {
                if ((bits = with_run(k, bits)) != 0)
                    return found(k, bits);
            }
    }
    if (const std::uint32_t bits = with_run(from, hits(from)))
        return found(from, bits);
    return from - 1;
}

template <Ops V>
int find_last_places(const byte *s, int from, int to, const Places &p, std::uint32_t &others)
{
    if (to - from < V::kWidth)
        return scalar::find_last_places(s, from, to, p, others);
    return p.count == Places::kFew ? find_last_places_of<V, Places::kFew>(s, from, to, p, others)
                                   : find_last_places_of<V, Places::kCount>(s, from, to, p, others);
}

} // namespace
} // namespace tagweft::scan::vector
