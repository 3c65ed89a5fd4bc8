// The vector scanning kernels, written once over a vector type V and compiled
// once per instruction set: sse2.cpp and avx2.cpp include this header with
// their own compiler flags. Everything here is in an unnamed namespace, so
// that the two compilations never stand for one another at link time.
//
// V provides: reg, kWidth (bytes per register), kAllLanes (the bits of every
// lane), kHasShuffle (whether shuffle(v, index), a byte shuffle of 16-byte
// registers, half(v, k), the k-th 16 bytes of a register, and table16 and
// lookup, a 16-entry table indexed by each lane's low nibble, and sign(a, x),
// a negated where x is below 0 and 0 where it is 0, exist),
// load/store (unaligned), set1, zero, ones, sub, add, min_u8 (unsigned), eq,
// gt (signed), bit_or, bit_and, bit_andnot(a, b) = ~a & b, bit_xor,
// select(mask, a, b) (a where the mask is set, b elsewhere), bits
// (one bit per byte lane, lane 0 lowest), shift_right_4 (of 16-bit lanes), sum_bytes (the sum of the unsigned
// byte lanes), prefix_sums and suffix_sums (of signed byte lanes, from lane 0
// up and from the last lane down), first_lane and last_lane (as signed
// bytes), prefix_xor (each lane XOR the lanes below it) and broadcast_last
// (the last lane in every lane).
//
// Every load lies wholly inside [from, to): a range is covered by whole
// registers from its start and, where it does not divide evenly, by one more
// register that ends exactly at `to` and overlaps the one before it, or by a
// byte-by-byte loop when the range is shorter than one register.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "model/markers.hpp"
#include "scan/scalar.hpp"

namespace tagweft::scan::vector::kernel {
namespace {

inline int lowest_bit(std::uint32_t bits) { return __builtin_ctz(bits); }
inline int highest_bit(std::uint32_t bits) { return 31 - __builtin_clz(bits); }

// The bits of lanes `first` and above.
inline std::uint32_t lanes_from(int first) { return first >= 32 ? 0 : ~std::uint32_t{0} << first; }

// One instruction where the compilation has it (the AVX2 one: every
// processor with AVX2 has POPCNT, and the choice checks both).
inline int count_bits(std::uint32_t x)
{
#ifdef __POPCNT__
    return __builtin_popcount(x);
#else
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
#endif
}

// A register with this many members or fewer is worked through member by
// member, which costs less than the prefix sums that serve many members.
inline constexpr int kFewMembers = 4;

// SSE2, 16 bytes at a time. The AVX2 compilation uses it too, for the
// kernels that work on 16-byte halves.
struct Sse2 {
    using reg = __m128i;
    static constexpr int kWidth = 16;
    static constexpr std::uint32_t kAllLanes = 0xFFFF;
    static constexpr bool kHasShuffle = false;
    static reg load(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(byte *p, reg v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static reg set1(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static reg zero() { return _mm_setzero_si128(); }
    static reg ones() { return _mm_set1_epi8(-1); }
    static reg sub(reg a, reg b) { return _mm_sub_epi8(a, b); }
    static reg add(reg a, reg b) { return _mm_add_epi8(a, b); }
    static reg min_u8(reg a, reg b) { return _mm_min_epu8(a, b); }
    static reg eq(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
    static reg gt(reg a, reg b) { return _mm_cmpgt_epi8(a, b); }
    static reg bit_or(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg bit_and(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg bit_andnot(reg a, reg b) { return _mm_andnot_si128(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm_xor_si128(a, b); }
    // a in the lanes where mask is set, b elsewhere.
    static reg select(reg mask, reg a, reg b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static std::uint32_t bits(reg m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); }
    static reg shift_right_4(reg v) { return _mm_srli_epi16(v, 4); } // in each 16-bit lane
    static std::uint64_t sum_bytes(reg v)
    {
        const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    // Each lane plus the lanes above it.
    static reg suffix_sums(reg v)
    {
        v = _mm_add_epi8(v, _mm_srli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_srli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_srli_si128(v, 4));
        return _mm_add_epi8(v, _mm_srli_si128(v, 8));
    }
    // Each lane combined by op with the lanes below it: four steps, each
    // with the lanes 1, 2, 4 and 8 below.
    template <class Op>
    static reg prefix(reg v, Op op)
    {
        v = op(v, _mm_slli_si128(v, 1));
        v = op(v, _mm_slli_si128(v, 2));
        v = op(v, _mm_slli_si128(v, 4));
        return op(v, _mm_slli_si128(v, 8));
    }
    // Each lane plus the lanes below it.
    static reg prefix_sums(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm_add_epi8(a, b); });
    }
    // Lane 0 and lane 15 as signed bytes.
    static int first_lane(reg v) { return static_cast<std::int8_t>(_mm_cvtsi128_si32(v) & 0xFF); }
    static int last_lane(reg v) { return static_cast<std::int8_t>(_mm_extract_epi16(v, 7) >> 8); }
    // Each lane XOR the lanes below it.
    static reg prefix_xor(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm_xor_si128(a, b); });
    }
    // The last lane in every lane.
    static reg broadcast_last(reg v)
    {
        v = _mm_unpackhi_epi8(v, v);
        v = _mm_unpackhi_epi16(v, v);
        return _mm_shuffle_epi32(v, 0xFF);
    }
};

// A set's ranges held in registers: a byte b is in range k when b - lo[k],
// taken modulo 256, is at most span[k]. Adding 128 - lo[k] instead moves
// the range to start at -128 as a signed byte, so that one signed
// comparison with span[k] - 127 tests it: two instructions a range. That
// limit exists for spans up to 254; the one set with a span of 255, every
// byte, is given to AnyMatcher (with_matcher). N = 0 stands for a set of
// one value, tested with a single comparison; Flip for a set held by its
// complement.
template <class V, int N, bool Flip>
struct Matcher {
    explicit Matcher(const ByteRanges &r)
    {
        for (int k = 0; k < (N == 0 ? 1 : N); ++k) {
            offset[k] = V::set1(N == 0 ? r.lo[k] : 128 - r.lo[k]);
            limit[k] = V::set1(r.span[k] - 127);
        }
    }

    // 0xFF in the lanes whose byte is a member of the set, 0 elsewhere.
    typename V::reg match(typename V::reg v) const
    {
        typename V::reg m;
        if constexpr (N == 0)
            m = V::eq(v, offset[0]);
        else
            m = match_ranges(v, offset, limit);
        if constexpr (Flip)
            m = V::bit_xor(m, V::ones());
        return m;
    }

    // 0xFF in the lanes whose byte is not a member.
    typename V::reg misses(typename V::reg v) const
    {
        if constexpr (Flip)
            return Matcher<V, N, false>::match_ranges(v, offset, limit);
        else
            return V::bit_xor(match(v), V::ones());
    }

    static typename V::reg match_ranges(typename V::reg v, const typename V::reg (&offset)[N == 0 ? 1 : N],
                                        const typename V::reg (&limit)[N == 0 ? 1 : N])
    {
        typename V::reg m = V::gt(limit[0], V::add(v, offset[0]));
        for (int k = 1; k < N; ++k)
            m = V::bit_or(m, V::gt(limit[k], V::add(v, offset[k])));
        return m;
    }

    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }

    typename V::reg offset[N == 0 ? 1 : N], limit[N == 0 ? 1 : N];
};

// A Matcher for sets whose ranges are only known at run time, for the kernels
// that test several sets at once: one instantiation serves every set.
template <class V>
struct AnyMatcher {
    explicit AnyMatcher(const ByteRanges &r) : count(r.count)
    {
        for (int k = 0; k < ByteRanges::kMax; ++k) {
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

    typename V::reg misses(typename V::reg v) const { return V::bit_xor(match(v), V::ones()); }

    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }

    int count;
    typename V::reg lo[ByteRanges::kMax], span[ByteRanges::kMax], flip;
};

// The matcher of one value known only at run time.
template <class V>
struct ByteMatcher {
    explicit ByteMatcher(OneByte b) : value(V::set1(b.value)) {}
    typename V::reg match(typename V::reg v) const { return V::eq(v, value); }
    typename V::reg misses(typename V::reg v) const { return V::bit_xor(match(v), V::ones()); }
    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }
    typename V::reg value;
};

// Any set, by its nibble tables (NibbleTables), with a byte shuffle: the
// low and the high nibble of each byte look up a table each, and the byte
// is a member where the two entries share a bit.
template <class V, int Pairs>
struct NibbleMatcher {
    explicit NibbleMatcher(const NibbleTables &t)
    {
        for (int k = 0; k < Pairs; ++k) {
            low[k] = V::table16(reinterpret_cast<const std::int8_t *>(t.low[k].data()));
            high[k] = V::table16(reinterpret_cast<const std::int8_t *>(t.high[k].data()));
        }
    }

    typename V::reg match(typename V::reg v) const { return V::bit_xor(misses(v), V::ones()); }

    typename V::reg misses(typename V::reg v) const
    {
        const typename V::reg nibble = V::set1(0x0F);
        const typename V::reg lo = V::bit_and(v, nibble), hi = V::bit_and(V::shift_right_4(v), nibble);
        typename V::reg shared = V::bit_and(V::lookup(low[0], lo), V::lookup(high[0], hi));
        if constexpr (Pairs == 2)
            shared = V::bit_or(shared, V::bit_and(V::lookup(low[1], lo), V::lookup(high[1], hi)));
        return V::eq(shared, V::zero());
    }

    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }

    typename V::reg low[Pairs], high[Pairs];
};

// The matcher of a NibbleKeyed set. With a byte shuffle, each lane's low
// nibble looks up the member it stands for, and the lane matches where that
// member is its byte (a lane of 128 or above looks up 0, which it is not);
// without one, a comparison per member.
template <class V>
struct KeyedMatcher {
    explicit KeyedMatcher(const NibbleKeyed &set) : count(set.count())
    {
        if constexpr (V::kHasShuffle)
            held[0] = V::table16(reinterpret_cast<const std::int8_t *>(set.by_nibble().data()));
        else
            for (int k = 0; k < count; ++k)
                held[k] = V::set1(set.value(k));
    }

    typename V::reg match(typename V::reg v) const
    {
        if constexpr (V::kHasShuffle) {
            return V::eq(V::lookup(held[0], v), v);
        } else {
            typename V::reg m = V::zero();
            for (int k = 0; k < count; ++k)
                m = V::bit_or(m, V::eq(v, held[k]));
            return m;
        }
    }

    typename V::reg misses(typename V::reg v) const { return V::bit_xor(match(v), V::ones()); }

    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }

    int count;
    // The table, or each member in every lane; only those are set.
    typename V::reg held[V::kHasShuffle ? 1 : 16];
};

// Whether V can test the set a register at a time: every set with a byte
// shuffle, otherwise the sets with ranges.
template <class V>
bool can_match(const ByteSet &set)
{
    return V::kHasShuffle || set.ranges().count > 0;
}
template <class V>
bool can_match(OneByte)
{
    return true;
}

// Calls f with the matcher for the set (can_match must hold): its ranges
// when they are one range, or with a byte shuffle its NibbleKeyed form where
// it has one; otherwise its ranges when they are two (three without a byte
// shuffle), its nibble tables, or without a byte shuffle its ranges however
// many.
template <class V, class F>
auto with_matcher(const ByteSet &set, F &&f)
{
    const ByteRanges &r = set.ranges();
    if (r.count == 1 && !r.complement && r.span[0] == 0)
        return f(Matcher<V, 0, false>(r));
    if constexpr (V::kHasShuffle)
        if (set.is_keyed() && !(r.count == 1 && !r.complement))
            return f(KeyedMatcher<V>(set.keyed()));
    if (r.count == 1 && r.span[0] == 255)
        return f(AnyMatcher<V>(r)); // every byte (or none): beyond Matcher's limit
    switch (r.count < 0 ? 0 : r.count * (r.complement ? -1 : 1)) {
    case 1:
        return f(Matcher<V, 1, false>(r));
    case 2:
        return f(Matcher<V, 2, false>(r));
    case 3:
        if constexpr (!V::kHasShuffle)
            return f(Matcher<V, 3, false>(r));
        break;
    case -1:
        return f(Matcher<V, 1, true>(r));
    case -2:
        return f(Matcher<V, 2, true>(r));
    case -3:
        if constexpr (!V::kHasShuffle)
            return f(Matcher<V, 3, true>(r));
        break;
    default:
        break;
    }
    if constexpr (V::kHasShuffle) {
        if (set.nibbles().pairs == 1)
            return f(NibbleMatcher<V, 1>(set.nibbles()));
        return f(NibbleMatcher<V, 2>(set.nibbles()));
    } else {
        return f(AnyMatcher<V>(r));
    }
}

template <class V, class F>
auto with_matcher(OneByte b, F &&f)
{
    return f(ByteMatcher<V>(b));
}

template <class V, class Set>
int find_first(const byte *s, int from, int to, const Set &set)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set))
        return scalar::find_first(s, from, to, set);
    return with_matcher<V>(set, [&](const auto &m) {
        int i = from;
        // Two registers a step, tested together: one branch per 2W bytes.
        for (; i + 2 * W <= to; i += 2 * W) {
            const typename V::reg a = m.match(V::load(s + i)), b = m.match(V::load(s + i + W));
            if (V::bits(V::bit_or(a, b)) != 0) {
                if (const std::uint32_t bits = V::bits(a))
                    return i + lowest_bit(bits);
                return i + W + lowest_bit(V::bits(b));
            }
        }
        for (; i + W <= to; i += W)
            if (const std::uint32_t b = m.bits(s + i))
                return i + lowest_bit(b);
        // The last register ends at `to`; the lanes it shares with the one
        // before hold no member, or the loop would have returned.
        if (i < to)
            if (const std::uint32_t b = m.bits(s + to - W))
                return to - W + lowest_bit(b);
        return to;
    });
}

