// SPDX-License-Identifier: MIT
// The counts: the bytes of one value in a range, of two values in one pass,
// the n-th byte of a value, and the members of one set less those of
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "scan/scalar.hpp"
#include "scan/vector/matchers.hpp"
#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

// The sum of a register's lanes taken as signed bytes: the unsigned sum of
// each plus 128, less 128 a lane.
template <Ops V>
int signed_sum(typename V::reg v)
{
    return static_cast<int>(V::sum_bytes(V::bit_xor(v, V::set1(0x80)))) - 128 * V::kWidth;
}

// The matches of m in [from, to) (at least W bytes), with those of `other`
// (a matcher, or nullptr for none) in the second count. Each matching lane
// subtracts -1 from its byte counter. Four registers make a step, their
// matches added up and then into one counter per matcher (one leaves
// registers free on 32-bit x86, which has 8); a counter gains at most 4 a
// step and the counters are added up at least every 63 steps, before any can
// overflow.
template <Ops V, class M, class N>
std::pair<int, int> count_pass(const byte *s, int from, int to, const M &m, const N &other)
{
    constexpr int W = V::kWidth;
    constexpr bool kTwo = !std::is_same_v<N, std::nullptr_t>;
    int total = 0, other_total = 0;
    int i = from;
    while (i + 4 * W <= to) {
        const int steps = (to - i) / (4 * W) < 63 ? (to - i) / (4 * W) : 63;
        typename V::reg counter = V::zero(), other_counter = V::zero();
        for (int k = 0; k < steps; ++k, i += 4 * W) {
            const typename V::reg a = V::load(s + i), b = V::load(s + i + W), c = V::load(s + i + 2 * W),
                                  d = V::load(s + i + 3 * W);
            counter = V::sub(counter, V::add(V::add(m.match(a), m.match(b)), V::add(m.match(c), m.match(d))));
            if constexpr (kTwo)
                other_counter = V::sub(other_counter, V::add(V::add(other.match(a), other.match(b)),
                                                             V::add(other.match(c), other.match(d))));
        }
        total += static_cast<int>(V::sum_bytes(counter));
        if constexpr (kTwo)
            other_total += static_cast<int>(V::sum_bytes(other_counter));
    }
    // The rest: whole registers, then the lanes of the last register not
    // counted yet.
    auto count_at = [&](const auto &matcher, int at, std::uint32_t lanes) {
        return count_bits(V::bits(matcher.match(V::load(s + at))) & lanes);
    };
    for (; i + W <= to; i += W) {
        total += count_at(m, i, V::kAllLanes);
        if constexpr (kTwo)
            other_total += count_at(other, i, V::kAllLanes);
    }
    if (i < to) {
        total += count_at(m, to - W, lanes_from(W - (to - i)));
        if constexpr (kTwo)
            other_total += count_at(other, to - W, lanes_from(W - (to - i)));
    }
    return {total, other_total};
}

template <Ops V>
int count_byte(const byte *s, int from, int to, OneByte b)
{
    if (to - from < V::kWidth)
        return scalar::count_in(s, from, to, b);
    return count_pass<V>(s, from, to, matcher<V>(b), nullptr).first;
}

// The bytes equal to `value` in [from, to), with those equal to `other` in
// `other_count`.
template <Ops V>
int count_two(const byte *s, int from, int to, OneByte value, OneByte other, int &other_count)
{
    if (to - from < V::kWidth)
        return scalar::count_two(s, from, to, value, other, other_count);
    const auto [count, second] = count_pass<V>(s, from, to, matcher<V>(value), matcher<V>(other));
    other_count = second;
    return count;
}

