// The vector scans on AVX2, 32 bytes at a time, for the processors that have
// it. This file alone is compiled with -mavx2 (and -mpopcnt); its functions
// run only after supported() has said yes. Everything it compiles for AVX2
// has internal linkage (the kernels, V, the byte-by-byte tails), so that no
// function of other files can be taken from here but through its table; what
// it shares with them from the model's headers is only trivial inline code
// (ByteSet::contains and the accessors of a set's forms).
#include <immintrin.h>

#include "scan/vector/kernels.hpp"
#include "scan/vector/vector.hpp"

namespace tagweft::scan::vector::avx2 {

namespace {

using namespace kernel;

struct V {
    using reg = __m256i;
    static constexpr int kWidth = 32;
    static constexpr std::uint32_t kAllLanes = 0xFFFFFFFF;
    static constexpr bool kHasShuffle = true;
    static reg load(const byte *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static void store(byte *p, reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static reg set1(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static reg zero() { return _mm256_setzero_si256(); }
    static reg ones() { return _mm256_set1_epi8(-1); }
    static reg sub(reg a, reg b) { return _mm256_sub_epi8(a, b); }
    static reg add(reg a, reg b) { return _mm256_add_epi8(a, b); }
    static reg min_u8(reg a, reg b) { return _mm256_min_epu8(a, b); }
    static reg eq(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
    static reg gt(reg a, reg b) { return _mm256_cmpgt_epi8(a, b); }
    static reg bit_or(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg bit_and(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg bit_andnot(reg a, reg b) { return _mm256_andnot_si256(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm256_xor_si256(a, b); }
    static reg select(reg mask, reg a, reg b) { return _mm256_blendv_epi8(b, a, mask); }
    static std::uint32_t bits(reg m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
    static reg shift_right_4(reg v) { return _mm256_srli_epi16(v, 4); } // in each 16-bit lane
    static std::uint64_t sum_bytes(reg v)
    {
        const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
        return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    // Each lane combined by op with the lanes below it: each half on its
    // own, then the low half's total, its lane 15, combined with every lane
    // of the high half.
    template <class Op>
    static reg prefix(reg v, Op op)
    {
        v = op(v, _mm256_slli_si256(v, 1));
        v = op(v, _mm256_slli_si256(v, 2));
        v = op(v, _mm256_slli_si256(v, 4));
        v = op(v, _mm256_slli_si256(v, 8));
        const __m256i low_total = _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x08), _mm256_set1_epi8(15));
        return op(v, low_total);
    }
    static reg prefix_sums(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm256_add_epi8(a, b); });
    }
    static reg suffix_sums(reg v)
    {
        v = _mm256_add_epi8(v, _mm256_srli_si256(v, 1));
        v = _mm256_add_epi8(v, _mm256_srli_si256(v, 2));
        v = _mm256_add_epi8(v, _mm256_srli_si256(v, 4));
        v = _mm256_add_epi8(v, _mm256_srli_si256(v, 8));
        // The high half's total, its lane 0, added to every lane of the low half.
        const __m256i high_total = _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x81), _mm256_setzero_si256());
        return _mm256_add_epi8(v, high_total);
    }
    static int first_lane(reg v) { return static_cast<std::int8_t>(_mm256_extract_epi8(v, 0)); }
    static int last_lane(reg v) { return static_cast<std::int8_t>(_mm256_extract_epi8(v, 31)); }
    // The byte shuffle of 16-byte registers, and the halves of a register.
    static __m128i shuffle(__m128i v, __m128i index) { return _mm_shuffle_epi8(v, index); }
    static __m128i half(reg v, int k) { return k == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1); }
    // A 16-entry table in both halves, and each lane's entry at the low
    // nibble of its byte (0 where the byte's top bit is set).
    static reg table16(const std::int8_t *entries)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(entries)));
    }
    static reg lookup(reg table, reg v) { return _mm256_shuffle_epi8(table, v); }
    static reg sign(reg a, reg x) { return _mm256_sign_epi8(a, x); }
    // As prefix_sums, with XOR for the addition.
    static reg prefix_xor(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm256_xor_si256(a, b); });
    }
    // The sums of each four bytes of four registers, saturated at 255, in
    // the order of the bytes: pairs are summed and packed, the packed
    // halves brought together, and the pairs' sums summed and packed again.
    static reg quad_sums(reg r0, reg r1, reg r2, reg r3)
    {
        const __m256i ones = _mm256_set1_epi8(1);
        const __m256i p01 = _mm256_packus_epi16(_mm256_maddubs_epi16(r0, ones), _mm256_maddubs_epi16(r1, ones));
        const __m256i p23 = _mm256_packus_epi16(_mm256_maddubs_epi16(r2, ones), _mm256_maddubs_epi16(r3, ones));
        // Each half now holds the pairs of one half of every register.
        const __m256i low = _mm256_permute2x128_si256(p01, p23, 0x20), high = _mm256_permute2x128_si256(p01, p23, 0x31);
        const __m256i q = _mm256_packus_epi16(_mm256_maddubs_epi16(low, ones), _mm256_maddubs_epi16(high, ones));
        return _mm256_shuffle_epi32(q, 0xD8); // quads of r0, r0, r1, r1 | r2, r2, r3, r3
    }
    // Byte sums of each 8 lanes, added to the 64-bit sums in `to`, and the
    // sum of those.
    static reg add_group_sums(reg to, reg v) { return _mm256_add_epi64(to, _mm256_sad_epu8(v, _mm256_setzero_si256())); }
    static std::uint64_t sum_groups(reg v)
    {
        return static_cast<std::uint64_t>(_mm256_extract_epi64(v, 0)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(v, 1)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(v, 2)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(v, 3));
    }
    // The last 8 bytes in each quarter, then their last in every lane.
    static reg broadcast_last(reg v) { return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xFF), _mm256_set1_epi8(7)); }
};

} // namespace

bool supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

TAGWEFT_VECTOR_FUNCTIONS(V, "avx2")

} // namespace tagweft::scan::vector::avx2