template <class V, class Set>
int find_last(const byte *s, int from, int to, const Set &set)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set))
        return scalar::find_last(s, from, to, set);
    return with_matcher<V>(set, [&](const auto &m) {
        int i = to;
        for (; i - 2 * W >= from; i -= 2 * W) {
            const typename V::reg a = m.match(V::load(s + i - 2 * W)), b = m.match(V::load(s + i - W));
            if (V::bits(V::bit_or(a, b)) != 0) {
                if (const std::uint32_t bits = V::bits(b))
                    return i - W + highest_bit(bits);
                return i - 2 * W + highest_bit(V::bits(a));
            }
        }
        for (; i - W >= from; i -= W)
            if (const std::uint32_t b = m.bits(s + i - W))
                return i - W + highest_bit(b);
        if (i > from)
            if (const std::uint32_t b = m.bits(s + from))
                return from + highest_bit(b);
        return from - 1;
    });
}

// The members of each matcher's set in [from, to) (at least W bytes), in
// one pass. Each matching lane subtracts -1 from its byte counter. Four
// registers make a step, taking two counters per set in turn, so that the
// subtractions do not wait on one another; a counter gains at most 2 a step
// and the counters are added up at least every 127 steps, before any can
// overflow.
template <class V, class M, class N>
std::pair<int, int> count_pass(const byte *s, int from, int to, const M &m, const N &other)
{
    constexpr int W = V::kWidth;
    constexpr bool kTwo = !std::is_same_v<N, std::nullptr_t>;
    std::uint64_t total = 0, other_total = 0;
    int i = from;
    while (i + 4 * W <= to) {
        const int steps = (to - i) / (4 * W) < 127 ? (to - i) / (4 * W) : 127;
        typename V::reg even = V::zero(), odd = V::zero(), other_even = V::zero(), other_odd = V::zero();
        for (int k = 0; k < steps; ++k, i += 4 * W) {
            const typename V::reg a = V::load(s + i), b = V::load(s + i + W), c = V::load(s + i + 2 * W),
                                  d = V::load(s + i + 3 * W);
            even = V::sub(even, V::add(m.match(a), m.match(c)));
            odd = V::sub(odd, V::add(m.match(b), m.match(d)));
            if constexpr (kTwo) {
                other_even = V::sub(other_even, V::add(other.match(a), other.match(c)));
                other_odd = V::sub(other_odd, V::add(other.match(b), other.match(d)));
            }
        }
        total += V::sum_bytes(even) + V::sum_bytes(odd);
        if constexpr (kTwo)
            other_total += V::sum_bytes(other_even) + V::sum_bytes(other_odd);
    }
    // The rest: whole registers, then the lanes of the last register not
    // counted yet.
    auto count_at = [&](const auto &matcher, int at, std::uint32_t lanes) {
        return static_cast<std::uint64_t>(count_bits(matcher.bits(s + at) & lanes));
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
    return {static_cast<int>(total), static_cast<int>(other_total)};
}

// A set that is an aligned block of 2^k values (k >= 2) less one of them,
// such as the end markers 28, 29 and 31 of the block 28..31: b ^ hole takes
// the block onto 0 .. 2^k - 1 and the hole onto 0, so the members are the
// one range 1 .. 2^k - 1 of it. Three instructions a register where its two
// ranges take five.
template <class V>
struct HoledBlockMatcher {
    // Whether the set has that shape, and its hole.
    static bool fits(const ByteRanges &r, int &hole)
    {
        if (r.count != 2 || r.complement)
            return false;
        const int lo = r.lo[0], size = r.lo[1] + r.span[1] - lo + 1;
        hole = lo + r.span[0] + 1;
        return size >= 4 && (size & (size - 1)) == 0 && lo % size == 0 && hole + 1 == r.lo[1];
    }

    HoledBlockMatcher(const ByteRanges &r, int hole_value)
        : hole(V::set1(hole_value)), offset(V::set1(127)),
          limit(V::set1(r.lo[1] + r.span[1] - r.lo[0] - 1 - 127))
    {
    }

    typename V::reg match(typename V::reg v) const { return V::gt(limit, V::add(V::bit_xor(v, hole), offset)); }
    std::uint32_t bits(const byte *p) const { return V::bits(match(V::load(p))); }

    typename V::reg hole, offset, limit;
};

// with_matcher for the counts, with the holed block's matcher where it fits.
template <class V, class F>
auto with_count_matcher(const ByteSet &set, F &&f)
{
    if (int hole = 0; HoledBlockMatcher<V>::fits(set.ranges(), hole))
        return f(HoledBlockMatcher<V>(set.ranges(), hole));
    return with_matcher<V>(set, f);
}

template <class V, class Set>
int count_in(const byte *s, int from, int to, const Set &set)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set))
        return scalar::count_in(s, from, to, set);
    return with_matcher<V>(set, [&](const auto &m) { return count_pass<V>(s, from, to, m, nullptr).first; });
}

