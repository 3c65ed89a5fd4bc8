// The vector scanning kernels, written once over a vector type V and compiled
// once per instruction set: sse2.cpp and avx2.cpp include this header with
// their own compiler flags. Everything here is in an unnamed namespace, so
// that the two compilations never stand for one another at link time.
//
// V provides: reg, kWidth (bytes per register), kAllLanes (the bits of every
// lane), kHasShuffle (whether shuffle(v, index), a byte shuffle of 16-byte
// registers, half(v, k), the k-th 16 bytes of a register, and table16 and
// lookup, a 16-entry table indexed by each lane's low nibble, exist),
// load/store (unaligned), set1, zero, ones, sub, add, min_u8 (unsigned), eq,
// gt (signed), bit_or, bit_and, bit_andnot(a, b) = ~a & b, bit_xor,
// select(mask, a, b) (a where the mask is set, b elsewhere), bits
// (one bit per byte lane, lane 0 lowest), shift_right_4 (of 16-bit lanes), sum_bytes (the sum of the unsigned
// byte lanes), prefix_sums and suffix_sums (of signed byte lanes, from lane 0
// up and from the last lane down), and first_lane and last_lane (as signed
// bytes).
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

inline int count_bits(std::uint32_t x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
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
    // Each lane plus the lanes below it.
    static reg prefix_sums(reg v)
    {
        v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        return _mm_add_epi8(v, _mm_slli_si128(v, 8));
    }
    // Lane 0 and lane 15 as signed bytes.
    static int first_lane(reg v) { return static_cast<std::int8_t>(_mm_cvtsi128_si32(v) & 0xFF); }
    static int last_lane(reg v) { return static_cast<std::int8_t>(_mm_extract_epi16(v, 7) >> 8); }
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
// when they are one or two (three without a byte shuffle), otherwise its
// nibble tables, or without a byte shuffle its ranges however many.
template <class V, class F>
auto with_matcher(const ByteSet &set, F &&f)
{
    const ByteRanges &r = set.ranges();
    if (r.count == 1 && !r.complement && r.span[0] == 0)
        return f(Matcher<V, 0, false>(r));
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
// one pass. Each matching lane subtracts -1 from its byte counter. Two sets
// of counters per set take alternate registers, so that the additions do
// not wait on one another, and are added up at least every 255 steps,
// before any can overflow.
template <class V, class M, class N>
std::pair<int, int> count_pass(const byte *s, int from, int to, const M &m, const N &other)
{
    constexpr int W = V::kWidth;
    std::uint64_t total = 0, other_total = 0;
    int i = from;
    while (i + 2 * W <= to) {
        const int steps = (to - i) / (2 * W) < 255 ? (to - i) / (2 * W) : 255;
        typename V::reg even = V::zero(), odd = V::zero(), other_even = V::zero(), other_odd = V::zero();
        for (int k = 0; k < steps; ++k, i += 2 * W) {
            const typename V::reg x = V::load(s + i), y = V::load(s + i + W);
            even = V::sub(even, m.match(x));
            odd = V::sub(odd, m.match(y));
            if constexpr (!std::is_same_v<N, std::nullptr_t>) {
                other_even = V::sub(other_even, other.match(x));
                other_odd = V::sub(other_odd, other.match(y));
            }
        }
        total += V::sum_bytes(even) + V::sum_bytes(odd);
        if constexpr (!std::is_same_v<N, std::nullptr_t>)
            other_total += V::sum_bytes(other_even) + V::sum_bytes(other_odd);
    }
    // The rest: a whole register, then the lanes of the last register not
    // counted yet.
    auto count_at = [&](const auto &matcher, int at, std::uint32_t lanes) {
        return static_cast<std::uint64_t>(count_bits(matcher.bits(s + at) & lanes));
    };
    const int left = to - i;
    if (left >= W) {
        total += count_at(m, i, V::kAllLanes);
        if constexpr (!std::is_same_v<N, std::nullptr_t>)
            other_total += count_at(other, i, V::kAllLanes);
        i += W;
    }
    if (i < to) {
        total += count_at(m, to - W, lanes_from(W - (to - i)));
        if constexpr (!std::is_same_v<N, std::nullptr_t>)
            other_total += count_at(other, to - W, lanes_from(W - (to - i)));
    }
    return {static_cast<int>(total), static_cast<int>(other_total)};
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
    const auto [count, second] = with_matcher<V>(set, [&](const auto &m) {
        return with_matcher<V>(other, [&](const auto &o) { return count_pass<V>(s, from, to, m, o); });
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

// The shuffle that packs the bytes whose bits are set in an 8-bit mask to
// the front of an 8-byte half, for left-packing with pshufb.
struct PackTable {
    constexpr PackTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask & (1 << lane))
                    index[mask][k++] = static_cast<byte>(lane);
            for (; k < 8; ++k)
                index[mask][k] = 0x80; // a lane that receives 0
        }
    }
    byte index[256][8] = {};
};
inline constexpr PackTable kPack{};

// Packs the bytes of a 16-byte register whose bits are set in `keep` to s +
// out, with pshufb on each 8-byte half, and returns the new out. Each store
// writes 8 bytes whatever it keeps, but never past out + 16.
template <class V>
int pack16(__m128i v, std::uint32_t keep, byte *s, int out)
{
    const std::uint32_t lo = keep & 0xFF, hi = (keep >> 8) & 0xFF;
    std::uint64_t lo_index, hi_index;
    __builtin_memcpy(&lo_index, kPack.index[lo], 8);
    __builtin_memcpy(&hi_index, kPack.index[hi], 8);
    const __m128i shuffle =
        _mm_set_epi64x(static_cast<long long>(hi_index + 0x0808080808080808ull), static_cast<long long>(lo_index));
    const __m128i packed = V::shuffle(v, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(s + out), packed);
    out += count_bits(lo);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(s + out), _mm_unpackhi_epi64(packed, packed));
    return out + count_bits(hi);
}

// Removes the members from [from, to), moving the other bytes forward in
// their order; returns the end of the bytes kept. The bytes before the first
// member stay where they are; after it, a register that holds no member
// moves as a whole, and one that does is packed 16 bytes at a time with a byte shuffle where V has one
// (kHasShuffle), byte by byte where not. Every store lies below the end of
// the register just loaded, so no byte is overwritten before it has been
// read. A text without members is only read.
//
// The loop works on copies of its pointer, indices and matcher: byte stores
// may alias anything in memory, and the copies keep them in registers.
template <class V>
int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    constexpr int W = V::kWidth;
    const int first = find_first<V>(s, from, to, set);
    if (first == to || !can_match<V>(set))
        return scalar::remove_members(s, first, to, set, first);
    const auto [stop, out] = with_matcher<V>(set, [s, first, to](const auto &matcher) {
        const auto m = matcher;
        byte *const p = s;
        int i = first, o = first;
        for (; i + W <= to; i += W) {
            const typename V::reg v = V::load(p + i);
            const std::uint32_t keep = V::bits(m.misses(v));
            if (keep == V::kAllLanes) {
                V::store(p + o, v);
                o += W;
            } else if constexpr (V::kHasShuffle) {
                for (int half = 0; half < W / 16; ++half)
                    o = pack16<V>(V::half(v, half), keep >> (16 * half), p, o);
            } else {
                for (int k = 0; k < W; ++k) {
                    p[o] = p[i + k];
                    o += (keep >> k) & 1;
                }
            }
        }
        return std::pair{i, o};
    });
    return scalar::remove_members(s, stop, to, set, out);
}

