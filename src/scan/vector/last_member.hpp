// SPDX-License-Identifier: MIT
// The fused backward search: the last member of a set before a text's end
// (its terminator, or byte max), found in one forward pass that measures the
// text as it goes, instead of a length measure and then a scan back.
//
// The loads are the length measure's (length.hpp): aligned steps of four
// registers, the first one the step that holds the text's first byte, each
// step holding a byte of the text not yet passed. The search looks at the
// least byte of each lane over a step's four registers, and the sets of the
// position checks hold low bytes only. It goes in one of two ways:
//   - until a member is seen, a step whose least bytes are all above the
//     set's highest member holds none and is passed; a step with a low byte
//     is tested byte by byte;
//   - once one is seen, chunks of four aligned steps are judged by the
//     least byte of each lane over the chunk: where that is a member, the
//     chunk holds one and is noted. A member can also hide behind a smaller
//     byte of its lane that is not one (a 31 behind a line feed 32 bytes
//     away), so the chunks that show none stay untested; after several in
//     a row (text with line breaks and no markers) they are tested byte by
//     byte and the first way resumes.
// Each step then costs the terminator test and one more minimum, and text
// with markers and line breaks (the usual kind) is read at about the speed
// of the length measure. At the end, the last member is looked for in the
// last step, then in the steps left untested, then in the noted ones. The
// loops' rare branches are marked, so that each step is laid out in one
// piece (see length.hpp).
#pragma once

#include <cstdint>

#include "scan/vector/matchers.hpp"
#include "scan/vector/search.hpp"

namespace tagweft::scan::vector {
namespace {

// The least byte of each lane over the four registers of a step.
template <Ops V>
typename V::reg least_of_step(const byte *p)
{
    constexpr int W = V::kWidth;
    return V::min_u8(V::min_u8(V::load_aligned(p), V::load_aligned(p + W)),
                     V::min_u8(V::load_aligned(p + 2 * W), V::load_aligned(p + 3 * W)));
}

// The steps after `at`, each with a low byte tested byte by byte: the
// first that holds a member, or that holds the terminator or reaches the
// limit, the address of byte max (`ends` then set). A loop of its own, apart from the rare work
// around it, so that its state stays in registers.
template <Ops V, class M>
[[gnu::noinline]] std::uintptr_t next_holding_step(std::uintptr_t at, std::uintptr_t limit, const M &match, typename V::reg top, bool &ends)
{
    constexpr int W = V::kWidth;
    // Low steps without a member after which the test of the least bytes
    // is given up: in text with line breaks every step has a low byte.
    constexpr int kLapse = 8;
    auto any_match = [&match](const byte *p) {
        const auto hits = [&match](const byte *q) { return hits_of<V>(match, V::load_aligned(q)); };
        return any_hit<V, M>(V::bit_or(V::bit_or(hits(p), hits(p + W)), V::bit_or(hits(p + 2 * W), hits(p + 3 * W))));
    };
    for (int passed = 0; passed < kLapse;) {
        at += 4 * W;
        const byte *p = reinterpret_cast<const byte *>(at);
        const typename V::reg least = least_of_step<V>(p);
        // No byte as low as a member (the terminator among them) in most
        // steps of most texts.
        const bool reaches_limit = at + 4 * W >= limit;
        if (!V::any(V::eq(V::min_u8(least, top), least)) && !reaches_limit) [[likely]]
            continue;
        ends = reaches_limit || V::any(V::eq(least, V::zero()));
        if (ends || any_match(p))
            return at;
        ++passed;
    }
    // Every step tested byte by byte, the terminator with the members.
    for (;;) {
        at += 4 * W;
        const byte *p = reinterpret_cast<const byte *>(at);
        const bool reaches_limit = at + 4 * W >= limit;
        if (any_match(p) || reaches_limit) [[unlikely]] {
            ends = reaches_limit || V::any(V::eq(least_of_step<V>(p), V::zero()));
            return at;
        }
    }
}

// The steps after `at`, judged a chunk of four steps at a time by the least
// byte of each lane over the chunk: a lane whose least byte is a member
// shows that the chunk holds one (`holding` is then set to the end of the
// last such chunk). Returns the step that holds the terminator or reaches
// the limit (`ends` set), or the last step of the `lapse`-th chunk in a row
// that shows no member.
template <Ops V, class M>
[[gnu::noinline]] std::uintptr_t next_lapse(std::uintptr_t at, std::uintptr_t limit, const M &match, int lapse, bool &ends,
                          std::uintptr_t &holding)
{
    constexpr std::uintptr_t kStep = 4 * V::kWidth, kChunk = 4 * kStep;
    typename V::reg chunk_least = V::ones();
    int passed = 0;
    // The step after `at`, which becomes `at`, taken into the chunk's least
    // bytes; whether it holds the terminator or reaches the limit.
    auto step = [&] {
        at += kStep;
        const typename V::reg least = least_of_step<V>(reinterpret_cast<const byte *>(at));
        chunk_least = V::min_u8(chunk_least, least);
        return at + kStep >= limit || V::any(V::eq(least, V::zero()));
    };
    // The chunk that ends after `at` judged; whether it is the lapse-th in a
    // row that shows no member.
    auto judge = [&] {
        const bool holds = hit_bits<V, M>(hits_of<V>(match, chunk_least)) != 0;
        chunk_least = V::ones();
        holding = holds ? at + kStep : holding;
        passed = holds ? 0 : passed + 1;
        return passed == lapse;
    };
    // Up to the end of the chunk `at` lies in, a step at a time; then whole
    // chunks, their four steps written out, so that a step costs the
    // length measure's test and one more minimum.
    for (;;) {
        if (step()) [[unlikely]] {
            ends = true;
            return at;
        }
        if ((at + kStep) % kChunk == 0)
            break;
    }
    for (;;) {
        if (judge()) [[unlikely]] {
            ends = false;
            return at;
        }
        if (step() || step() || step() || step()) [[unlikely]] {
            ends = true;
            return at;
        }
    }
}

// The index of the last member in [0, n), or -1, with n = min(the index of
// the terminator, max) in `length`. s[0] must be a byte of the text or its
// terminator; a max below 1 reads nothing.
template <Ops V, class Set, class M>
[[gnu::noinline]] int find_last_to_end_by(const byte *s, int max, Set set, const M &match, int &length)
{
    constexpr int W = V::kWidth;
    constexpr int kLanes = 4 * W;
    constexpr std::uintptr_t kStep = kLanes;
    // Steps are judged four at a time, a chunk aligned to four steps in
    // memory; chunks with no member among their least bytes that are let
    // pass before they are tested again.
    constexpr std::uintptr_t kChunk = 4 * kStep;
    constexpr int kUntested = 4;
    using reg = typename V::reg;
    if (max <= 0) {
        length = 0;
        return -1;
    }

    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s);
    const auto room = static_cast<std::uintptr_t>(max);
    // 255 where the ranges do not tell the highest member: then every step
    // is tested byte by byte, which is right but not quick.
    const reg top = V::set1(highest_member(*set.set));
    auto at_ = [](std::uintptr_t a) { return reinterpret_cast<const byte *>(a); };