// The members of `set` in [from, to), with those of `other` in `other_count`.
template <class V>
int count_two(const byte *s, int from, int to, const ByteSet &set, const ByteSet &other, int &other_count)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set) || !can_match<V>(other))
        return scalar::count_two(s, from, to, set, other, other_count);
    const auto [count, second] = with_count_matcher<V>(set, [&](const auto &m) {
        return with_count_matcher<V>(other, [&](const auto &o) { return count_pass<V>(s, from, to, m, o); });
    });
    other_count = second;
    return count;
}

// The index of the n-th member (n from 1) in [from, to), or `to`.
template <class V, class Set>
int find_nth(const byte *s, int from, int to, const Set &set, int n)
{
    constexpr int W = V::kWidth;
    auto nth_bit = [](std::uint32_t b, int k) { // the k-th set bit, k from 1
        while (--k > 0)
            b &= b - 1;
        return lowest_bit(b);
    };
    if (n < 1 || to - from < W || !can_match<V>(set))
        return scalar::find_nth(s, from, to, set, n);
    return with_matcher<V>(set, [&](const auto &m) {
        int i = from;
        // Two registers a step: one test and one subtraction per 2W bytes.
        for (; i + 2 * W <= to; i += 2 * W) {
            const std::uint32_t low = m.bits(s + i), high = m.bits(s + i + W);
            const int in_low = count_bits(low), c = in_low + count_bits(high);
            if (n <= c)
                return n <= in_low ? i + nth_bit(low, n) : i + W + nth_bit(high, n - in_low);
            n -= c;
        }
        for (; i + W <= to; i += W) {
            const std::uint32_t b = m.bits(s + i);
            const int c = count_bits(b);
            if (n <= c)
                return i + nth_bit(b, n);
            n -= c;
        }
        if (i < to) {
            const std::uint32_t b = m.bits(s + to - W) & lanes_from(W - (to - i));
            if (n <= count_bits(b))
                return to - W + nth_bit(b, n);
        }
        return to;
    });
}

// For each 8-bit mask of the bytes kept out of 8, the byte shuffle that
// packs them to the front (`low`, for bytes 0..7 of a 16-byte register;
// `high` the same for bytes 8..15) and how many there are. The lanes after
// the kept ones are never used: the next store overwrites them.
struct PackTable {
    constexpr PackTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask & (1 << lane)) {
                    low[mask][k] = static_cast<byte>(lane);
                    high[mask][k] = static_cast<byte>(lane + 8);
                    ++k;
                }
            count[mask] = static_cast<byte>(k);
        }
    }
    byte low[256][8] = {};
    byte high[256][8] = {};
    byte count[256] = {};
};
inline constexpr PackTable kPack{};

// Packs the bytes of a 16-byte register whose bits are set in `keep` (16
// bits) to `to`: one shuffle, then each 8-byte half stored where the bytes
// kept before it end. Each store writes 8 bytes whatever it keeps, but never
// past to + 16.
template <class V>
void pack16(__m128i v, std::uint32_t keep, byte *to)
{
    const std::uint32_t lo = keep & 0xFF, hi = (keep >> 8) & 0xFF;
    const __m128i index = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack.low[lo]))),
                     reinterpret_cast<const double *>(kPack.high[hi])));
    const __m128i packed = V::shuffle(v, index);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), packed);
    _mm_storeh_pd(reinterpret_cast<double *>(to + kPack.count[lo]), _mm_castsi128_pd(packed));
}

// 0 in its first 64 bytes and 0xFF in its last 64, so that the register
// loaded from after_lane(j) holds 0xFF exactly in the lanes j and above,
// for every j from W - 64 to 64 (W the register's width).
struct LaneRamp {
    constexpr LaneRamp()
    {
        for (int k = 64; k < 128; ++k)
            bytes[k] = 0xFF;
    }
    const byte *after_lane(int j) const { return bytes + 64 - j; }
    alignas(128) byte bytes[128] = {};
};
inline constexpr LaneRamp kLaneRamp{};

