// SPDX-License-Identifier: MIT
// The backward nesting scan: scanning back from the end of a range, every
// close raises the count of closes pending and every open lowers it while it
// is above 0; the open sought is the first met with no close pending. On the
// way it counts the bytes of two values (find_last_unmatched_counting in
// scan.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "scan/scalar.hpp"
#include "scan/vector/count.hpp"
#include "scan/vector/matchers.hpp"

namespace tagweft::scan::vector {
namespace {

// A register with this many members or fewer is worked through member by
// member, which costs less than the suffix sums that serve many members.
inline constexpr int kFewMembers = 4;

// Within a register the count at each lane is the count carried in plus the
// steps, +1 for each close and -1 for each open, summed from that lane up;
// the open sought is the highest lane where that first goes below 0.
//
// The lane of that open in one register, given its steps, or -1 with
// `pending` carried past the register. Inlined, so that `pending`, which
// each register waits on, stays in a register.
template <Ops V>
[[gnu::always_inline]] inline int unmatched_lane(typename V::reg steps, int &pending)
{
    constexpr int W = V::kWidth;
    const std::uint32_t open_bits = V::top_bits(steps); // a step of -1
    const std::uint32_t members = ~V::bits(V::eq(steps, V::zero())) & V::kAllLanes;
    if (members == 0)
        return -1;
    if (count_bits(members) <= kFewMembers) { // one by one, from the highest
        for (std::uint32_t left = members; left != 0;) {
            const int j = highest_bit(left);
            left &= ~(std::uint32_t{1} << j);
            if ((open_bits >> j) & 1) {
                if (pending == 0)
                    return j;
                --pending;
            } else {
                ++pending;
            }
        }
        return -1;
    }
    // The sums lie in -W..W, so with W or more pending no lane goes below 0.
    const typename V::reg sums = V::suffix_sums(steps);
    if (pending < W)
        if (const std::uint32_t below = V::bits(V::gt(V::set1(-pending), sums)))
            return highest_bit(below);
    pending += V::first_lane(sums);
    return -1;
}

// Each lane's step: with a byte shuffle, each byte's roles looked up in the
// nibble tables of a CountedUnmatched, then the roles' step; without one,
// the two sets matched by their ranges (a match is -1, so open - close is -1
// at an open and +1 at a close).
template <Ops V>
struct UnmatchedSteps {
    explicit UnmatchedSteps(const CountedUnmatched &u) : open(u.opens.ranges()), close(u.closes.ranges()) {}
    typename V::reg operator()(typename V::reg v) const { return V::sub(open.match(v), close.match(v)); }
    RangeMatcher<V> open, close;
};
template <ShuffleOps V>
struct UnmatchedSteps<V> {
    explicit UnmatchedSteps(const CountedUnmatched &u) : low(table(u.low)), high(table(u.high)), steps(table(u.steps)) {}
    static typename V::reg table(const std::array<byte, 16> &t)
    {
        return V::table16(reinterpret_cast<const std::int8_t *>(t.data()));
    }
    typename V::reg operator()(typename V::reg v) const
    {
        const typename V::reg nibble = V::bit_and(V::shift_right_4(v), V::set1(0x0F));
        return V::lookup16(steps, V::bit_and(V::lookup_ascii(low, v), V::lookup16(high, nibble)));
    }
    typename V::reg low, high, steps;
};

// Adds to the counts the bytes of [from, to) equal to u.counted[0] and
// u.counted[1]: the bytes between the open found and the end of the step
// that found it, which the step's own counts do not hold.
inline void add_counted(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    for (int j = from; j < to; ++j) {
        counts[0] += s[j] == u.counted[0];
        counts[1] += s[j] == u.counted[1];
    }
}

// Two registers make a block. Most blocks need no lane-by-lane work: the
// open sought can lie in a block only if it has two opens or more, or one
// with no close above it. Elsewhere only the steps are added up, to give the
// closes pending when a block does need the work. A block moves each lane's
// byte counters by at most 2, so they are added up at least every 63 blocks,
// before any can overflow as a signed byte.
template <Ops V>
int find_last_unmatched_counting_blocks(const byte *s, int from, int to, const CountedUnmatched &u,
                                        int (&counts)[2])
{
    constexpr int W = V::kWidth;
    const UnmatchedSteps<V> steps_of(u);
    const typename V::reg first = V::set1(u.counted[0]), second = V::set1(u.counted[1]);
    int pending = 0, n0 = 0, n1 = 0;
    int i = to;
    while (i - 2 * W >= from) {
        const int blocks = (i - from) / (2 * W) < 63 ? (i - from) / (2 * W) : 63;
        typename V::reg steps_sum = V::zero(), count0 = V::zero(), count1 = V::zero();
        bool stepped = false; // whether steps_sum holds any block's steps
        auto add_up_steps = [&] {
            if (stepped)
                pending += signed_sum<V>(steps_sum);
            steps_sum = V::zero();
            stepped = false;
        };
        auto add_up_counts = [&] {
            n0 += static_cast<int>(V::sum_bytes(count0));
            n1 += static_cast<int>(V::sum_bytes(count1));
        };
        for (int k = 0; k < blocks; ++k, i -= 2 * W) {
            const typename V::reg low = V::load(s + i - 2 * W), high = V::load(s + i - W);
            const typename V::reg low_steps = steps_of(low), high_steps = steps_of(high);
            const std::uint64_t opens = V::top_bits(low_steps) | std::uint64_t{V::top_bits(high_steps)} << W;
            const std::uint64_t closes = V::bits(V::gt(low_steps, V::zero())) |
                                         std::uint64_t{V::bits(V::gt(high_steps, V::zero()))} << W;
            if (((opens & (opens - 1)) != 0) | (closes < opens)) {
                add_up_steps();
                int lane = unmatched_lane<V>(high_steps, pending);
                int at = i - W + lane;
                if (lane < 0) {
                    lane = unmatched_lane<V>(low_steps, pending);
                    at = i - 2 * W + lane;
                }
                if (lane >= 0) {
                    add_up_counts();
                    counts[0] = n0;
                    counts[1] = n1;
                    add_counted(s, at + 1, i, u, counts);
                    return at;
                }
            } else {
                steps_sum = V::add(steps_sum, V::add(low_steps, high_steps));
                stepped = true;
            }
            count0 = V::sub(count0, V::add(V::eq(low, first), V::eq(high, first)));
            count1 = V::sub(count1, V::add(V::eq(low, second), V::eq(high, second)));
        }
        add_up_steps();
        add_up_counts();
    }
    counts[0] = n0;
    counts[1] = n1;
    return scalar::find_last_unmatched_counting(s, from, i, u, counts, pending);
}

// With a byte shuffle and the sets' bytes told apart by one nibble lookup
// (u.keyed), four registers a step, for texts where most steps hold a
// construct or none. Each byte looks up its code, and each four bytes'
// codes are summed (V::quad_sums): a sum that is a code on its own tells the
// one byte with a role among the four, and 0xC0 or more that there are two
// or more. So one register holds the step's bytes with a role, four bytes a
// lane, and three of its bits give the opens, the closes and the counted
// values: bit 7 is set for an open and the first counted value, bit 6 for a
// close and the second, bit 4 for both counted values, and bits 7 and 6
// together where four bytes hold two roles.
//
// A step needs no lane-by-lane work unless some four bytes hold two roles,
// or it has two opens, or an open with no close above it in the step and no
// close pending: closes | owed, where owed is minus the closes pending, is
// below the opens just then. Otherwise it only moves the closes pending.
template <ShuffleOps V>
int find_last_unmatched_counting_keyed(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    constexpr int W = V::kWidth;
    using reg = typename V::reg;
    using C = CountedUnmatched;
    auto table = [](const std::array<byte, 16> &t) { return V::table16(reinterpret_cast<const std::int8_t *>(t.data())); };
    const reg members = table(u.members), codes = table(u.codes), steps_by_nibble = table(u.keyed_steps),
              counted_by_nibble = table(u.keyed_counted);
    auto member = [&](reg v) { return V::eq(V::lookup_ascii(members, v), v); };
    // Minus the closes pending: 32-bit code holds it in one register,
    // 64-bit code widened for the one test above.
#if defined(__i386__)
    int owed = 0;
#else
    std::int64_t owed = 0;
#endif
    // The counts of the counted values, the first and both together, over
    // the steps that needed no lane-by-lane work: 32-bit code, short of
    // registers, packs them in one word (each is at most a range's length,
    // below 2^15).
#if defined(__i386__)
    std::uint32_t packed_counts = 0;
#else
    int n0 = 0, both = 0;
#endif
    // The counted values of the steps worked out lane by lane, by 8 lanes.
    reg lane_first = V::zero(), lane_both = V::zero();
    const byte *p = s + to;
    // The counts so far, those of the bytes in (at, above) added.
    auto finish = [&](int at, int above) {
#if defined(__i386__)
        const int n0 = static_cast<int>(packed_counts & 0xFFFF), both = static_cast<int>(packed_counts >> 16);
#endif
        const int first = n0 + static_cast<int>(V::sum_groups(lane_first));
        const int second = both - n0 +
                           static_cast<int>(V::sum_groups(lane_both) - V::sum_groups(lane_first)) / C::kSecondUnit;
        counts[0] = first;
        counts[1] = second;
        add_counted(s, at + 1, above, u, counts);
        return at;
    };
    // Where the last step worked lane by lane had many members, the next
    // one most likely needs that work too: it goes there without the test,
    // which would cost as much again on marker-dense texts.
    constexpr int kManyMembers = 16;
    bool dense = false;
    for (; p - s - from >= 4 * W; p -= 4 * W) {
        const byte *b = p - 4 * W;
        bool by_lanes = dense;
        std::uint32_t high = 0, next = 0, counted = 0;
        if (!dense) {
            // A step without a byte of any role, as most steps of most
            // texts are, changes nothing: one membership test passes it.
            reg r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = member(V::load(b + j * W));
            if (!V::any(V::bit_or(V::bit_or(r[0], r[1]), V::bit_or(r[2], r[3]))))
                continue;
#if defined(__i386__)
            // With 8 registers, keeping the four loads for the codes below
            // spills them on every step, those passed above included: the
            // codes load them again.
            asm volatile("" ::: "memory");
#endif
            for (int j = 0; j < 4; ++j)
                r[j] = V::bit_and(r[j], V::lookup_ascii(codes, V::load(b + j * W)));
            const reg q = V::quad_sums(r[0], r[1], r[2], r[3]), q2 = V::add(q, q), q4 = V::add(q2, q2);
            high = V::top_bits(q);
            next = V::top_bits(q2);
            counted = V::top_bits(V::add(q4, q4));
            const std::uint32_t opens = high & ~counted, closes = next & ~counted;
            // An open with no close above it and none pending: 64-bit code
            // tests both at once (a negative owed, widened, is above every
            // mask), 32-bit code apart. The test comes last, as it depends
            // on the step before: the compiler orders the branches so.
            by_lanes = (high & next) != 0 || count_bits(opens) > 1 ||
#if defined(__i386__)
                       (owed == 0 && closes < opens);
#else
                       (closes | static_cast<std::uint64_t>(owed)) < opens;
#endif
        }
        if (by_lanes) [[unlikely]] {
            int pending = static_cast<int>(-owed);
            int member_count = 0;
            reg values = V::zero();
            for (int j = 3; j >= 0; --j) {
                const reg v = V::load(b + j * W), m = member(v);
                member_count += count_bits(V::bits(m));
                values = V::add(values, V::bit_and(m, V::lookup_ascii(counted_by_nibble, v)));
                // The sums lie in -W..W, so with W or more pending no lane goes below 0.
                const reg sums = V::suffix_sums(V::bit_and(m, V::lookup_ascii(steps_by_nibble, v)));
                if (pending < W)
                    if (const std::uint32_t below = V::bits(V::gt(V::set1(-pending), sums)))
                        return finish(static_cast<int>(b - s) + j * W + highest_bit(below), static_cast<int>(p - s));
                pending += V::first_lane(sums);
            }
            // Each field of `values` holds at most 4.
            lane_first = V::add_group_sums(lane_first, V::bit_and(values, V::set1(C::kSecondUnit - 1)));
            lane_both = V::add_group_sums(lane_both, values);
            owed = -pending;
            dense = member_count >= kManyMembers;
        } else {
            const std::uint32_t firsts = high & counted;
            owed += count_bits(high ^ firsts) - count_bits(next & ~counted);
#if defined(__i386__)
            packed_counts += static_cast<std::uint32_t>(count_bits(firsts)) |
                             static_cast<std::uint32_t>(count_bits(counted)) << 16;
#else
            n0 += count_bits(firsts);
            both += count_bits(counted);
#endif
        }
    }
    const int i = static_cast<int>(p - s);
    finish(i, i);
    return scalar::find_last_unmatched_counting(s, from, i, u, counts, static_cast<int>(-owed));
}

// The keyed form leaves what does not fill its four-register steps to the
// byte-by-byte form: on short ranges the two-register form, which leaves
// less, is quicker.
template <Ops V>
int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    if constexpr (V::kHasShuffle)
        if (to - from >= 8 * V::kWidth)
            return find_last_unmatched_counting_keyed<V>(s, from, to, u, counts);
    return find_last_unmatched_counting_blocks<V>(s, from, to, u, counts);
}

} // namespace
} // namespace tagweft::scan::vector