template <class V>
void replace_members(byte *s, int from, int to, const ByteSet &set, byte value)
{
    constexpr int W = V::kWidth;
    if (to - from < W || !can_match<V>(set)) {
        scalar::replace_members(s, from, to, set, value);
        return;
    }
    with_matcher<V>(set, [s, from, to, value](const auto &matcher) {
        // Copies, which byte stores cannot alias (see remove_members).
        const auto m = matcher;
        byte *const p = s;
        const typename V::reg with = V::set1(value);
        // A register is stored only when one of its members differs from
        // the value, so a text that needs no change is only read.
        auto replace = [&m, p, with](int at) {
            const typename V::reg v = V::load(p + at);
            const typename V::reg keep = m.misses(v);
            if (V::bits(V::bit_or(keep, V::eq(v, with))) != V::kAllLanes)
                V::store(p + at, V::select(keep, v, with));
        };
        int i = from;
        for (; i + W <= to; i += W)
            replace(i);
        // Replacing twice gives what replacing once gives, so the last
        // register may overlap the one before.
        if (i < to)
            replace(to - W);
        return 0;
    });
}

// Scanning back from to - 1, every close raises the count of closes pending
// and every open lowers it while it is above 0: the index of the first open
// met with no close pending, or from - 1. Within a register the count at each
// lane is the count carried in plus the sum of +1 for each close and -1 for
// each open from that lane up; the open sought is the highest lane where that
// first goes below 0. Registers that hold neither opens nor closes are
// passed over at once.
template <class V, class Open, class Close>
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes,
                        const Open open, const Close close);

template <class V>
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
    if (!can_match<V>(opens) || !can_match<V>(closes))
        return scalar::find_last_unmatched(s, from, to, opens, closes);
    return with_matcher<V>(opens, [&](const auto &open) {
        return with_matcher<V>(closes, [&](const auto &close) {
            return find_last_unmatched<V>(s, from, to, opens, closes, open, close);
        });
    });
}