// Removes the members from [from, to), moving the other bytes forward in
// their order; returns the end of the bytes kept. The bytes before the first
// member stay where they are and are not written. After it the range is
// taken two registers, a block, at a time. A block with no member is stored
// whole at the end of the bytes kept so far (two loads, one test, two
// stores). A block with one or two members, as nearly every block of text
// with markers has, is moved without a further branch: its lanes before the
// first member come from the block itself, those from the first member up to
// the second from the bytes one place further on, and the rest from two
// places on, chosen by masks of the lanes from a place on (kLaneRamp). A
// block with more members is taken register by register, the kept bytes of
// each packed 16 bytes at a time with a byte shuffle where V has one
// (kHasShuffle), byte by byte where not; a register with only members stores
// nothing. Every store ends within the block whose bytes it moves, and all
// the loads of a block's bytes come before its stores: no byte is
// overwritten before it has been read.
//
// The loop works on copies of its pointer, indices and matcher: byte stores
// may alias anything in memory, and the copies keep them in registers.
template <class V>
int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    constexpr int W = V::kWidth;
    using reg = typename V::reg;
    const int first = find_first<V>(s, from, to, set);
    if (to - first < W || !can_match<V>(set))
        return scalar::remove_members(s, first, to, set, first);
    const auto [stop, out] = with_matcher<V>(set, [s, first, to](const auto &matcher) {
        const auto m = matcher;
        byte *const p = s;
        const int end = to;
        int i = first, o = first;
        // The kept bytes of the register v loaded from `at`, whose members
        // are the bits of `members`, moved to `out`.
        auto take = [p](reg v, std::uint32_t members, int at, int out) {
            const std::uint32_t keep = ~members & V::kAllLanes;
            if (members == 0) {
                V::store(p + out, v);
                out += W;
            } else if (keep == 0) {
                // only members: nothing kept
            } else if constexpr (V::kHasShuffle) {
                // Each half's place comes from `out` and the bytes kept
                // before it in this register, so that the next register's
                // place waits on one addition, not one per 8 bytes.
                byte *half_to = p + out;
                for (int half = 0; half < W / 16; ++half) {
                    const std::uint32_t kept = (keep >> (16 * half)) & 0xFFFF;
                    pack16<V>(V::half(v, half), kept, half_to);
                    half_to += count_bits(kept);
                }
                out += count_bits(keep);
            } else {
                for (int k = 0; k < W; ++k) {
                    p[out] = p[at + k];
                    out += (keep >> k) & 1;
                }
            }
            return out;
        };
        // A block of registers a and b loaded from `at`, with members
        // (at + 2 * W + 2 <= end).
        auto take_block = [m, p, take](reg a, reg b, int at, int out) {
            const std::uint32_t in_a = V::bits(m.match(a)), in_b = V::bits(m.match(b));
            const std::uint64_t members = in_a | std::uint64_t{in_b} << W;
            const std::uint64_t rest = members & (members - 1);
            if ((rest & (rest - 1)) != 0)
                return take(b, in_b, at + W, take(a, in_a, at, out));
            // Where the bytes one place on start, and where those two
            // places on start: a lane before the second member, or the
            // block's last lane, not kept, when there is no second.
            const int shift1 = __builtin_ctzll(members);
            const int shift2 = __builtin_ctzll(rest >> 1 | std::uint64_t{1} << (2 * W - 1));
            const byte *const one = kLaneRamp.after_lane(shift1), *const two = kLaneRamp.after_lane(shift2);
            const reg a1 = V::load(p + at + 1), a2 = V::load(p + at + 2);
            const reg b1 = V::load(p + at + W + 1), b2 = V::load(p + at + W + 2);
            V::store(p + out, V::select(V::load(one), V::select(V::load(two), a2, a1), a));
            V::store(p + out + W, V::select(V::load(one + W), V::select(V::load(two + W), b2, b1), b));
            return out + 2 * W - 1 - (rest != 0);
        };
        for (; i + 2 * W + 2 <= end; i += 2 * W) {
            const reg a = V::load(p + i), b = V::load(p + i + W);
            if (V::bits(V::bit_or(m.match(a), m.match(b))) == 0) {
                V::store(p + o, a);
                V::store(p + o + W, b);
                o += 2 * W;
            } else {
                o = take_block(a, b, i, o);
            }
        }
        for (; i + W <= end; i += W) {
            const reg v = V::load(p + i);
            o = take(v, V::bits(m.match(v)), i, o);
        }
        return std::pair{i, o};
    });
    return scalar::remove_members(s, stop, to, set, out);
}

// The bytes to keep of a set with no member above 127, by its nibble
// tables: the low nibble's table is looked up with the byte itself, which
// the shuffle turns to 0 for bytes above 127 (none of them kept), so only
// the high nibble needs masking. 0xFF where a byte is replaced, 0 where it
// is kept.
template <class V>
struct ReplacedBelow128 {
    explicit ReplacedBelow128(const NibbleTables &t)
        : low(V::table16(reinterpret_cast<const std::int8_t *>(t.low[0].data()))),
          high(V::table16(reinterpret_cast<const std::int8_t *>(t.high[0].data())))
    {
    }
    typename V::reg operator()(typename V::reg v) const
    {
        const typename V::reg hi = V::bit_and(V::shift_right_4(v), V::set1(0x0F));
        return V::eq(V::bit_and(V::lookup(low, v), V::lookup(high, hi)), V::zero());
    }
    typename V::reg low, high;
};

// Whether the nibble lookup above holds `keep`.
inline bool replaced_below_128(const ByteSet &keep)
{
    const ByteRanges &r = keep.ranges();
    return keep.nibbles().pairs == 1 && r.count > 0 && !r.complement && r.lo[r.count - 1] + r.span[r.count - 1] < 128;
}

// Overwrites with `value` the bytes of [from, to) that are not members of
// `keep`, two registers a step. A pair of registers is stored only when a
// byte in it changes, so a range that needs no change is only read; when
// `keep` holds `value` the bytes replaced are exactly those that change,
// otherwise the bytes that already hold it are kept as well.
template <class V, class Replaced>
void replace_pass(byte *p, int from, int to, byte value, const Replaced replaced)
{
    constexpr int W = V::kWidth;
    const typename V::reg with = V::set1(value);
    int i = from;
    for (; i + 2 * W <= to; i += 2 * W) {
        const typename V::reg a = V::load(p + i), b = V::load(p + i + W);
        const typename V::reg ra = replaced(a), rb = replaced(b);
        if (V::bits(V::bit_or(ra, rb)) != 0) {
            V::store(p + i, V::select(ra, with, a));
            V::store(p + i + W, V::select(rb, with, b));
        }
    }
    // The rest: a register, and one that ends at `to` (replacing twice gives
    // what replacing once gives, so it may overlap the one before).
    auto one = [&](int at) {
        const typename V::reg v = V::load(p + at), r = replaced(v);
        if (V::bits(r) != 0)
            V::store(p + at, V::select(r, with, v));
    };
    if (i + W <= to) {
        one(i);
        i += W;
    }
    if (i < to)
        one(to - W);
}

template <class V>
void replace_members(byte *s, int from, int to, const ByteSet &keep, byte value)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(keep)) {
        scalar::replace_members(s, from, to, keep, value);
        return;
    }
    if constexpr (V::kHasShuffle)
        if (keep.contains(value) && replaced_below_128(keep)) {
            replace_pass<V>(s, from, to, value, ReplacedBelow128<V>(keep.nibbles()));
            return;
        }
    with_matcher<V>(keep, [s, from, to, value](const auto &matcher) {
        // Copies, which byte stores cannot alias (see remove_members).
        const auto m = matcher;
        const typename V::reg with = V::set1(value);
        replace_pass<V>(s, from, to, value,
                        [m, with](typename V::reg v) { return V::bit_andnot(V::eq(v, with), m.misses(v)); });
    });
}

// The sum of a register's lanes taken as signed bytes: the unsigned sum of
// each plus 128, less 128 a lane.
template <class V>
int signed_sum(typename V::reg v)
{
    return static_cast<int>(V::sum_bytes(V::bit_xor(v, V::set1(0x80)))) - 128 * V::kWidth;
}

// Scanning back from to - 1, every close raises the count of closes pending
// and every open lowers it while it is above 0: the open sought is the first
// met with no close pending. Within a register the count at each lane is the
// count carried in plus the steps, +1 for each close and -1 for each open,
// summed from that lane up; the open sought is the highest lane where that
// first goes below 0.
//
// The lane of that open in one register, given its steps, or -1 with
// `pending` carried past the register. A register with few members is worked
// through member by member, which costs less than the suffix sums. Inlined,
// so that `pending`, which each register waits on, stays in a register.
template <class V>
[[gnu::always_inline]] inline int unmatched_lane(typename V::reg steps, int &pending)
{
    constexpr int W = V::kWidth;
    const std::uint32_t open_bits = V::bits(steps); // a step of -1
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

// The steps of each lane from matching the two sets: a match is -1, so
// open - close is -1 at an open and +1 at a close.
template <class V, class Open, class Close>
struct MatchedUnmatchedSteps {
    typename V::reg operator()(typename V::reg v) const { return V::sub(open.match(v), close.match(v)); }
    Open open;
    Close close;
};

// The index of the first open met with no close pending, or from - 1.
template <class V>
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
    constexpr int W = V::kWidth;
    if (!can_match<V>(opens) || !can_match<V>(closes))
        return scalar::find_last_unmatched(s, from, to, opens, closes);
    return with_matcher<V>(opens, [&](const auto &open) {
        return with_matcher<V>(closes, [&](const auto &close) {
            const MatchedUnmatchedSteps<V, std::decay_t<decltype(open)>, std::decay_t<decltype(close)>> steps_of{
                open, close};
            int pending = 0;
            int i = to;
            for (; i - W >= from; i -= W)
                if (const int lane = unmatched_lane<V>(steps_of(V::load(s + i - W)), pending); lane >= 0)
                    return i - W + lane;
            return scalar::find_last_unmatched(s, from, i, opens, closes, pending);
        });
    });
}