    // The members and the terminators of the step at `a`, one mask a register.
    struct Step {
        std::uint32_t members[4], zeros[4];
    };
    auto test = [&](std::uintptr_t a) {
        Step t;
        for (int k = 0; k < 4; ++k) {
            const reg v = V::load_aligned(at_(a + static_cast<std::uintptr_t>(k * W)));
            t.zeros[k] = V::bits(V::eq(v, V::zero()));
            t.members[k] = hit_bits<V, M>(hits_of<V>(match, v)) & ~t.zeros[k];
        }
        return t;
    };
    // The highest member lane in [lo, hi) of a step, or -1.
    auto highest = [](const Step &t, int lo, int hi) {
        for (int k = 3; k >= 0; --k) {
            const int from = lo - k * W, to = hi - k * W;
            if (to <= 0)
                continue;
            std::uint32_t bits = t.members[k] & lanes_from(from > 0 ? from : 0);
            if (to < W)
                bits &= ~lanes_from(to);
            if (bits != 0)
                return k * W + highest_bit(bits);
        }
        return -1;
    };
    // The first lane of a step from `lo` on that is a terminator, or kLanes.
    auto first_zero_lane = [](const Step &t, int lo) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t bits = t.zeros[k] & lanes_from(lo - k * W > 0 ? lo - k * W : 0);
            if (bits != 0)
                return k * W + lowest_bit(bits);
        }
        return kLanes;
    };
    // The first lane of the step at `a` that is the text's: the first step
    // begins before it.
    auto first_lane = [&](std::uintptr_t a) { return a < start ? static_cast<int>(start - a) : 0; };
    auto index = [&](std::uintptr_t a, int lane) { return static_cast<int>(a + static_cast<std::uintptr_t>(lane) - start); };

    const std::uintptr_t first = start - start % kStep; // the first step
    // The steps [noted_from, noted_to) hold the last member seen: one step,
    // or the steps of a chunk.
    std::uintptr_t noted_from = 0, noted_to = 0;
    std::uintptr_t untested = 0; // steps from here on may hold members not seen yet
    bool quick = false;          // whether chunks are judged by their least bytes alone

    // Notes the last of the steps in [from, to) that holds a member, tested
    // byte by byte from the top; whether there is one.
    auto last_holding = [&](std::uintptr_t from, std::uintptr_t to) {
        for (std::uintptr_t a = to; a > from && a > first;) {
            a -= kStep;
            if (highest(test(a), first_lane(a), kLanes) >= 0) {
                noted_from = a;
                noted_to = a + kStep;
                return true;
            }
        }
        return false;
    };
    // The answer, once the end is in the step at `a` at lane `end`.
    auto finish = [&](std::uintptr_t a, const Step &t, int end) {
        length = index(a, end);
        const int h = highest(t, first_lane(a), end);
        if (h >= 0)
            return index(a, h);
        if ((quick && last_holding(untested, a)) || (noted_to != 0 && last_holding(noted_from, noted_to)))
            return index(noted_from, highest(test(noted_from), first_lane(noted_from), kLanes));
        return -1;
    };

    // The answer, once the step at `a` holds the terminator or reaches max.
    auto end_in = [&](std::uintptr_t a) {
        const bool reaches_max = a + kStep - start >= room;
        const Step t = test(a);
        const int z = first_zero_lane(t, 0);
        const int end_lane = reaches_max ? static_cast<int>(start + room - a) : kLanes;
        return finish(a, t, z < end_lane ? z : end_lane);
    };

    std::uintptr_t at = first;
    {
        // The first step, lanes before the text's first byte passed over.
        const Step t = test(at);
        const int lo = first_lane(at);
        const bool reaches_max = at + kStep - start >= room;
        const int end_lane = reaches_max ? lo + max : kLanes;
        const int z = first_zero_lane(t, lo);
        if (z < kLanes || reaches_max)
            return finish(at, t, z < end_lane ? z : end_lane);
        if (highest(t, lo, kLanes) >= 0) {
            noted_from = at;
            noted_to = untested = at + kStep;
            quick = true;
        }
    }
    const std::uintptr_t limit = start + room; // where byte max would be
    for (;;) {
        bool ends = false;
        if (!quick) {
            at = next_holding_step<V>(at, limit, match, top, ends);
            if (ends)
                return end_in(at);
            noted_from = at;
            noted_to = untested = at + kStep;
            quick = true;
            continue;
        }
        std::uintptr_t holding = 0;
        at = next_lapse<V>(at, limit, match, kUntested, ends, holding);
        if (holding != 0) {
            noted_from = holding - kChunk;
            noted_to = untested = holding;
        }
        if (ends)
            return end_in(at);
        // Several chunks in a row with no member seen: test them, and the
        // steps after them byte by byte until a member is met.
        last_holding(untested, at + kStep);
        quick = false;
    }
}

