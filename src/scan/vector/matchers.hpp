// SPDX-License-Identifier: MIT
// The tests of each form of set (scan/shapes.hpp) a register at a time, and
// the matcher each instruction set takes for each form: match(v) is 0xFF in
// the lanes whose byte is a member, 0 elsewhere.
#pragma once

#include <array>
#include <type_traits>

#include "scan/shapes.hpp"
#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

template <Ops V>
struct ByteMatcher {
    explicit ByteMatcher(OneByte b) : value(V::set1(b.value)) {}
    typename V::reg match(typename V::reg v) const { return V::eq(v, value); }
    typename V::reg value;
};

// Bytes from 128 on: the lanes below 0 as signed bytes.
template <Ops V>
struct HighMatcher {
    explicit HighMatcher(HighBytes) {}
    typename V::reg match(typename V::reg v) const { return V::gt(V::zero(), v); }
};

// A set by its ranges: b is in range k when b - lo[k], taken modulo 256, is
// at most span[k], an unsigned minimum and a comparison. For instruction
// sets without a byte shuffle; the count is known only at run time, so the
// loop runs over the ranges the set has.
template <Ops V>
struct RangeMatcher {
    explicit RangeMatcher(const ByteRanges &r) : count(r.count)
    {
        for (int k = 0; k < count; ++k) {
            lo[k] = V::set1(r.lo[k]);
            span[k] = V::set1(r.span[k]);
        }
        flip = r.complement ? V::ones() : V::zero();
    }
    typename V::reg match(typename V::reg v) const
    {
        typename V::reg m = V::zero();
        for (int k = 0; k < count; ++k) {
            const typename V::reg t = V::sub(v, lo[k]);
            m = V::bit_or(m, V::eq(V::min_u8(t, span[k]), t));
        }
        return V::bit_xor(m, flip);
    }
    int count;
    typename V::reg lo[ByteRanges::kMax], span[ByteRanges::kMax], flip;
};

// A NibbleKeyed set: each lane's low nibble looks up the member it stands
// for, and the lane matches where that member is its byte (a lane of 128 or
// above looks up 0, which it is not).
template <ShuffleOps V>
struct KeyedMatcher {
    explicit KeyedMatcher(const NibbleKeyed &set)
        : held(V::table16(reinterpret_cast<const std::int8_t *>(set.by_nibble().data())))
    {
    }
    typename V::reg match(typename V::reg v) const { return V::eq(V::lookup_ascii(held, v), v); }
    typename V::reg held;
};

// A matcher that also matches the terminator, 0: the fused searches find the
// first member and the text's end in one test. A keyed set whose low nibble
// 0 stands for no member (every keyed set: fits_keyed) holds 0 there, at no
// cost; any other set tests for 0 beside its own test.
template <Ops V, class M>
struct OrZero {
    typename V::reg match(typename V::reg v) const { return V::bit_or(m.match(v), V::eq(v, V::zero())); }
    M m;
};
template <ShuffleOps V>
struct KeyedOrZero {
    // Entry 0 cleared in the register, not in memory: a byte store into the
    // table just before loading it whole would stall the load.
    explicit KeyedOrZero(const NibbleKeyed &set)
        : held(V::bit_and(V::table16(reinterpret_cast<const std::int8_t *>(set.by_nibble().data())),
                          V::table16(kAllButFirst)))
    {
    }
    static constexpr std::int8_t kAllButFirst[16] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    typename V::reg match(typename V::reg v) const { return V::eq(V::lookup_ascii(held, v), v); }
    typename V::reg held;
};

// Any set by one pair of nibble tables: the low and the high nibble of each
// byte look up a table each, and the byte is a member where the two entries
// share a bit.
template <ShuffleOps V>
struct NibbleMatcher {
    explicit NibbleMatcher(const NibbleTables &t)
        : low(V::table16(reinterpret_cast<const std::int8_t *>(t.low[0].data()))),
          high(V::table16(reinterpret_cast<const std::int8_t *>(t.high[0].data())))
    {
    }
    typename V::reg misses(typename V::reg v) const
    {
        const typename V::reg nibble = V::set1(0x0F);
        const typename V::reg lo = V::bit_and(v, nibble), hi = V::bit_and(V::shift_right_4(v), nibble);
        return V::eq(V::bit_and(V::lookup16(low, lo), V::lookup16(high, hi)), V::zero());
    }
    typename V::reg match(typename V::reg v) const { return V::bit_xor(misses(v), V::ones()); }
    typename V::reg low, high;
};

// The matcher of each form on V.
template <Ops V>
ByteMatcher<V> matcher(OneByte b)
{
    return ByteMatcher<V>(b);
}
template <Ops V>
HighMatcher<V> matcher(HighBytes h)
{
    return HighMatcher<V>(h);
}
template <Ops V>
auto matcher(Keyed k)
{
    if constexpr (V::kHasShuffle)
        return KeyedMatcher<V>(k.set->keyed());
    else
        return RangeMatcher<V>(k.set->ranges());
}
template <Ops V>
auto matcher(Table t)
{
    if constexpr (V::kHasShuffle)
        return NibbleMatcher<V>(t.set->nibbles());
    else
        return RangeMatcher<V>(t.set->ranges());
}