// A barred byte's roles: it steps and opens a pairing of its own, bit 3.
inline constexpr int kBarredRoles = DepthPairs::kBarredBit | DepthPairs::kBarredBit << DepthPairs::kOpensShift;

// Each byte's roles in the pairs at every lane of a register, the bits of
// DepthPairs::roles with kBarredRoles where the byte is barred: looked up, with
// a byte shuffle and every member below 32, in the roles' table 16 entries at
// a time...
template <class V>
struct LookedUpRoles {
    LookedUpRoles(const DepthPairs &p, std::uint32_t barred)
    {
        std::int8_t table[32];
        for (int b = 0; b < 32; ++b)
            table[b] = static_cast<std::int8_t>(p.roles[static_cast<std::size_t>(b)] |
                                                (((barred >> b) & 1) != 0 ? kBarredRoles : 0));
        low = V::table16(table);
        high = V::table16(table + 16);
    }

    typename V::reg operator()(typename V::reg v, typename V::reg) const
    {
        const typename V::reg nibble = V::bit_and(v, V::set1(0xF0));
        return V::bit_or(V::bit_and(V::eq(nibble, V::zero()), V::lookup(low, v)),
                         V::bit_and(V::eq(nibble, V::set1(0x10)), V::lookup(high, v)));
    }

    typename V::reg low, high;
};

// ... or matched set by set, and the barred bytes one by one.
template <class V>
struct MatchedRoles {
    MatchedRoles(const DepthPairs &p, std::uint32_t barred)
        : open{AnyMatcher<V>(p.opens[0].ranges()), AnyMatcher<V>(p.opens[1].ranges()),
               AnyMatcher<V>(p.opens[2].ranges())},
          close{AnyMatcher<V>(p.closes[0].ranges()), AnyMatcher<V>(p.closes[1].ranges()),
                AnyMatcher<V>(p.closes[2].ranges())}
    {
        for (int b = 0; b < 32; ++b)
            if (((barred >> b) & 1) != 0)
                barred_values[barred_count++] = V::set1(b);
    }

    typename V::reg operator()(typename V::reg v, typename V::reg) const
    {
        typename V::reg roles = V::zero();
        for (int k = 0; k < DepthPairs::kCount; ++k) {
            const typename V::reg o = open[k].match(v), c = close[k].match(v);
            roles = V::bit_or(roles, V::bit_and(V::bit_xor(o, c), V::set1(1 << k)));
            roles = V::bit_or(roles, V::bit_and(V::bit_andnot(c, o), V::set1(1 << (DepthPairs::kOpensShift + k))));
        }
        for (int j = 0; j < barred_count; ++j)
            roles = V::bit_or(roles, V::bit_and(V::eq(v, barred_values[j]), V::set1(kBarredRoles)));
        return roles;
    }

    AnyMatcher<V> open[DepthPairs::kCount], close[DepthPairs::kCount];
    typename V::reg barred_values[32];
    int barred_count = 0;
};

// ... or, with a byte shuffle and members that fit one NibbleKeyed set, each
// lane's low nibble looks up the roles of the one member it stands for, kept
// in the lanes that the filter (the KeyedMatcher of the members) found to
// hold that member: one shuffle and one AND on top of the filter's work.
template <class V>
struct KeyedRoles {
    KeyedRoles(const DepthPairs &p, std::uint32_t barred)
    {
        std::int8_t table[16];
        for (int l = 0; l < 16; ++l) {
            const byte b = p.all.keyed().by_nibble()[static_cast<std::size_t>(l)];
            table[l] = b >= 32 ? 0
                               : static_cast<std::int8_t>(p.roles[b] | (((barred >> b) & 1) != 0 ? kBarredRoles : 0));
        }
        by_nibble = V::table16(table);
    }

    typename V::reg operator()(typename V::reg v, typename V::reg members) const
    {
        return V::bit_and(members, V::lookup(by_nibble, v));
    }

    typename V::reg by_nibble;
};

// Scanning forward, each pairing's depth rises at its opens and falls at its
// closes: the index of the first byte that would take one outside 0..1, or
// that is barred, or `to`, with the depths as they are just before it. Every
// depth must be 0 or 1 on entry.
//
// While a depth stays within 0..1, its pairing's opens and closes take turns,
// so its depth before any byte is the depth carried in, flipped by each of
// its members before that byte: the XOR of its step bits from lane 0 up. A
// member breaks where it opens at depth 1 or closes at depth 0, that is where
// its open bit equals its depth bit. The three pairings' bits share one
// register, so one pass serves all three. Registers in which `filter` finds
// no member are passed over, two at a time.
template <class V, class Roles, class Filter>
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p, std::uint32_t barred,
                           int (&depth)[DepthPairs::kCount], const Roles roles_of, const Filter filter)
{
    constexpr int W = V::kWidth;
    static_assert(DepthPairs::kCount == 3);
    // A barred byte is taken as the open of a fourth pairing that is always
    // open, so that it breaks like any open at depth 1.
    constexpr int kBarred = DepthPairs::kBarredBit;
    const typename V::reg step_bits = V::set1(DepthPairs::kStepBits | kBarred);
    // The depths carried in, one bit a pairing as in the roles, in every
    // lane. They stay in a register: each register's flips reach the next
    // through a broadcast, not through a scalar.
    typename V::reg carried = V::set1(depth[0] | depth[1] << 1 | depth[2] << 2 | kBarred);
    // The lanes of v that break with the depths `in` carried in, with the
    // depths after each lane (but for `in`) in `after`. A member's depth
    // before it is its bit of after ^ in flipped once more by itself, so it
    // breaks where that equals its open bit: where opens ^ after ^ in is set.
    auto broken = [&](typename V::reg v, typename V::reg members, typename V::reg in, typename V::reg &after) {
        const typename V::reg roles = roles_of(v, members), steps = V::bit_and(roles, step_bits);
        after = V::prefix_xor(steps);
        return V::bit_and(steps, V::bit_xor(V::bit_xor(V::shift_right_4(roles), after), in));
    };
    // Where a block holds one or two members, they go one by one through the
    // packed steps instead (DepthPairs::steps), which costs less than the
    // register's work; `packed` then holds the depths, and `carried` only
    // once the next block is worked out as registers.
    const bool by_steps = p.below_32; // then every member, and each byte `filter` finds, is below 32
    // The packed steps of this call hold the barred bytes too: the steps of
    // DepthPairs with 2 more in a fourth byte for a barred byte. That byte
    // stands at 1 otherwise, so a barred byte takes it out of 1..2 as a
    // depth that breaks leaves its own, and one test serves both.
    constexpr std::uint32_t kHeldOne = std::uint32_t{1} << 24, kAllOnes = DepthPairs::kPackedOnes | kHeldOne;
    std::uint32_t steps[32] = {};
    if (by_steps)
        for (int b = 0; b < 32; ++b)
            steps[b] = p.steps[static_cast<std::size_t>(b)] + (((barred >> b) & 1) != 0 ? 2 * kHeldOne : 0);
    std::uint32_t packed = 0;
    bool in_register = true;
    int i = from;
    // Two registers a step: one branch passes over both when neither holds
    // a member, and both are worked out together when either does. The
    // block that breaks is left to the byte-by-byte scan, which finds the
    // byte and the depths before it.
    for (; i + 2 * W <= to; i += 2 * W) {
        const typename V::reg x = V::load(s + i), y = V::load(s + i + W);
        const typename V::reg in_x = filter.match(x), in_y = filter.match(y);
        if (V::bits(V::bit_or(in_x, in_y)) == 0) [[likely]]
            continue;
        const std::uint64_t found = V::bits(in_x) | std::uint64_t{V::bits(in_y)} << W;
        if (const std::uint64_t rest = found & (found - 1); by_steps && (rest & (rest - 1)) == 0) {
            if (in_register) {
                const int d = V::first_lane(carried);
                packed = DepthPairs::pack(d & 1, (d >> 1) & 1, (d >> 2) & 1) | kHeldOne;
                in_register = false;
            }
            // Each depth byte starts at 1 or 2, so one step keeps every byte
            // within 0..3 and only a second step after a break can carry
            // into the next byte: the break is seen at `once` then.
            const byte *const block = s + i;
            const std::uint32_t once = packed + steps[block[__builtin_ctzll(found)]];
            const std::uint32_t twice = rest != 0 ? once + steps[block[__builtin_ctzll(rest)]] : once;
            if (((once ^ once >> 1) & (twice ^ twice >> 1) & kAllOnes) != kAllOnes) [[unlikely]]
                break;
            packed = twice;
            continue;
        }
        if (!in_register) {
            const std::uint32_t d = packed - DepthPairs::kPackedOnes;
            carried = V::set1(static_cast<int>((d & 1) | ((d >> 7) & 2) | ((d >> 14) & 4)) | kBarred);
            in_register = true;
        }
        // The steps take four bits, so x's stand in the low nibbles and y's
        // in the high ones of one register, and one prefix XOR serves both.
        const typename V::reg rx = roles_of(x, in_x), ry = roles_of(y, in_y);
        const typename V::reg sx = V::bit_and(rx, step_bits), sy = V::bit_and(ry, step_bits);
        typename V::reg sy_up = V::add(sy, sy);
        sy_up = V::add(sy_up, sy_up);
        sy_up = V::add(sy_up, sy_up);
        sy_up = V::add(sy_up, sy_up);
        const typename V::reg after = V::prefix_xor(V::bit_or(sx, sy_up));
        const typename V::reg last = V::broadcast_last(after);
        // Only the low nibbles of `carried` and `mid` count; their high ones
        // are passed over by the steps' masks.
        const typename V::reg bx = V::bit_and(sx, V::bit_xor(V::bit_xor(V::shift_right_4(rx), after), carried));
        const typename V::reg mid = V::bit_xor(carried, last);
        const typename V::reg by = V::bit_and(sy, V::bit_xor(V::shift_right_4(V::bit_xor(ry, after)), mid));
        if (V::bits(V::eq(V::bit_or(bx, by), V::zero())) != V::kAllLanes)
            break;
        carried = V::bit_xor(mid, V::shift_right_4(last));
    }
    if (!in_register) {
        const std::uint32_t d = packed - DepthPairs::kPackedOnes;
        carried = V::set1(static_cast<int>((d & 1) | ((d >> 7) & 2) | ((d >> 14) & 4)) | kBarred);
    }
    if (i + W <= to && i + 2 * W > to) {
        typename V::reg after;
        const typename V::reg v = V::load(s + i);
        if (V::bits(V::eq(broken(v, filter.match(v), carried, after), V::zero())) == V::kAllLanes) {
            carried = V::bit_xor(carried, V::broadcast_last(after));
            i += W;
        }
    }
    const int d = V::first_lane(carried);
    for (int k = 0; k < DepthPairs::kCount; ++k)
        depth[k] = (d >> k) & 1;
    return scalar::find_first_depth_break(s, i, to, p, barred, depth);
}

