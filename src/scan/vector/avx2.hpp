// SPDX-License-Identifier: MIT
// The operations on AVX2, 32 bytes a register, for the x86 processors that
// have it (with POPCNT, which all of them have). Only avx2.cpp, compiled
// for AVX2, includes this.
#pragma once

#include <immintrin.h>

#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

struct Avx2 {
    using reg = __m256i;
    using half = __m128i;
    static constexpr int kWidth = 32;
    static constexpr std::uint32_t kAllLanes = 0xFFFFFFFF;
    static constexpr bool kHasShuffle = true;
    static reg load(const byte *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static reg load_aligned(const byte *p) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(p)); }
    static void store(byte *p, reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static reg set1(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static reg zero() { return _mm256_setzero_si256(); }
    static reg ones() { return _mm256_set1_epi8(-1); }
    static reg add(reg a, reg b) { return _mm256_add_epi8(a, b); }
    static reg sub(reg a, reg b) { return _mm256_sub_epi8(a, b); }
    static reg min_u8(reg a, reg b) { return _mm256_min_epu8(a, b); }
    static reg eq(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
    static reg gt(reg a, reg b) { return _mm256_cmpgt_epi8(a, b); }
    static reg bit_or(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg bit_and(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg bit_andnot(reg a, reg b) { return _mm256_andnot_si256(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm256_xor_si256(a, b); }
    static reg select(reg mask, reg a, reg b) { return _mm256_blendv_epi8(b, a, mask); }
    // a where t's lane has its top bit set, b elsewhere: the blend reads
    // that bit alone, so t need not be a mask.
    static reg select_by_top_bit(reg t, reg a, reg b) { return _mm256_blendv_epi8(b, a, t); }
    static std::uint32_t bits(reg m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
    static bool any(reg m) { return _mm256_movemask_epi8(m) != 0; }
    static std::uint32_t top_bits(reg v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    static reg shift_right_4(reg v) { return _mm256_srli_epi16(v, 4); }
    static reg shift_left_4(reg v) { return _mm256_slli_epi16(v, 4); }
#if !defined(__i386__)
    // shift_right_4 by the high half of a product, which runs beside the
    // byte shuffles where shifts compete with them for ports. Not in 32-bit
    // code, whose eight vector registers have no room for its factor.
    static reg shift_right_4_by_product(reg v) { return _mm256_mulhi_epu16(v, _mm256_set1_epi16(0x1000)); }
#endif
    // The four 64-bit sums of 8 lanes each, added as 32-bit values (each is
    // at most 8 * 255), without 64-bit moves, which 32-bit code lacks.
    static std::uint32_t sum_groups(reg sums)
    {
        const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s)) +
               static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(s, s)));
    }
    static std::uint32_t sum_bytes(reg v) { return sum_groups(_mm256_sad_epu8(v, _mm256_setzero_si256())); }
    static reg add_group_sums(reg to, reg v) { return _mm256_add_epi64(to, _mm256_sad_epu8(v, _mm256_setzero_si256())); }
    // Each half on its own, then the low half's total (its lane 15) combined
    // with every lane of the high half.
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
    static reg prefix_xor(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm256_xor_si256(a, b); });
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
    static int first_lane(reg v) { return static_cast<std::int8_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)) & 0xFF); }
    static int last_lane(reg v) { return static_cast<std::int8_t>(_mm_extract_epi16(_mm256_extracti128_si256(v, 1), 7) >> 8); }
    // The last 8 bytes in each quarter, then their last in every lane.
    static reg broadcast_last(reg v) { return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xFF), _mm256_set1_epi8(7)); }

    static reg add_saturate(reg a, reg b) { return _mm256_adds_epi8(a, b); }
    static bool any_top(reg v) { return _mm256_movemask_epi8(v) != 0; }
    static reg table16(const std::int8_t *entries)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(entries)));
    }
    static reg lookup16(reg table, reg index) { return _mm256_shuffle_epi8(table, index); }
    static reg lookup_ascii(reg table, reg v) { return _mm256_shuffle_epi8(table, v); }
    // Pairs are summed and packed, the packed halves brought together, and
    // the pairs' sums summed and packed again.
    static reg quad_sums(reg r0, reg r1, reg r2, reg r3)
    {
        const __m256i ones = _mm256_set1_epi8(1);
        const __m256i p01 = _mm256_packus_epi16(_mm256_maddubs_epi16(r0, ones), _mm256_maddubs_epi16(r1, ones));
        const __m256i p23 = _mm256_packus_epi16(_mm256_maddubs_epi16(r2, ones), _mm256_maddubs_epi16(r3, ones));
        const __m256i low = _mm256_permute2x128_si256(p01, p23, 0x20), high = _mm256_permute2x128_si256(p01, p23, 0x31);
        const __m256i q = _mm256_packus_epi16(_mm256_maddubs_epi16(low, ones), _mm256_maddubs_epi16(high, ones));
        return _mm256_shuffle_epi32(q, 0xD8);
    }
    static half half_of(reg v, int k) { return k == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1); }
    static half shuffle_half(half v, half index) { return _mm_shuffle_epi8(v, index); }
    static half load_pieces(const byte *low, const byte *high)
    {
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(low))),
                                             reinterpret_cast<const double *>(high)));
    }
    static void store_low_piece(byte *p, half v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
    static void store_high_piece(byte *p, half v) { _mm_storeh_pd(reinterpret_cast<double *>(p), _mm_castsi128_pd(v)); }
#if !defined(__i386__)
    // A half stored at once, where a short text's replaced bytes would be
    // stored one by one (rewrite.hpp). 32-bit code, short of registers,
    // stores them one by one: the half's blend cost it more than it saved.
    static void store_half(byte *p, half v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
#endif
};
static_assert(ShuffleOps<Avx2>);

} // namespace
} // namespace tagweft::scan::vector
