// SPDX-License-Identifier: MIT
// The counts: the bytes of one value in the text, of two values in a range,
// the n-th byte of a value, and the members of one set less those of
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The fused pass over [from, end), end being min(the index of the text's
// terminator, max), measuring the text as it goes; it returns end. The
// loads are aligned, as the length measure's (length.hpp): the register
// that holds s[from], then registers one by one up to a multiple of four
// registers, then four a step; each block read holds a byte of the text not
// yet passed, so no page the text does not occupy is touched.
//
// The pass P is given every register read one by one (lanes: the register,
// the bits of its lanes inside [from, end) and the index of its lane 0),
// and, four registers a step, each step that ends before max and holds no
// terminator (step: into one counter register). Those steps come in groups
// of at most P::kRounds, which P chooses so that no lane of the counter can
// overflow; after each, P takes the counter (group: with the group's
// [begin, end)). The steps have one branch each, on the least of their
// four registers, and a group ends at a terminator, at max or after its
// rounds. Where lanes or group returns true the pass stops there, and what
// it returns is P's to say.
//
// A pass whose lookup finds the terminator too (FindsTerminator) tests the
// steps itself, in place of the minimum: its step_unless_end adds a step
// and returns true, or returns false and adds nothing where the step holds
// a terminator.
// s[from] must be a byte of the text or its terminator.
template <class P>
concept FindsTerminator = P::kFindsTerminator;

template <Ops V, class P>
int fused_pass(const byte *s, int from, int max, P &p)
{
    constexpr int W = V::kWidth;
    constexpr std::uintptr_t kStep = 4 * W;
    if (from >= max)
        return from;
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(s);
    const std::uintptr_t start = origin + static_cast<std::uintptr_t>(from);
    const std::uintptr_t limit = start + static_cast<std::uintptr_t>(max - from);
    auto at_ptr = [](std::uintptr_t at) { return reinterpret_cast<const byte *>(at); };
    // The index of an address (negative before s).
    auto index = [origin](std::uintptr_t at) { return static_cast<int>(static_cast<std::intptr_t>(at - origin)); };
    const typename V::reg zero = V::zero();
    int end = max;
    // One register, at < limit: true where the pass ends in it or right
    // after it.
    auto one = [&](std::uintptr_t at) {
        const typename V::reg v = V::load_aligned(at_ptr(at));
        std::uint32_t valid = V::kAllLanes;
        if (at < start)
            valid &= lanes_from(static_cast<int>(start - at));
        const bool last = limit - at <= static_cast<std::uintptr_t>(W);
        if (last)
            valid &= ~lanes_from(static_cast<int>(limit - at));
        const std::uint32_t zeros = V::bits(V::eq(v, zero)) & valid;
        if (zeros != 0)
            valid &= (zeros & (0u - zeros)) - 1;
        if (p.lanes(v, valid, index(at)))
            return true;
        if (zeros != 0)
            end = index(at) + lowest_bit(zeros);
        return zeros != 0 || last;
    };
    std::uintptr_t at = start - start % W;
    if (one(at))
        return end;
    for (at += W; at % kStep != 0; at += W)
        if (at >= limit || one(at))
            return end;
    for (;;) {
        if (at >= limit)
            return end;
        const std::uintptr_t whole = (limit - at) / kStep;
        if (whole == 0)
            break;
        const int rounds = whole < static_cast<std::uintptr_t>(P::kRounds) ? static_cast<int>(whole) : P::kRounds;
        const std::uintptr_t group = at;
        typename V::reg counter = zero;
        int r = 0;
        for (; r < rounds; ++r, at += kStep) {
            const byte *q = at_ptr(at);
            const typename V::reg a = V::load_aligned(q), b = V::load_aligned(q + W), c = V::load_aligned(q + 2 * W),
                                  d = V::load_aligned(q + 3 * W);
            // Marked rare, so that the step is laid out in one piece (see
            // length.hpp).
            if constexpr (FindsTerminator<P>) {
                if (!p.step_unless_end(counter, a, b, c, d)) [[unlikely]]
                    break;
            } else {
                if (V::any(V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, d)), zero))) [[unlikely]]
                    break;
                p.step(counter, a, b, c, d);
            }
        }
        if (p.group(counter, index(group), index(at)))
            return end;
        if (r < rounds)
            break;
    }
    for (;; at += W)
        if (at >= limit || one(at))
            return end;
}