// The cover's ranges as a matcher, or the members' own when they have none.
template <class V, class F>
auto with_cover(const DepthPairs &p, F &&f)
{
    if (p.cover.count == 1)
        return f(Matcher<V, 1, false>(p.cover));
    if (p.cover.count == 2)
        return f(Matcher<V, 2, false>(p.cover));
    return with_matcher<V>(p.all, f);
}

template <class V>
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p, std::uint32_t barred,
                           int (&depth)[DepthPairs::kCount])
{
    barred &= p.members_below_32;
    if (!can_match<V>(p.all))
        return scalar::find_first_depth_break(s, from, to, p, barred, depth);
    if constexpr (V::kHasShuffle) {
        if (p.below_32 && p.all.is_keyed())
            return find_first_depth_break<V>(s, from, to, p, barred, depth, KeyedRoles<V>(p, barred),
                                             KeyedMatcher<V>(p.all.keyed()));
        if (p.below_32)
            return with_cover<V>(p, [&](const auto &filter) {
                return find_first_depth_break<V>(s, from, to, p, barred, depth, LookedUpRoles<V>(p, barred), filter);
            });
    }
    for (int k = 0; k < DepthPairs::kCount; ++k)
        if (p.opens[k].ranges().count <= 0 || p.closes[k].ranges().count <= 0)
            return scalar::find_first_depth_break(s, from, to, p, barred, depth);
    return with_cover<V>(p, [&](const auto &filter) {
        return find_first_depth_break<V>(s, from, to, p, barred, depth, MatchedRoles<V>(p, barred), filter);
    });
}

// The index of the first byte in [from, to) (at least W bytes) that m
// matches, or `to`: four registers a step, tested with one branch, for the
// searches that mostly run far. After one register at `from`, the loads
// start at multiples of W in memory, so that none straddles two cache lines.
template <class V, class M>
int find_first_far(const byte *s, int from, int to, const M &m)
{
    constexpr int W = V::kWidth;
    if (const std::uint32_t bits = V::bits(m.match(V::load(s + from))))
        return from + lowest_bit(bits);
    int i = from + W - static_cast<int>(reinterpret_cast<std::uintptr_t>(s + from) % W);
    for (; i + 4 * W <= to; i += 4 * W) {
        const typename V::reg a = m.match(V::load(s + i)), b = m.match(V::load(s + i + W)),
                              c = m.match(V::load(s + i + 2 * W)), d = m.match(V::load(s + i + 3 * W));
        if (V::bits(V::bit_or(V::bit_or(a, b), V::bit_or(c, d))) != 0) {
            if (const std::uint32_t bits = V::bits(a))
                return i + lowest_bit(bits);
            if (const std::uint32_t bits = V::bits(b))
                return i + W + lowest_bit(bits);
            if (const std::uint32_t bits = V::bits(c))
                return i + 2 * W + lowest_bit(bits);
            return i + 3 * W + lowest_bit(V::bits(d));
        }
    }
    for (; i + W <= to; i += W)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + i))))
            return i + lowest_bit(bits);
    // The last register ends at `to`; the lanes it shares with the one
    // before hold no match, or the loop would have returned.
    if (i < to)
        if (const std::uint32_t bits = V::bits(m.match(V::load(s + to - W))))
            return to - W + lowest_bit(bits);
    return to;
}

// Scanning forward, the depth rises at each `open` and falls at each
// `close`: the index of the first close met at depth 0, or `to`, with the
// depth updated. Stretches without either byte are passed over by the
// search (`either` matches both), which leaves the next register starting
// at a brace; registers are then followed one by one while each holds one.
// Within a register the depth at each lane is the depth carried in plus the
// steps summed from lane 0 up (they lie in -W..W), so while the depth is W
// or more no lane can go below 0. The register where it does is left to the
// byte-by-byte scan, which finds the byte.
template <class V, class M>
int find_depth_below(const byte *s, int from, int to, byte open, byte close, int &depth, const M &either)
{
    constexpr int W = V::kWidth;
    const typename V::reg opens = V::set1(open), closes = V::set1(close), zero = V::zero();
    int d = depth, i = from;
    bool search = true;
    while (i + W <= to) {
        if (search) {
            i = find_first_far<V>(s, i, to, either);
            search = false;
            continue;
        }
        const typename V::reg v = V::load(s + i);
        // A match is -1: closes - opens is +1 at an open, -1 at a close.
        const typename V::reg steps = V::sub(V::eq(v, closes), V::eq(v, opens));
        if (V::bits(V::eq(steps, zero)) == V::kAllLanes) {
            i += W;
            search = true;
            continue;
        }
        const typename V::reg sums = V::prefix_sums(steps);
        if (d < W && V::bits(V::gt(V::set1(-d), sums)) != 0)
            break;
        d += V::last_lane(sums);
        i += W;
    }
    depth = d;
    return scalar::find_depth_below(s, i, to, open, close, depth);
}