// A text that ends in the register that holds its first byte (a short
// one), or whose limit falls in it, is answered from that register alone:
// whether it was, with the last member (or -1) in `last` and the length in
// `length`. Callers ask before the set-up of the steps and the register
// saves of the whole search (which the 64-bit Windows convention makes for
// most vector registers). `match` finds a member or the terminator.
template <Ops V, class M>
bool last_in_first_register(const byte *s, int max, const M &match, int &length, int &last)
{
    constexpr int W = V::kWidth;
    const int lane = static_cast<int>(reinterpret_cast<std::uintptr_t>(s) % W);
    const typename V::reg v = V::load_aligned(s - lane);
    const std::uint32_t zeros = V::bits(V::eq(v, V::zero())) >> lane;
    if (zeros == 0 && max > W - lane)
        return false;
    const int first_zero = zeros != 0 ? lowest_bit(zeros) : W;
    const int end = first_zero < max ? first_zero : (max < W - lane ? max : W - lane);
    const std::uint32_t members = (hit_bits<V, M>(hits_of<V>(match, v)) >> lane) & ~lanes_from(end);
    length = end;
    last = members != 0 ? highest_bit(members) : -1;
    return true;
}

template <Ops V, class Set>
int find_last_to_end(const byte *s, int max, Set set, int &length)
{
    if (max <= 0) {
        length = 0;
        return -1;
    }
    // The matcher finds a member or the terminator.
    return with_zero_matcher<V>(set, [&](const auto &match) {
        int last;
        if (last_in_first_register<V>(s, max, match, length, last))
            return last;
        return find_last_to_end_by<V>(s, max, set, match, length);
    });
}

} // namespace
} // namespace tagweft::scan::vector