// The fused sums: the steps that steps_of gives each byte (each -1, 0 or
// 1) summed over [from, end), where end is min(the index of the text's
// terminator, max), given in `end`, in one pass that measures the text as
// it sums. The loads are aligned, as the length measure's (length.hpp): the
// register that holds s[from] with the lanes before it left out, registers
// up to a multiple of four registers, then four a step; each block read
// holds a byte of the text not yet passed, so no page the text does not
// occupy is touched. While a step of four registers ends before max and
// holds no terminator, its four registers' steps are added up and then
// into one signed byte counter (at most 4 a step, added up every 31 steps:
// one counter leaves registers free on 32-bit x86, which has 8); the
// registers of the last step are taken one by one, their lanes from the
// terminator or max on left out.
// s[from] must be a byte of the text or its terminator.
template <Ops V, class Steps>
int sum_to_end(const byte *s, int from, int max, const Steps &steps_of, int &end)
{
    constexpr int W = V::kWidth;
    constexpr std::intptr_t kStep = 4 * W;
    end = from;
    if (from >= max)
        return 0;
    const typename V::reg zero = V::zero();
    const std::intptr_t start = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s + from));
    const std::intptr_t room = max - from;
    auto load = [start](std::intptr_t rel) {
        return V::load_aligned(reinterpret_cast<const byte *>(static_cast<std::uintptr_t>(start + rel)));
    };
    int total = 0;
    // The register `rel` bytes from s + from (rel from -(W - 1) on): its
    // steps from lane `lo` on and before the end; true where the end lies in
    // it (or right after it).
    auto one = [&](std::intptr_t rel) {
        const typename V::reg v = load(rel);
        const int lo = rel < 0 ? static_cast<int>(-rel) : 0;
        const bool last = rel + W >= room;
        int hi = last ? static_cast<int>(room - rel) : W;
        const std::uint32_t ends = V::bits(V::eq(v, zero)) & lanes_from(lo) & ~lanes_from(hi);
        if (ends != 0)
            hi = lowest_bit(ends);
        total += signed_sum<V>(V::bit_and(steps_of(v), lane_window<V>(lo, hi)));
        if (ends != 0 || last)
            end = from + static_cast<int>(rel) + hi;
        return ends != 0 || last;
    };
    std::intptr_t rel = -(start % W);
    if (one(rel))
        return total;
    for (rel += W; (start + rel) % kStep != 0; rel += W)
        if (one(rel))
            return total;
    typename V::reg counter = zero;
    int steps = 0;
    auto add_up = [&] {
        total += signed_sum<V>(counter);
        counter = zero;
        steps = 0;
    };
    for (;; rel += kStep) {
        if (rel >= room) { // the step before ended at max
            add_up();
            end = max;
            return total;
        }
        if (rel + kStep <= room) {
            const typename V::reg a = load(rel), b = load(rel + W), c = load(rel + 2 * W), d = load(rel + 3 * W);
            if (!V::any(V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, d)), zero))) {
                counter = V::add(counter, V::add(V::add(steps_of(a), steps_of(b)), V::add(steps_of(c), steps_of(d))));
                if (++steps == 31)
                    add_up();
                continue;
            }
        }
        add_up();
        for (;; rel += W)
            if (one(rel))
                return total;
    }
}

// The bytes equal to `value` in [0, length), length being min(the index of
// the text's terminator, max): a match is -1.
template <Ops V>
int count_byte_to_end(const byte *s, int max, OneByte value, int &length)
{
    const typename V::reg wanted = V::set1(value.value);
    return -sum_to_end<V>(s, 0, max, [wanted](typename V::reg v) { return V::eq(v, wanted); }, length);
}

// The index of the n-th byte equal to b (n from 1) in [from, to), or `to`.
template <Ops V>
int find_nth_byte(const byte *s, int from, int to, OneByte b, int n)
{
    constexpr int W = V::kWidth;
    auto nth_bit = [](std::uint32_t bits, int k) { // the k-th set bit, k from 1
        while (--k > 0)
            bits &= bits - 1;
        return lowest_bit(bits);
    };
    if (n < 1 || to - from < W)
        return scalar::find_nth(s, from, to, b, n);
    const auto m = matcher<V>(b);
    int i = from;
    // Two registers a step: one test and one subtraction per 2W bytes.
    for (; i + 2 * W <= to; i += 2 * W) {
        const std::uint32_t low = V::bits(m.match(V::load(s + i))), high = V::bits(m.match(V::load(s + i + W)));
        const int in_low = count_bits(low), c = in_low + count_bits(high);
        if (n <= c)
            return n <= in_low ? i + nth_bit(low, n) : i + W + nth_bit(high, n - in_low);
        n -= c;
    }
    for (; i + W <= to; i += W) {
        const std::uint32_t bits = V::bits(m.match(V::load(s + i)));
        const int c = count_bits(bits);
        if (n <= c)
            return i + nth_bit(bits, n);
        n -= c;
    }
    if (i < to) {
        const std::uint32_t bits = V::bits(m.match(V::load(s + to - W))) & lanes_from(W - (to - i));
        if (n <= count_bits(bits))
            return to - W + nth_bit(bits, n);
    }
    return to;
}

// Each lane's step in count_difference_to_end: with a byte shuffle, a lane's low
// nibble looks up the one stepping byte it could be and that byte's step,
// which counts where the lane holds that byte (a lane from 128 on looks up
// 0, which its byte is not); without one, minus less plus by ranges (a
// match is -1).
template <Ops V>
struct DifferenceSteps {
    explicit DifferenceSteps(const CountDifference &d)
        : plus(d.plus.ranges()), minus(d.minus.ranges())
    {
    }
    typename V::reg operator()(typename V::reg v) const { return V::sub(minus.match(v), plus.match(v)); }
    RangeMatcher<V> plus, minus;
};
template <ShuffleOps V>
struct DifferenceSteps<V> {
    explicit DifferenceSteps(const CountDifference &d)
        : keys(V::table16(reinterpret_cast<const std::int8_t *>(d.keys.data()))),
          steps(V::table16(reinterpret_cast<const std::int8_t *>(d.key_steps.data())))
    {
    }
    typename V::reg operator()(typename V::reg v) const
    {
        return V::bit_and(V::eq(V::lookup_ascii(keys, v), v), V::lookup_ascii(steps, v));
    }
    typename V::reg keys, steps;
};

// The members of d.plus less those of d.minus over [from, end), end being
// min(the index of the text's terminator, max), given in `end`.
template <Ops V>
int count_difference_to_end(const byte *s, int from, int max, const CountDifference &d, int &end)
{
    return sum_to_end<V>(s, from, max, DifferenceSteps<V>(d), end);
}

} // namespace
} // namespace tagweft::scan::vector