// The search for both bytes needs them to fit one NibbleKeyed set, as '{'
// and '}' do; any other pair is scanned byte by byte.
template <class V>
int find_depth_below(const byte *s, int from, int to, byte open, byte close, int &depth)
{
    NibbleKeyed either;
    if (!either.add(open) || !either.add(close) || open == close)
        return scalar::find_depth_below(s, from, to, open, close, depth);
    return find_depth_below<V>(s, from, to, open, close, depth, KeyedMatcher<V>(either));
}

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1: registers of W windows at a time from the top, each the bytes
// at offset a of its windows against pa and those at offset b against pb.
//
// One register ends at `to`; the others are placed so that their loads at
// offset a are aligned, which keeps those from straddling two cache lines,
// and are tested four at a time, one branch for 4W windows. The last
// register starts at `from` and overlaps the one above it. A register that
// overlaps one already tested finds no window there, so every hit it has is
// new.
template <class V>
int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    constexpr int W = V::kWidth;
    if (to - from < W)
        return scalar::find_last_pair(s, from, to, a, pa, b, pb);
    const typename V::reg first = V::set1(pa), second = V::set1(pb);
    auto hits = [&](int at) { // the windows at..at + W - 1
        return V::bit_and(V::eq(V::load(s + at + a), first), V::eq(V::load(s + at + b), second));
    };
    if (const std::uint32_t bits = V::bits(hits(to - W)))
        return to - W + highest_bit(bits);
    // Up to the next window whose byte at offset a is aligned: still at most
    // to - 1, and the windows from to - W up are done.
    const auto misalign = static_cast<int>(reinterpret_cast<std::uintptr_t>(s + to - W + a) % W);
    int k = to - W + (W - misalign) % W;
    for (; k - 4 * W >= from; k -= 4 * W) {
        const typename V::reg r0 = hits(k - 4 * W), r1 = hits(k - 3 * W), r2 = hits(k - 2 * W), r3 = hits(k - W);
        if (V::bits(V::bit_or(V::bit_or(r0, r1), V::bit_or(r2, r3))) != 0) {
            if (const std::uint32_t bits = V::bits(r3))
                return k - W + highest_bit(bits);
            if (const std::uint32_t bits = V::bits(r2))
                return k - 2 * W + highest_bit(bits);
            if (const std::uint32_t bits = V::bits(r1))
                return k - 3 * W + highest_bit(bits);
            return k - 4 * W + highest_bit(V::bits(r0));
        }
    }
    for (; k - W >= from; k -= W)
        if (const std::uint32_t bits = V::bits(hits(k - W)))
            return k - W + highest_bit(bits);
    if (k > from)
        if (const std::uint32_t bits = V::bits(hits(from)))
            return from + highest_bit(bits);
    return from - 1;
}

// The steps of each lane looked up (with a byte shuffle, when a
// CountedUnmatched's tables tell every byte apart): each byte's roles in the
// nibble tables, then the roles' step.
template <class V>
struct LookedUpUnmatchedSteps {
    explicit LookedUpUnmatchedSteps(const CountedUnmatched &u)
        : low(table(u.low)), high(table(u.high)), steps(table(u.steps))
    {
    }
    static typename V::reg table(const std::array<byte, 16> &t)
    {
        return V::table16(reinterpret_cast<const std::int8_t *>(t.data()));
    }
    typename V::reg operator()(typename V::reg v) const
    {
        const typename V::reg nibble = V::bit_and(V::shift_right_4(v), V::set1(0x0F));
        return V::lookup(steps, V::bit_and(V::lookup(low, v), V::lookup(high, nibble)));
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

// find_last_unmatched, counting on the way the bytes equal to u.counted[0]
// and u.counted[1] in (result, to). Two registers make a block. Most blocks
// need no lane-by-lane work: the open sought can lie in a block only if it
// has two opens or more, or one with no close above it. Elsewhere only the
// steps are added up, to give the closes pending when a block does need the
// work. A block moves each lane's byte counters by at most 2, so they are
// added up at least every 63 blocks, before any can overflow as a signed byte.
template <class V, class Steps>
int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2],
                                 const Steps steps_of)
{
    constexpr int W = V::kWidth;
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
            const std::uint64_t opens = V::bits(low_steps) | std::uint64_t{V::bits(high_steps)} << W;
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

// find_last_unmatched_counting for the sets whose bytes one nibble lookup
// tells apart (u.keyed), four registers a step, for texts where most steps
// hold a construct or none. Each byte looks up its code, and each four
// bytes' codes are summed (V::quad_sums): a sum that is a code on its own
// tells the one byte with a role among the four, and 0xC0 or more that
// there are two or more. So one register holds the step's bytes with a
// role, four bytes a lane, and three of its bits give the opens, the closes
// and the counted values: bit 7 is set for an open and the first counted
// value, bit 6 for a close and the second, bit 4 for both counted values,
// and bits 7 and 6 together where four bytes hold two roles.
//
// A step needs no lane-by-lane work unless some four bytes hold two roles,
// or it has two opens, or an open with no close above it in the step and no
// close pending: closes | owed, where owed is minus the closes pending, is
// below the opens just then. Otherwise it only moves the closes pending.
template <class V>
int find_last_unmatched_counting_keyed(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    constexpr int W = V::kWidth;
    using reg = typename V::reg;
    using C = CountedUnmatched;
    auto table = [](const std::array<byte, 16> &t) { return V::table16(reinterpret_cast<const std::int8_t *>(t.data())); };
    const reg members = table(u.members), codes = table(u.codes), steps_by_nibble = table(u.keyed_steps),
              counted_by_nibble = table(u.keyed_counted);
    auto member = [&](reg v) { return V::eq(V::lookup(members, v), v); };
    std::int64_t owed = 0;
    int n0 = 0, both = 0;
    // The counted values of the steps worked out lane by lane, by 8 lanes.
    reg lane_first = V::zero(), lane_both = V::zero();
    const byte *p = s + to;
    // The counts so far, those of the bytes in (at, above) added.
    auto finish = [&](int at, int above) {
        const int first = n0 + static_cast<int>(V::sum_groups(lane_first));
        const int second = both - n0 + static_cast<int>(V::sum_groups(lane_both) - V::sum_groups(lane_first)) / C::kSecondUnit;
        counts[0] = first;
        counts[1] = second;
        add_counted(s, at + 1, above, u, counts);
        return at;
    };
    for (; p - s - from >= 4 * W; p -= 4 * W) {
        const byte *b = p - 4 * W;
        reg r[4];
        for (int j = 0; j < 4; ++j) {
            const reg v = V::load(b + j * W);
            r[j] = V::bit_and(member(v), V::lookup(codes, v));
        }
        const reg q = V::quad_sums(r[0], r[1], r[2], r[3]), q2 = V::add(q, q), q4 = V::add(q2, q2);
        const std::uint32_t high = V::bits(q), next = V::bits(q2), counted = V::bits(V::add(q4, q4));
        const std::uint32_t firsts = high & counted;
        const std::uint32_t opens = high ^ firsts, closes = next & ~counted;
        const int open_count = count_bits(opens);
        if ((high & next) != 0 || open_count > 1 || (closes | static_cast<std::uint64_t>(owed)) < opens) [[unlikely]] {
            int pending = static_cast<int>(-owed);
            reg values = V::zero();
            for (int j = 3; j >= 0; --j) {
                const reg v = V::load(b + j * W), m = member(v);
                values = V::add(values, V::bit_and(m, V::lookup(counted_by_nibble, v)));
                // The sums lie in -W..W, so with W or more pending no lane goes below 0.
                const reg sums = V::suffix_sums(V::bit_and(m, V::lookup(steps_by_nibble, v)));
                if (pending < W)
                    if (const std::uint32_t below = V::bits(V::gt(V::set1(-pending), sums)))
                        return finish(static_cast<int>(b - s) + j * W + highest_bit(below), static_cast<int>(p - s));
                pending += V::first_lane(sums);
            }
            // Each field of `values` holds at most 4.
            lane_first = V::add_group_sums(lane_first, V::bit_and(values, V::set1(C::kSecondUnit - 1)));
            lane_both = V::add_group_sums(lane_both, values);
            owed = -pending;
        } else {
            owed += open_count - count_bits(closes);
            n0 += count_bits(firsts);
            both += count_bits(counted);
        }
    }
    const int i = static_cast<int>(p - s);
    finish(i, i);
    return scalar::find_last_unmatched_counting(s, from, i, u, counts, static_cast<int>(-owed));
}

template <class V>
int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    if constexpr (V::kHasShuffle) {
        // The keyed form leaves what does not fill its four-register steps
        // to the byte-by-byte form: on short ranges the two-register form,
        // which leaves less, is quicker.
        if (u.keyed && (to - from >= 8 * V::kWidth || !u.by_nibbles))
            return find_last_unmatched_counting_keyed<V>(s, from, to, u, counts);
        if (u.by_nibbles)
            return find_last_unmatched_counting<V>(s, from, to, u, counts, LookedUpUnmatchedSteps<V>(u));
    }
    if (!can_match<V>(u.opens) || !can_match<V>(u.closes))
        return scalar::find_last_unmatched_counting(s, from, to, u, counts);
    return with_matcher<V>(u.opens, [&](const auto &open) {
        return with_matcher<V>(u.closes, [&](const auto &close) {
            return find_last_unmatched_counting<V>(
                s, from, to, u, counts,
                MatchedUnmatchedSteps<V, std::decay_t<decltype(open)>, std::decay_t<decltype(close)>>{open, close});
        });
    });
}