template <class V, class Open, class Close>
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes,
                        const Open open, const Close close)
{
    constexpr int W = V::kWidth;
    int pending = 0;
    int i = to;
    for (; i - W >= from; i -= W) {
        const typename V::reg v = V::load(s + i - W);
        const typename V::reg o = open.match(v), c = close.match(v);
        const std::uint32_t open_bits = V::bits(o), members = open_bits | V::bits(c);
        if (members == 0)
            continue;
        if (count_bits(members) <= kFewMembers) { // one by one, from the highest
            for (std::uint32_t left = members; left != 0;) {
                const int j = highest_bit(left);
                left &= ~(std::uint32_t{1} << j);
                if ((open_bits >> j) & 1) {
                    if (pending == 0)
                        return i - W + j;
                    --pending;
                } else {
                    ++pending;
                }
            }
            continue;
        }
        // A match is -1, so c - o is minus each lane's step, and the suffix
        // sums are minus the steps summed: pending + steps < 0 where they
        // exceed pending. They lie in -W..W.
        const typename V::reg sums = V::suffix_sums(V::sub(c, o));
        if (pending < W)
            if (const std::uint32_t below = V::bits(V::gt(sums, V::set1(pending))))
                return i - W + highest_bit(below);
        pending -= V::first_lane(sums);
    }
    return scalar::find_last_unmatched(s, from, i, opens, closes, pending);
}

// Scanning forward, each pairing's depth rises at its opens and falls at its
// closes: the index of the first byte that would take one outside 0..1, or
// `to`, with the depths as they are just before it. Within a register each
// pairing's depth at a lane is the depth carried in plus the steps summed from
// lane 0 up; registers that hold no member of any set are passed over.
// Every depth must be 0 or 1 on entry.
// Each pairing's step at every lane of a register: +1 at an open, -1 at a
// close, 0 elsewhere, from matching each set...
template <class V>
struct MatchedSteps {
    explicit MatchedSteps(const DepthPairs &p)
        : open{AnyMatcher<V>(p.opens[0].ranges()), AnyMatcher<V>(p.opens[1].ranges()),
               AnyMatcher<V>(p.opens[2].ranges())},
          close{AnyMatcher<V>(p.closes[0].ranges()), AnyMatcher<V>(p.closes[1].ranges()),
                AnyMatcher<V>(p.closes[2].ranges())}
    {
    }

    void operator()(typename V::reg v, typename V::reg (&steps)[DepthPairs::kCount]) const
    {
        // A match is -1: close - open is +1 at an open, -1 at a close.
        for (int k = 0; k < DepthPairs::kCount; ++k)
            steps[k] = V::sub(close[k].match(v), open[k].match(v));
    }

    AnyMatcher<V> open[DepthPairs::kCount], close[DepthPairs::kCount];
};

// ... or, with a byte shuffle and sets of bytes below 32, looked up in the
// pairs' tables of steps, 16 entries at a time.
template <class V>
struct LookedUpSteps {
    explicit LookedUpSteps(const DepthPairs &p)
    {
        for (int k = 0; k < DepthPairs::kCount; ++k) {
            low[k] = V::table16(p.steps[k].data());
            high[k] = V::table16(p.steps[k].data() + 16);
        }
    }

    void operator()(typename V::reg v, typename V::reg (&steps)[DepthPairs::kCount]) const
    {
        const typename V::reg nibble = V::bit_and(v, V::set1(0xF0));
        const typename V::reg below_16 = V::eq(nibble, V::zero()), below_32 = V::eq(nibble, V::set1(0x10));
        for (int k = 0; k < DepthPairs::kCount; ++k)
            steps[k] = V::bit_or(V::bit_and(below_16, V::lookup(low[k], v)),
                                 V::bit_and(below_32, V::lookup(high[k], v)));
    }

    typename V::reg low[DepthPairs::kCount], high[DepthPairs::kCount];
};