// The matcher of each form and the terminator together.
template <Ops V, class Set>
auto zero_matcher(Set set)
{
    using M = decltype(matcher<V>(set));
    return OrZero<V, M>{matcher<V>(set)};
}
template <ShuffleOps V>
auto zero_matcher(Keyed k)
{
    return KeyedOrZero<V>(k.set->keyed());
}
// A Table set and the terminator by the set's own pair of nibble tables: a
// bit that no high nibble's row takes is set in the entries of low nibble 0
// and high nibble 0, so that the lookups' AND is not 0 at byte 0 as at
// every member. hits(v) is that AND (not a mask): a step is tested by
// whether any lane of its registers' OR is not 0, five operations a
// register where OrZero<NibbleMatcher> takes ten. A set whose rows take
// all eight bits leaves none free (has_free_bit) and takes OrZero instead.
//
// Where the set has no member from 128 on (kAscii), the low nibble's lookup
// takes the byte itself: the shuffle gives 0 for a lane from 128 on, which
// is then no member, as it should be.
template <ShuffleOps V, bool kAscii>
struct NibbleOrZero {
    // The bits that the high nibbles' rows take.
    static byte rows_bits(const NibbleTables &t)
    {
        byte used = 0;
        for (byte h : t.high[0])
            used = static_cast<byte>(used | h);
        return used;
    }
    static bool has_free_bit(const NibbleTables &t) { return rows_bits(t) != 0xFF; }
    // Whether no high nibble from 8 on makes a member with any low nibble.
    static bool below_128(const NibbleTables &t)
    {
        byte high = 0;
        for (int h = 8; h < 16; ++h)
            high = static_cast<byte>(high | t.high[0][h]);
        return high == 0;
    }

    explicit NibbleOrZero(const NibbleTables &t)
    {
        const byte used = rows_bits(t);
        const byte free = static_cast<byte>(~used & (used + 1)); // the lowest bit not taken
        const typename V::reg at_zero = V::bit_and(V::set1(free), V::table16(kFirstOnly));
        low = V::bit_or(V::table16(reinterpret_cast<const std::int8_t *>(t.low[0].data())), at_zero);
        high = V::bit_or(V::table16(reinterpret_cast<const std::int8_t *>(t.high[0].data())), at_zero);
    }
    static constexpr std::int8_t kFirstOnly[16] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    typename V::reg hits(typename V::reg v) const
    {
        const typename V::reg nibble = V::set1(0x0F);
        const typename V::reg by_low = kAscii ? V::lookup_ascii(low, v) : V::lookup16(low, V::bit_and(v, nibble));
        return V::bit_and(by_low, V::lookup16(high, V::bit_and(V::shift_right_4(v), nibble)));
    }
    // The lanes of a register of hits that are members or the terminator.
    static std::uint32_t hit_bits(typename V::reg h) { return V::bits(V::eq(h, V::zero())) ^ V::kAllLanes; }
    static bool any_hit(typename V::reg h) { return any_nonzero<V>(h); }
    typename V::reg low, high;
};

// The uniform face of a matcher for the fused searches: hits(v) and the
// tests of a register of hits, which for a mask matcher are its match and
// the mask's own bits.
template <Ops V, class M>
typename V::reg hits_of(const M &m, typename V::reg v)
{
    if constexpr (requires { m.hits(v); })
        return m.hits(v);
    else
        return m.match(v);
}
template <Ops V, class M>
std::uint32_t hit_bits(typename V::reg h)
{
    if constexpr (requires { M::hit_bits(h); })
        return M::hit_bits(h);
    else
        return V::bits(h);
}
template <Ops V, class M>
bool any_hit(typename V::reg h)
{
    if constexpr (requires { M::any_hit(h); })
        return M::any_hit(h);
    else
        return V::any(h);
}

// Calls f with the matcher of a set and the terminator that the fused
// searches test it by: for a Table set with a byte shuffle, the nibble
// tables with the terminator folded in where a bit is free.
template <Ops V, class Set, class F>
auto with_zero_matcher(Set set, F &&f)
{
    if constexpr (std::is_same_v<Set, Table> && V::kHasShuffle) {
        const NibbleTables &t = set.set->nibbles();
        if (NibbleOrZero<V, true>::has_free_bit(t)) {
            if (NibbleOrZero<V, true>::below_128(t))
                return f(NibbleOrZero<V, true>(t));
            return f(NibbleOrZero<V, false>(t));
        }
    }
    return f(zero_matcher<V>(set));
}

// Whether V tests the set a register at a time: every form but a Table
// whose set neither it nor its complement fits in ranges, without a byte
// shuffle; those go byte by byte.
template <Ops V, class Set>
bool can_match(const Set &set)
{
    if constexpr (std::is_same_v<Set, Table> && !V::kHasShuffle)
        return set.set->ranges().count > 0;
    else
        return true;
}

} // namespace
} // namespace tagweft::scan::vector
