// SPDX-License-Identifier: MIT
// Fused searches for keyed sets of low bytes (FoldedKeyed, shapes.hpp) in
// text that mostly holds none: each step of four registers is first judged
// by one operation a register (the set's fold) and the least byte of each
// lane over the step. Every member and the terminator fold to at most the
// set's `top`, and the fold is chosen so that line breaks, letters and most
// other bytes fold above it: a step whose folded least bytes are all above
// `top` holds neither, and is passed at about the speed of the length
// measure, where a least-byte test of the bytes themselves stops at every
// line break.
//
// The loads are the length measure's (length.hpp): aligned steps, each
// block read holding a byte of the text not yet passed, so no page the text
// does not occupy is touched. Once a step may hold a member, the searches
// go on as find_first_or_end (search.hpp) and find_last_to_end
// (last_member.hpp) do.
#pragma once

#include <cstdint>

#include "scan/vector/last_member.hpp"
#include "scan/vector/matchers.hpp"
#include "scan/vector/search.hpp"

namespace tagweft::scan::vector {
namespace {

// Whether a step of four registers may hold a member or the terminator:
// whether any lane's least folded byte is at most `top`.
template <Ops V, bool kFill>
struct FoldTest {
    explicit FoldTest(const FoldedKeyed &set) : by(V::set1(kFill ? set.fill : set.flip)), top(V::set1(set.top)) {}
    typename V::reg fold(typename V::reg v) const { return kFill ? V::bit_or(v, by) : V::bit_xor(v, by); }
    bool low(typename V::reg least) const { return V::any(V::eq(V::min_u8(least, top), least)); }
    bool may_hold(const byte *p) const
    {
        constexpr int W = V::kWidth;
        return low(V::min_u8(V::min_u8(fold(V::load_aligned(p)), fold(V::load_aligned(p + W))),
                             V::min_u8(fold(V::load_aligned(p + 2 * W)), fold(V::load_aligned(p + 3 * W)))));
    }
    // The same for the step at p from lane `lo` on, the lanes before it
    // passed over.
    bool may_hold_from(const byte *p, int lo) const
    {
        constexpr int W = V::kWidth;
        typename V::reg least = V::ones();
        for (int k = 0; k < 4; ++k)
            if (lo < (k + 1) * W) {
                const typename V::reg v = fold(V::load_aligned(p + k * W));
                least = V::min_u8(least, lo > k * W ? V::bit_or(v, lane_window<V>(0, lo - k * W)) : v);
            }
        return low(least);
    }
    typename V::reg by, top;
};

// The first member or terminator in [from, max), or max, as
// find_first_or_end. A step that may hold one is tested byte by byte;
// after several such steps without one (text full of bytes that fold low),
// the rest is searched by find_first_or_end, which tests every step so.
template <Ops V, bool kFill>
int find_first_folded_or_end_by(const byte *s, int from, int max, FoldedKeyed set)
{
    constexpr int W = V::kWidth;
    constexpr std::uintptr_t kStep = 4 * W;
    constexpr int kLapse = 8;
    // Up to the first aligned step, as find_first_or_end goes.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s + from);
    const std::uintptr_t head = (kStep - start % kStep) % kStep;
    if (static_cast<std::uintptr_t>(max - from) <= head)
        return find_first_or_end<V>(s, from, max, set.keyed);
    const int aligned = from + static_cast<int>(head);
    if (head != 0) {
        const int i = find_first_or_end<V>(s, from, aligned, set.keyed);
        if (i < aligned || s[aligned] == 0)
            return i;
    }
    const FoldTest<V, kFill> test(set);
    const auto match = zero_matcher<V>(set.keyed);
    // The step at `at`, which may hold a member or the terminator, tested
    // byte by byte: the index of the first (max at most), or -1 for none.
    auto in_step = [&](int at) {
        const byte *p = s + at;
        const typename V::reg a = match.match(V::load_aligned(p)), b = match.match(V::load_aligned(p + W)),
                              c = match.match(V::load_aligned(p + 2 * W)), d = match.match(V::load_aligned(p + 3 * W));
        if (!V::any(V::bit_or(V::bit_or(a, b), V::bit_or(c, d))))
            return -1;
        int k = at;
        if (const std::uint32_t bits = V::bits(a))
            k += lowest_bit(bits);
        else if (const std::uint32_t bits_b = V::bits(b))
            k += W + lowest_bit(bits_b);
        else if (const std::uint32_t bits_c = V::bits(c))
            k += 2 * W + lowest_bit(bits_c);
        else
            k += 3 * W + lowest_bit(V::bits(d));
        return k < max ? k : max;
    };
    int passed = 0; // steps tested byte by byte that held none
    // The rest after several such steps, by find_first_or_end.
    auto rest = [&](int at) {
        return at + static_cast<int>(kStep) < max ? find_first_or_end<V>(s, at + static_cast<int>(kStep), max, set.keyed)
                                                  : max;
    };
    // Steps whose least bytes are all above the highest member are first
    // passed by those alone, one operation a register fewer than the fold's
    // test, until several steps have needed the fold's test (text with line
    // breaks): from then on the fold's test alone judges. The branches that
    // end each loop are marked unlikely, so that its step is laid out in one
    // piece (see length.hpp).
    const typename V::reg highest = V::set1(highest_member(*set.keyed.set));
    int at = aligned;
    for (int folded = 0; at < max; at += static_cast<int>(kStep)) {
        const byte *p = s + at;
        const typename V::reg least = V::min_u8(V::min_u8(V::load_aligned(p), V::load_aligned(p + W)),
                                                V::min_u8(V::load_aligned(p + 2 * W), V::load_aligned(p + 3 * W)));
        if (!V::any(V::eq(V::min_u8(least, highest), least))) [[likely]]
            continue;
        if (test.may_hold(p)) {
            if (const int i = in_step(at); i >= 0)
                return i;
            if (++passed == kLapse)
                return rest(at);
        }
        if (++folded == kLapse) [[unlikely]] {
            at += static_cast<int>(kStep);
            break;
        }
    }
    for (; at < max; at += static_cast<int>(kStep)) {
        if (!test.may_hold(s + at)) [[likely]]
            continue;
        if (const int i = in_step(at); i >= 0) [[unlikely]]
            return i;
        if (++passed == kLapse) [[unlikely]]
            return rest(at);
    }
    return max;
}

template <Ops V>
int find_first_folded_or_end(const byte *s, int from, int max, FoldedKeyed set)
{
    constexpr int W = V::kWidth;
    if (from >= max)
        return max;
    // A search that ends in the register that holds s[from] (on a short
    // text) is answered from that register alone, before any set-up.
    const int lane = static_cast<int>(reinterpret_cast<std::uintptr_t>(s + from) % W);
    if (const std::uint32_t bits = V::bits(zero_matcher<V>(set.keyed).match(V::load_aligned(s + from - lane))) >> lane)
        return from + lowest_bit(bits) < max ? from + lowest_bit(bits) : max;
    return set.fill != 0 ? find_first_folded_or_end_by<V, true>(s, from, max, set)
                         : find_first_folded_or_end_by<V, false>(s, from, max, set);
}

// The steps from `at` on that cannot hold a member or the terminator
// passed: the first that may, or the one that reaches `limit`. A function
// of its own, on a boundary of 64 bytes, so that its loop lies at the same
// place in every build: laid out inside the search, the same instructions
// ran at two thirds of their speed in some builds.
template <Ops V, bool kFill>
[[gnu::noinline, gnu::aligned(64)]] std::uintptr_t pass_folded_steps(const FoldTest<V, kFill> &test, std::uintptr_t at,
                                                                     std::uintptr_t limit)
{
    constexpr std::uintptr_t kStep = 4 * V::kWidth;
    const FoldTest<V, kFill> held = test; // in registers, not read again each step
    while (at + kStep < limit && !held.may_hold(reinterpret_cast<const byte *>(at))) [[likely]]
        at += kStep;
    return at;
}

// The steps from `at` on whose least bytes are all above `highest` (the
// set's highest member) passed: the first with a byte as low, or the one
// that reaches `limit`. One operation a register less than the fold's test,
// for text with no byte as low (letters, braces); a function of its own for
// the reason pass_folded_steps is.
template <Ops V>
[[gnu::noinline, gnu::aligned(64)]] std::uintptr_t pass_high_steps(typename V::reg highest, std::uintptr_t at,
                                                                   std::uintptr_t limit)
{
    constexpr std::uintptr_t kStep = 4 * V::kWidth;
    for (; at + kStep < limit; at += kStep) {
        const typename V::reg least = least_of_step<V>(reinterpret_cast<const byte *>(at));
        if (V::any(V::eq(V::min_u8(least, highest), least))) [[unlikely]]
            break;
    }
    return at;
}

// The last member in [0, n), or -1, with n = min(the index of the
// terminator, max) in `length`, as find_last_to_end: the steps that cannot
// hold a member or the terminator are passed, first by their least bytes
// and from the first step with a byte as low as a member by the fold, and
// from the first that may (in text with markers, one of the first few)
// find_last_to_end goes on.
template <Ops V, bool kFill>
[[gnu::noinline]] int find_last_folded_to_end_by(const byte *s, int max, FoldedKeyed set, int &length)
{
    constexpr std::uintptr_t kStep = 4 * V::kWidth;
    const FoldTest<V, kFill> test(set);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s);
    const std::uintptr_t limit = start + static_cast<std::uintptr_t>(max); // where byte max would be
    std::uintptr_t at = start - start % kStep;
    if (at + kStep < limit && !test.may_hold_from(reinterpret_cast<const byte *>(at), static_cast<int>(start - at))) {
        at = pass_high_steps<V>(V::set1(highest_member(*set.keyed.set)), at + kStep, limit);
        if (at + kStep < limit && !test.may_hold(reinterpret_cast<const byte *>(at)))
            at = pass_folded_steps<V, kFill>(test, at + kStep, limit);
    }
    const int passed = at > start ? static_cast<int>(at - start) : 0;
    const int i = find_last_to_end_by<V>(s + passed, max - passed, set.keyed, zero_matcher<V>(set.keyed), length);
    length += passed;
    return i >= 0 ? passed + i : -1;
}

template <Ops V>
int find_last_folded_to_end(const byte *s, int max, FoldedKeyed set, int &length)
{
    if (max <= 0) {
        length = 0;
        return -1;
    }
    // A short text is answered from the register that holds its first byte.
    int last;
    if (last_in_first_register<V>(s, max, zero_matcher<V>(set.keyed), length, last))
        return last;
    return set.fill != 0 ? find_last_folded_to_end_by<V, true>(s, max, set, length)
                         : find_last_folded_to_end_by<V, false>(s, max, set, length);
}

} // namespace
} // namespace tagweft::scan::vector