// Scanning forward, each pairing's depth rises at its opens and falls at its
// closes: the index of the first byte that would take one outside 0..1, or
// `to`, with the depths as they are just before it. Within a register each
// pairing's depth at a lane is the depth carried in plus the steps summed from
// lane 0 up; registers that hold no member of any set are passed over.
// Every depth must be 0 or 1 on entry.
// `any` matches every member of every set: two registers with none are
// passed over with one test, before any step is worked out.
template <class V, class Steps, class Any>
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p, int (&depth)[DepthPairs::kCount],
                           const Steps steps_of, const Any any)
{
    constexpr int W = V::kWidth;
    constexpr int K = DepthPairs::kCount;
    static_assert(K == 3);
    const typename V::reg one = V::set1(1), zero = V::zero();
    int d0 = depth[0], d1 = depth[1], d2 = depth[2];
    int i = from;
    for (; i + W <= to; i += W) {
        if (i + 2 * W <= to && V::bits(V::bit_or(any.match(V::load(s + i)), any.match(V::load(s + i + W)))) == 0) {
            i += W; // and W more at the loop's step
            continue;
        }
        const typename V::reg v = V::load(s + i);
        if (const std::uint32_t members = V::bits(any.match(v)); count_bits(members) <= kFewMembers) {
            // Member by member, as the byte-by-byte scan goes.
            int broke = -1;
            for (std::uint32_t left = members; left != 0 && broke < 0; left &= left - 1) {
                const int j = i + lowest_bit(left);
                int stepped[K] = {d0, d1, d2};
                bool outside = false;
                for (int k = 0; k < K; ++k) {
                    stepped[k] += p.opens[k].contains(s[j]) - p.closes[k].contains(s[j]);
                    outside = outside || stepped[k] < 0 || stepped[k] > 1;
                }
                if (outside) {
                    broke = j;
                } else {
                    d0 = stepped[0];
                    d1 = stepped[1];
                    d2 = stepped[2];
                }
            }
            if (broke >= 0) {
                depth[0] = d0;
                depth[1] = d1;
                depth[2] = d2;
                return broke;
            }
            continue;
        }
        typename V::reg steps[K];
        steps_of(v, steps);
        if (V::bits(V::eq(V::bit_or(V::bit_or(steps[0], steps[1]), steps[2]), zero)) == V::kAllLanes)
            continue; // no member of any set
        const typename V::reg s0 = V::prefix_sums(steps[0]), s1 = V::prefix_sums(steps[1]),
                              s2 = V::prefix_sums(steps[2]);
        const typename V::reg a = V::add(s0, V::set1(d0)), b = V::add(s1, V::set1(d1)), c = V::add(s2, V::set1(d2));
        const typename V::reg above = V::bit_or(V::bit_or(V::gt(a, one), V::gt(b, one)), V::gt(c, one));
        const typename V::reg below = V::bit_or(V::bit_or(V::gt(zero, a), V::gt(zero, b)), V::gt(zero, c));
        // The register that breaks is left to the byte-by-byte scan, which
        // finds the byte and the depths before it.
        if (V::bits(V::bit_or(above, below)) != 0)
            break;
        d0 += V::last_lane(s0);
        d1 += V::last_lane(s1);
        d2 += V::last_lane(s2);
    }
    depth[0] = d0;
    depth[1] = d1;
    depth[2] = d2;
    return scalar::find_first_depth_break(s, i, to, p, depth);
}

template <class V>
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p, int (&depth)[DepthPairs::kCount])
{
    if (!can_match<V>(p.all))
        return scalar::find_first_depth_break(s, from, to, p, depth);
    if constexpr (V::kHasShuffle)
        if (p.below_32)
            return with_matcher<V>(p.all, [&](const auto &any) {
                return find_first_depth_break<V>(s, from, to, p, depth, LookedUpSteps<V>(p), any);
            });
    for (int k = 0; k < DepthPairs::kCount; ++k)
        if (p.opens[k].ranges().count <= 0 || p.closes[k].ranges().count <= 0)
            return scalar::find_first_depth_break(s, from, to, p, depth);
    return with_matcher<V>(p.all, [&](const auto &any) {
        return find_first_depth_break<V>(s, from, to, p, depth, MatchedSteps<V>(p), any);
    });
}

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

    int count;
    // The table, or each member in every lane; only those are set.
    typename V::reg held[V::kHasShuffle ? 1 : 16];
};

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
template <class V>
int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    constexpr int W = V::kWidth;
    const typename V::reg first = V::set1(pa), second = V::set1(pb);
    auto hits = [&](int at) { // the windows at..at + W - 1
        return V::bit_and(V::eq(V::load(s + at + a), first), V::eq(V::load(s + at + b), second));
    };
    int k = to;
    // Two registers a step, tested together: one branch per 2W windows.
    for (; k - 2 * W >= from; k -= 2 * W) {
        const typename V::reg low = hits(k - 2 * W), high = hits(k - W);
        if (V::bits(V::bit_or(low, high)) != 0) {
            if (const std::uint32_t bits = V::bits(high))
                return k - W + highest_bit(bits);
            return k - 2 * W + highest_bit(V::bits(low));
        }
    }
    for (; k - W >= from; k -= W)
        if (const std::uint32_t bits = V::bits(hits(k - W)))
            return k - W + highest_bit(bits);
    return scalar::find_last_pair(s, from, k, a, pa, b, pb);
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
        kernel::find_first_keyed<V>,                                                                    \
    };
