// SPDX-License-Identifier: MIT
// The fused backward search: the last member of a set before a text's end
// (its terminator, or byte max), found in one forward pass that measures the
// text as it goes, instead of a length measure and then a scan back.
//
// The loads are the length measure's (length.hpp): aligned steps of four
// registers, the first one the step that holds the text's first byte, each
// step holding a byte of the text not yet passed. A step costs little more
// than the length measure's, because the search looks at the least byte of
// each lane over the step's four registers, and sets of a position check
// hold low bytes only:
//   - a step whose least bytes are all above the set's highest member holds
//     no member and no terminator: nothing more is done;
//   - where a lane's least byte is itself a member, the step holds one: the
//     step is noted, and which byte of it is the last is found at the end;
//   - a member can also hide behind a smaller byte of its lane that is not
//     one (a 31 behind a line feed 32 bytes away). Each step with a low
//     byte is then tested byte by byte in the registers until a member is
//     found; after that, the steps with low bytes but no member among the
//     least ones are counted, and only when several come in a row, as in
//     text with line breaks and no markers, are they tested again, and the
//     byte-wise tests resume. Text with markers and line breaks (the usual
//     kind) is thus read at about the speed of the length measure.
// At the end, the last member is looked for in the last step, then in the
// steps not tested since the last noted one, then in that one.
#pragma once

#include <cstdint>

#include "scan/vector/matchers.hpp"

namespace tagweft::scan::vector {
namespace {

// The highest member of a set, or 255 when its ranges do not tell (then
// every step is tested byte by byte, which is right but not quick).
template <class Set>
byte highest_member(Set set)
{
    const ByteRanges &r = set.set->ranges();
    if (r.count <= 0 || r.complement)
        return 0xFF;
    return static_cast<byte>(r.lo[r.count - 1] + r.span[r.count - 1]);
}

// The index of the last member in [0, n), or -1, with n = min(the index of
// the terminator, max) in `length`. s[0] must be a byte of the text or its
// terminator; a max below 1 reads nothing.
template <Ops V, class Set>
int find_last_to_end(const byte *s, int max, Set set, int &length)
{
    constexpr int W = V::kWidth;
    constexpr int kLanes = 4 * W;
    constexpr std::uintptr_t kStep = kLanes;
    // Steps with low bytes but no member among the least bytes that are let
    // pass before they are tested again.
    constexpr int kUntested = 8;
    using reg = typename V::reg;
    if (max <= 0) {
        length = 0;
        return -1;
    }

    const auto match = zero_matcher<V>(set); // a member or the terminator
    const reg top = V::set1(highest_member(set));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s);
    const auto room = static_cast<std::uintptr_t>(max);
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
            t.members[k] = V::bits(match.match(v)) & ~t.zeros[k];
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

    std::uintptr_t noted = 0;       // the last step known to hold a member
    bool have_noted = false;
    std::uintptr_t untested = 0;    // steps from here on may hold members not seen yet
    bool quick = false;             // whether steps are judged by their least bytes alone
    int passed = 0;                 // low steps let pass since the last member seen

    // The last of the steps in [from, to) that holds a member, tested
    // byte by byte from the top.
    auto last_holding = [&](std::uintptr_t from, std::uintptr_t to) {
        for (std::uintptr_t a = to; a > from;) {
            a -= kStep;
            if (highest(test(a), first_lane(a), kLanes) >= 0) {
                noted = a;
                have_noted = true;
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
        if (quick)
            last_holding(untested, a);
        if (!have_noted)
            return -1;
        return index(noted, highest(test(noted), first_lane(noted), kLanes));
    };

    std::uintptr_t at = start - start % kStep;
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
            noted = at;
            have_noted = true;
            quick = true;
            untested = at + kStep;
        }
    }
    for (at += kStep;; at += kStep) {
        const byte *p = at_(at);
        const reg a = V::load_aligned(p), b = V::load_aligned(p + W), c = V::load_aligned(p + 2 * W),
                  d = V::load_aligned(p + 3 * W);
        const reg least = V::min_u8(V::min_u8(a, b), V::min_u8(c, d));
        const bool reaches_max = at + kStep - start >= room;
        if (V::any(V::eq(least, V::zero())) || reaches_max) {
            const Step t = test(at);
            const int z = first_zero_lane(t, 0);
            const int end_lane = reaches_max ? static_cast<int>(start + room - at) : kLanes;
            return finish(at, t, z < end_lane ? z : end_lane);
        }
        if (!V::any(V::eq(V::min_u8(least, top), least)))
            continue; // no byte as low as a member
        if (!quick) {
            if (highest(test(at), 0, kLanes) >= 0) {
                noted = at;
                have_noted = true;
                quick = true;
                untested = at + kStep;
                passed = 0;
            }
            continue;
        }
        if (V::any(match.match(least))) {
            noted = at;
            have_noted = true;
            untested = at + kStep;
            passed = 0;
        } else if (++passed == kUntested) {
            // Several low steps in a row with no member seen: test them,
            // and the steps after them byte by byte until a member is met.
            last_holding(untested, at + kStep);
            quick = false;
        }
    }
}

} // namespace
} // namespace tagweft::scan::vector