// The bytes equal to one value: each match subtracts -1 from its lane, at
// most 4 a step, so 63 steps leave every lane below 256.
template <Ops V>
struct ByteCountPass {
    static constexpr int kRounds = 63;
    explicit ByteCountPass(OneByte value) : wanted(V::set1(value.value)) {}
    typename V::reg match(typename V::reg v) const { return V::eq(v, wanted); }
    void step(typename V::reg &counter, typename V::reg a, typename V::reg b, typename V::reg c,
              typename V::reg d) const
    {
        counter = V::sub(counter, V::add(V::add(match(a), match(b)), V::add(match(c), match(d))));
    }
    bool group(typename V::reg counter, int, int)
    {
        total += static_cast<int>(V::sum_bytes(counter));
        return false;
    }
    bool lanes(typename V::reg v, std::uint32_t valid, int)
    {
        total += count_bits(V::bits(match(v)) & valid);
        return false;
    }
    typename V::reg wanted;
    int total = 0;
};

// The bytes equal to `value` in [0, length), length being min(the index of
// the text's terminator, max).
template <Ops V>
int count_byte_to_end(const byte *s, int max, OneByte value, int &length)
{
    ByteCountPass<V> p(value);
    length = fused_pass<V>(s, 0, max, p);
    return p.total;
}

// The k-th set bit of `bits` (k from 1, at most the bits set).
inline int nth_bit(std::uint32_t bits, int k)
{
    while (--k > 0)
        bits &= bits - 1;
    return lowest_bit(bits);
}

// The n-th byte equal to a value: counted as ByteCountPass counts, in
// groups short enough that the group which holds it is cheap to read again
// register by register.
template <Ops V>
struct NthBytePass : ByteCountPass<V> {
    static constexpr int kRounds = 16;
    NthBytePass(const byte *s_, OneByte value, int n_) : ByteCountPass<V>(value), s(s_), n(n_) {}
    bool group(typename V::reg counter, int begin, int)
    {
        const int c = static_cast<int>(V::sum_bytes(counter));
        if (c < n) {
            n -= c;
            return false;
        }
        for (int i = begin;; i += V::kWidth)
            if (lanes(V::load_aligned(s + i), V::kAllLanes, i))
                return true;
    }
    bool lanes(typename V::reg v, std::uint32_t valid, int at)
    {
        const std::uint32_t m = V::bits(this->match(v)) & valid;
        const int c = count_bits(m);
        if (n > c) {
            n -= c;
            return false;
        }
        found = at + nth_bit(m, n);
        n = 0;
        return true;
    }
    const byte *s;
    int n, found = -1;
};

// The index of the n-th byte (n from 1) equal to `value` before end, end
// being min(the index of the text's terminator, max), or end where there
// are fewer; n is left less the bytes passed (0 where found). For n below
// 1 nothing is found.
template <Ops V>
int find_nth_or_end(const byte *s, int max, OneByte value, int &n)
{
    if (n < 1) {
        ByteCountPass<V> p(value);
        return fused_pass<V>(s, 0, max, p);
    }
    NthBytePass<V> p(s, value, n);
    const int end = fused_pass<V>(s, 0, max, p);
    n = p.n;
    return n == 0 ? p.found : end;
}

// Each lane's step in count_difference_to_end: with a byte shuffle, a lane's low
// nibble looks up the one stepping byte it could be and that byte's step,
// which counts where the lane holds that byte (a lane from 128 on looks up
// 0, which its byte is not); without one, minus less plus by ranges (a
// match is -1).
//
// Two lookups and two more operations a register, and the lookups bound
// the pass: one lookup fewer a register made it about a fifth faster. No
// form of three operations gives the markers of each set and the
// terminator codes of their own and every other byte 0: neither one lookup
// and two operations, nor two operations on every lane and one lookup, nor
// a lookup, one operation and a second lookup (each searched over every
// operation of Ops, every constant and every byte).
template <Ops V>
struct DifferenceSteps {
    DifferenceSteps(const CountDifference &d, bool)
        : plus(d.plus.ranges()), minus(d.minus.ranges())
    {
    }
    typename V::reg operator()(typename V::reg v) const { return V::sub(minus.match(v), plus.match(v)); }
    RangeMatcher<V> plus, minus;
};
template <ShuffleOps V>
struct DifferenceSteps<V> {
    // With the terminator (d.folds_end), each lane's code instead of its
    // step (CountDifference::end_codes), a zero lane's d.kEndCode.
    DifferenceSteps(const CountDifference &d, bool with_end)
        : keys(V::table16(reinterpret_cast<const std::int8_t *>((with_end ? d.end_keys : d.keys).data()))),
          steps(V::table16(reinterpret_cast<const std::int8_t *>((with_end ? d.end_codes : d.key_steps).data())))
    {
    }
    typename V::reg operator()(typename V::reg v) const
    {
        return V::bit_and(V::eq(V::lookup_ascii(keys, v), v), V::lookup_ascii(steps, v));
    }
    typename V::reg keys, steps;
};

