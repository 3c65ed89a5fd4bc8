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