// Each lane's step in count_difference, looked up in the two tables of a
// CountDifference (with a byte shuffle, where its sets allow) ...
template <class V>
struct LookedUpDifference {
    explicit LookedUpDifference(const CountDifference &d)
        : low(V::table16(reinterpret_cast<const std::int8_t *>(d.low.data()))),
          high(V::table16(reinterpret_cast<const std::int8_t *>(d.high.data())))
    {
    }
    typename V::reg operator()(typename V::reg v) const
    {
        return V::add(V::lookup(low, V::min_u8(v, sixteen)), V::lookup(high, V::min_u8(v, thirty_two)));
    }
    typename V::reg low, high, sixteen = V::set1(16), thirty_two = V::set1(32);
};

// ... or keyed (with a byte shuffle, where the bytes that step fit a
// NibbleKeyed set): a lane's low nibble looks up the one stepping byte it
// could be, and where the lane holds it, that byte's step counts, looked up
// as well or, where the keys are split, taken from the sign of the byte less
// the split (plus_below) or of the split less the byte: sign(-1, x) is 1
// where x is below 0 and -1 where it is above. A lane of 128 or above looks
// up 0, which its byte is not.
template <class V, bool Split, bool PlusBelow>
struct KeyedDifference {
    explicit KeyedDifference(const CountDifference &d)
        : keys(V::table16(reinterpret_cast<const std::int8_t *>(d.keys.data()))),
          steps(V::table16(reinterpret_cast<const std::int8_t *>(d.key_steps.data()))), split(V::set1(d.split))
    {
    }
    typename V::reg operator()(typename V::reg v) const
    {
        const typename V::reg held = V::eq(V::lookup(keys, v), v);
        if constexpr (!Split)
            return V::bit_and(held, V::lookup(steps, v));
        else if constexpr (PlusBelow)
            return V::sign(held, V::sub(v, split));
        else
            return V::sign(held, V::sub(split, v));
    }
    typename V::reg keys, steps, split;
};

// ... or matched: a match is -1, so minus - plus is each lane's step.
template <class V, class Plus, class Minus>
struct MatchedDifference {
    typename V::reg operator()(typename V::reg v) const { return V::sub(minus.match(v), plus.match(v)); }
    Plus plus;
    Minus minus;
};

// The members of d.plus in [from, to) (at least W bytes) less those of
// d.minus. Four registers make a step; two signed byte counters take two
// each, so a counter moves at most 2 a step, and they are added up at least
// every 63 steps, before any can overflow. The count runs from the end
// down: a caller has just found the range's end by reading it forward, and
// the bytes read last are the ones still in the cache.
template <class V, class Steps>
int count_difference(const byte *s, int from, int to, const CountDifference &d, const Steps steps_of)
{
    constexpr int W = V::kWidth;
    int total = 0;
    int i = to;
    while (i - 4 * W >= from) {
        const int steps = (i - from) / (4 * W) < 63 ? (i - from) / (4 * W) : 63;
        typename V::reg even = V::zero(), odd = V::zero();
        for (int k = 0; k < steps; ++k, i -= 4 * W) {
            even = V::add(even, V::add(steps_of(V::load(s + i - W)), steps_of(V::load(s + i - 3 * W))));
            odd = V::add(odd, V::add(steps_of(V::load(s + i - 2 * W)), steps_of(V::load(s + i - 4 * W))));
        }
        total += signed_sum<V>(even) + signed_sum<V>(odd);
    }
    for (; i - W >= from; i -= W)
        total += signed_sum<V>(steps_of(V::load(s + i - W)));
    return total + scalar::count_difference(s, from, i, d);
}

template <class V>
int count_difference(const byte *s, int from, int to, const CountDifference &d)
{
    if constexpr (V::kHasShuffle) {
        if (d.by_split && d.plus_below)
            return count_difference<V>(s, from, to, d, KeyedDifference<V, true, true>(d));
        if (d.by_split)
            return count_difference<V>(s, from, to, d, KeyedDifference<V, true, false>(d));
        if (d.by_keys)
            return count_difference<V>(s, from, to, d, KeyedDifference<V, false, false>(d));
        if (d.by_lookup)
            return count_difference<V>(s, from, to, d, LookedUpDifference<V>(d));
    }
    if (!can_match<V>(d.plus) || !can_match<V>(d.minus))
        return scalar::count_difference(s, from, to, d);
    return with_count_matcher<V>(d.plus, [&](const auto &plus) {
        return with_count_matcher<V>(d.minus, [&](const auto &minus) {
            return count_difference<V>(
                s, from, to, d,
                MatchedDifference<V, std::decay_t<decltype(plus)>, std::decay_t<decltype(minus)>>{plus, minus});
        });
    });
}

// The index of the first member of `set` in [from, to), or `to`.
template <class V>
int find_first_keyed(const byte *s, int from, int to, const NibbleKeyed &set)
{
    if (to - from < V::kWidth)
        return scalar::find_first(s, from, to, set);
    return find_first_far<V>(s, from, to, KeyedMatcher<V>(set));
}

} // namespace
} // namespace tagweft::scan::vector::kernel

// The table of vector.hpp for one instruction set, each entry the kernel on
// V; sse2.cpp and avx2.cpp expand this in their own namespaces.
#define TAGWEFT_VECTOR_FUNCTIONS(V, name)                                                               \
    const Functions functions = {                                                                       \
        name,                                                                                           \
        kernel::find_first<V, ByteSet>,                                                                 \
        kernel::find_last<V, ByteSet>,                                                                  \
        kernel::count_in<V, ByteSet>,                                                                   \
        kernel::count_two<V>,                                                                           \
        kernel::find_nth<V, ByteSet>,                                                                   \
        kernel::find_first<V, OneByte>,                                                                 \
        kernel::find_last<V, OneByte>,                                                                  \
        kernel::count_in<V, OneByte>,                                                                   \
        kernel::find_nth<V, OneByte>,                                                                   \
        kernel::remove_members<V>,                                                                      \
        kernel::replace_members<V>,                                                                     \
        kernel::find_last_unmatched<V>,                                                                 \
        kernel::find_first_depth_break<V>,                                                              \
        kernel::find_depth_below<V>,                                                                    \
        kernel::find_last_pair<V>,                                                                      \
        kernel::find_last_unmatched_counting<V>,                                                        \
        kernel::count_difference<V>,                                                                    \
        kernel::find_first_keyed<V>,                                                                    \
    };