// The last lane of a group that holds a member (a lane whose step or code
// is not 0): the group's registers read from its end back, every one of
// them bytes of the text, the group having no terminator.
template <Ops V>
int last_in_group(const byte *s, int group_end, const DifferenceSteps<V> &steps)
{
    for (int i = group_end - V::kWidth;; i -= V::kWidth)
        if (const std::uint32_t m = ~V::bits(V::eq(steps(V::load_aligned(s + i)), V::zero())) & V::kAllLanes)
            return i + highest_bit(m);
}

// What both difference passes keep beside their counters: the count so far,
// and the last member of either set, exactly in the registers taken one by
// one, and in the groups as the last group that had one, read again
// backwards at the end.
template <Ops V>
struct DifferenceTally {
    DifferenceTally(const byte *s_, const CountDifference &d, int from, bool with_end)
        : s(s_), steps(d, with_end), last(from - 1)
    {
    }
    // A register taken one by one, its members of d.plus and of d.minus the
    // bits of `plus` and `minus`, lane 0 at `at`.
    bool take_lanes(std::uint32_t plus, std::uint32_t minus, int at)
    {
        total += count_bits(plus) - count_bits(minus);
        if ((plus | minus) != 0) {
            last = at + highest_bit(plus | minus);
            in_group = false;
        }
        return false;
    }
    // A group ending at `end` that holds a member.
    void group_has_member(int end)
    {
        group_end = end;
        in_group = true;
    }
    // The last member, where it lies in a group.
    void find_last()
    {
        if (in_group)
            last = last_in_group<V>(s, group_end, steps);
    }
    const byte *s;
    DifferenceSteps<V> steps;
    int total = 0, last, group_end = 0;
    bool in_group = false;
};

// The members of d.plus less those of d.minus: each step register holds
// -1, 0 or 1 a lane, at most 4 a step, so 31 steps keep every lane within a
// signed byte. The pass also keeps the last member of either set: exactly
// in the registers taken one by one, and in the groups as the last group
// that had one, read again backwards at the end.
//
// Which groups have a member: where the bytes 1 to d.low_end - 1 are all
// the members of one set (kLow), a group has one of those where the least
// byte of its steps is below d.low_end (the steps hold no 0), which takes
// one minimum a step, the terminator test's already; a group without them
// has members of the other set only, all of one sign, which its counter
// cannot cancel. Otherwise the steps are ORed together.
template <Ops V, bool kLow>
struct DifferencePass : DifferenceTally<V> {
    static constexpr int kRounds = 31;
    DifferencePass(const byte *s_, const CountDifference &d, int from)
        : DifferenceTally<V>(s_, d, from, false), low_last(V::set1(d.low_end - 1)), seen(kLow ? V::ones() : V::zero())
    {
    }
    void step(typename V::reg &counter, typename V::reg a, typename V::reg b, typename V::reg c, typename V::reg d)
    {
        // Each register's steps go into the counter as they are made, which
        // keeps few registers live (32-bit x86 has 8).
        if constexpr (kLow) {
            seen = V::min_u8(seen, V::min_u8(V::min_u8(a, b), V::min_u8(c, d)));
            for (const typename V::reg v : {a, b, c, d})
                counter = V::add(counter, this->steps(v));
        } else {
            for (const typename V::reg v : {a, b, c, d}) {
                const typename V::reg sv = this->steps(v);
                counter = V::add(counter, sv);
                seen = V::bit_or(seen, sv);
            }
        }
    }
    bool group(typename V::reg counter, int, int end)
    {
        this->total += signed_sum<V>(counter);
        bool members;
        if constexpr (kLow) {
            members = V::any(V::eq(V::min_u8(seen, low_last), seen)) || any_nonzero<V>(counter);
            seen = V::ones();
        } else {
            members = any_nonzero<V>(seen);
            seen = V::zero();
        }
        if (members)
            this->group_has_member(end);
        return false;
    }
    bool lanes(typename V::reg v, std::uint32_t valid, int at)
    {
        const typename V::reg sv = this->steps(v);
        return this->take_lanes(V::bits(V::eq(sv, V::set1(1))) & valid, V::top_bits(sv) & valid, at);
    }
    void finish() { this->find_last(); }
    typename V::reg low_last, seen;
};

