// SPDX-License-Identifier: MIT
// The operations on SSE2, 16 bytes a register: every x86 processor the
// library runs on has it, in 32-bit and in 64-bit mode. SSE2 has no byte
// shuffle, so the kernels test sets by their ranges here.
#pragma once

#include <emmintrin.h>

#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

// Wraps SSE2 intrinsics as stateless static functions, so that a kernel template written against
// `V` compiles to these instructions when `V` is this type. Comparisons give registers whose lanes
// are 0xFF or 0x00; `select`, `bits` and `any` turn such masks into a choice of bytes, an integer
// with one bit a lane (lane 0 lowest) or a yes or no. Byte sums and differences wrap at 256.
struct Sse2 {
    using reg = __m128i;
    static constexpr int kWidth = 16;
    static constexpr std::uint32_t kAllLanes = 0xFFFF;
    static constexpr bool kHasShuffle = false;
    static reg load(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    // The address must be a multiple of 16, or the load faults; `load` takes any address.
    static reg load_aligned(const byte *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(byte *p, reg v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static reg set1(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static reg zero() { return _mm_setzero_si128(); }
    static reg ones() { return _mm_set1_epi8(-1); }
    static reg add(reg a, reg b) { return _mm_add_epi8(a, b); }
    static reg sub(reg a, reg b) { return _mm_sub_epi8(a, b); }
    static reg min_u8(reg a, reg b) { return _mm_min_epu8(a, b); }
    static reg eq(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
    // The comparison is signed: 0x80 counts as -128 and so is below 0x00.
    static reg gt(reg a, reg b) { return _mm_cmpgt_epi8(a, b); }
    static reg bit_or(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg bit_and(reg a, reg b) { return _mm_and_si128(a, b); }
    // The first operand is the one inverted: (~a) & b.
    static reg bit_andnot(reg a, reg b) { return _mm_andnot_si128(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm_xor_si128(a, b); }
    static reg select(reg mask, reg a, reg b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static std::uint32_t bits(reg m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); }
    static bool any(reg m) { return _mm_movemask_epi8(m) != 0; }
    static std::uint32_t top_bits(reg v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    // SSE2 shifts no single bytes, so this shifts 16-bit units and bits cross between the two
    // bytes of each: bytes 0x12, 0x34 become 0x41, 0x03. A caller that wants nibbles must mask the
    // result.
    static reg shift_right_4(reg v) { return _mm_srli_epi16(v, 4); }
    static reg shift_left_4(reg v) { return _mm_slli_epi16(v, 4); }
    // Each half's sum is at most 8 * 255, so its low 32 bits hold it: no
    // 64-bit move, which 32-bit code lacks.
    static std::uint32_t sum_bytes(reg v)
    {
        const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    template <class Op>
    static reg prefix(reg v, Op op)
    {
        // The shifts by 1, 2, 4 and 8 make each lane cover 2, 4, 8 and then 16 lanes ending at
        // itself. Zeros enter at the low end, so zero must be neutral for `op`. With every byte 1,
        // lane 15 goes 2, 4, 8, 16.
        v = op(v, _mm_slli_si128(v, 1));
        v = op(v, _mm_slli_si128(v, 2));
        v = op(v, _mm_slli_si128(v, 4));
        return op(v, _mm_slli_si128(v, 8));
    }
    static reg prefix_sums(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm_add_epi8(a, b); });
    }
    static reg prefix_xor(reg v)
    {
        return prefix(v, [](reg a, reg b) { return _mm_xor_si128(a, b); });
    }
    static reg suffix_sums(reg v)
    {
        // Shifting the other way gathers the lanes from each one up to 15, so lane 0 ends with the
        // total.
        v = _mm_add_epi8(v, _mm_srli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_srli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_srli_si128(v, 4));
        return _mm_add_epi8(v, _mm_srli_si128(v, 8));
    }
    static int first_lane(reg v) { return static_cast<std::int8_t>(_mm_cvtsi128_si32(v) & 0xFF); }
    // The extracted word is zero-extended, so the shift leaves byte 15 as 0 to 255, and the cast
    // makes it signed: 0xFF gives -1.
    static int last_lane(reg v) { return static_cast<std::int8_t>(_mm_extract_epi16(v, 7) >> 8); }
    static reg broadcast_last(reg v)
    {
        // Each unpack doubles the upper half: byte 15 fills the top two lanes, then the top four,
        // and the shuffle copies that top 32-bit unit to all four places.
        v = _mm_unpackhi_epi8(v, v);
        v = _mm_unpackhi_epi16(v, v);
        return _mm_shuffle_epi32(v, 0xFF);
    }
};
static_assert(Ops<Sse2>);

} // namespace
} // namespace tagweft::scan::vector