// The difference count for an instruction set with a byte shuffle, where
// no stepping byte has the low nibble 0 (d.folds_end): the lookup finds the
// terminator as well, and each lane gets a code, not a step: a member of
// d.plus 1, of d.minus 16, the terminator 0x80. The two counts are kept
// apart in each lane's nibbles, so that they cannot cancel: a group has a
// member exactly where its counter is not 0, with no test a step.
//
// A step's four codes are summed with signed saturation: a lane without a
// terminator sums to at most 4 * 16 = 64, one with a terminator stays below
// 0 (-128 plus at most three codes of 16), so each lane's top bit tells.
// Three steps make a group, so that neither count passes 15 in a lane (at
// most 12); after each, the nibbles are added into a byte counter of each
// set, which 21 groups keep below 256, and those are added up.
//
// In the registers taken one by one the terminator's lanes are not valid,
// and the groups read again hold none, so its code counts nowhere.
template <ShuffleOps V>
struct SplitDifferencePass : DifferenceTally<V> {
    static constexpr bool kFindsTerminator = true;
    static constexpr int kRounds = 3;
    static constexpr int kGroupsAdded = 21;
    static_assert(CountDifference::kPlusCode == 1 && CountDifference::kMinusCode == 16 &&
                      CountDifference::kEndCode == 0x80,
                  "the groups and the terminator test are worked out for these codes");
    SplitDifferencePass(const byte *s_, const CountDifference &d, int from)
        : DifferenceTally<V>(s_, d, from, true), low_nibbles(V::set1(0x0F))
    {
    }
    bool step_unless_end(typename V::reg &counter, typename V::reg a, typename V::reg b, typename V::reg c,
                         typename V::reg d)
    {
        const auto &codes = this->steps;
        const typename V::reg sum =
            V::add_saturate(V::add_saturate(codes(a), codes(b)), V::add_saturate(codes(c), codes(d)));
        if (V::any_top(sum))
            return false;
        counter = V::add(counter, sum);
        return true;
    }
    bool group(typename V::reg counter, int, int end)
    {
        if (!any_nonzero<V>(counter))
            return false;
        plus = V::add(plus, V::bit_and(counter, low_nibbles));
        minus = V::add(minus, V::bit_and(V::shift_right_4(counter), low_nibbles));
        if (++groups == kGroupsAdded)
            add_up();
        this->group_has_member(end);
        return false;
    }
    // The groups' counts not added up yet (none, in a text that ends
    // within its first step or holds no member).
    void add_up()
    {
        if (groups == 0)
            return;
        this->total += static_cast<int>(V::sum_bytes(plus)) - static_cast<int>(V::sum_bytes(minus));
        plus = minus = V::zero();
        groups = 0;
    }
    bool lanes(typename V::reg v, std::uint32_t valid, int at)
    {
        const typename V::reg cv = this->steps(v);
        return this->take_lanes(V::bits(V::eq(cv, V::set1(CountDifference::kPlusCode))) & valid,
                                V::bits(V::eq(cv, V::set1(CountDifference::kMinusCode))) & valid, at);
    }
    // The counts not added up yet, and the last member.
    void finish()
    {
        add_up();
        this->find_last();
    }
    typename V::reg low_nibbles, plus = V::zero(), minus = V::zero();
    int groups = 0;
};

// The members of d.plus less those of d.minus over [from, end), end being
// min(the index of the text's terminator, max), given in `end`; in `last`,
// the index of the last member of either set there, or from - 1.
template <Ops V>
int count_difference_to_end(const byte *s, int from, int max, const CountDifference &d, int &end, int &last)
{
    auto run = [&](auto &&p) {
        end = fused_pass<V>(s, from, max, p);
        p.finish();
        last = p.last;
        return p.total;
    };
    if constexpr (ShuffleOps<V>)
        if (d.folds_end)
            return run(SplitDifferencePass<V>(s, d, from));
    return d.low_end > 1 ? run(DifferencePass<V, true>(s, d, from)) : run(DifferencePass<V, false>(s, d, from));
}

} // namespace
} // namespace tagweft::scan::vector
