// SPDX-License-Identifier: MIT
// The operations on NEON (Advanced SIMD), 16 bytes a register, which every
// aarch64 processor has. NEON has no instruction that gathers one bit a
// lane; bits() weighs each lane by its bit and adds each half up, and the
// loops test any() instead where they only need to know whether a lane is
// set.
#pragma once

#include <arm_neon.h>

#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

struct Neon {
    using reg = uint8x16_t;
    using half = uint8x16_t;
    static constexpr int kWidth = 16;
    static constexpr std::uint32_t kAllLanes = 0xFFFF;
    static constexpr bool kHasShuffle = true;
    static reg load(const byte *p) { return vld1q_u8(p); }
    static reg load_aligned(const byte *p) { return vld1q_u8(p); }
    static void store(byte *p, reg v) { vst1q_u8(p, v); }
    static reg set1(int b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
    static reg zero() { return vdupq_n_u8(0); }
    static reg ones() { return vdupq_n_u8(0xFF); }
    static reg add(reg a, reg b) { return vaddq_u8(a, b); }
    static reg sub(reg a, reg b) { return vsubq_u8(a, b); }
    static reg min_u8(reg a, reg b) { return vminq_u8(a, b); }
    static reg eq(reg a, reg b) { return vceqq_u8(a, b); }
    static reg gt(reg a, reg b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
    static reg bit_or(reg a, reg b) { return vorrq_u8(a, b); }
    static reg bit_and(reg a, reg b) { return vandq_u8(a, b); }
    static reg bit_andnot(reg a, reg b) { return vbicq_u8(b, a); }
    static reg bit_xor(reg a, reg b) { return veorq_u8(a, b); }
    static reg select(reg mask, reg a, reg b) { return vbslq_u8(mask, a, b); }
    static std::uint32_t bits(reg m)
    {
        static constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t weighed = vandq_u8(m, vld1q_u8(kWeights));
        return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(weighed))) |
               static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(weighed))) << 8;
    }
    static bool any(reg m) { return vmaxvq_u8(m) != 0; }
    static std::uint32_t top_bits(reg v) { return bits(vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v), 7))); }
    static reg shift_right_4(reg v) { return vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(v), 4)); }
    static reg shift_left_4(reg v) { return vreinterpretq_u8_u16(vshlq_n_u16(vreinterpretq_u16_u8(v), 4)); }
    static std::uint32_t sum_bytes(reg v) { return vaddlvq_u8(v); }
    // Lanes moved up by k places, zeros coming in (k from 1 to 15).
    template <int K>
    static reg up(reg v) { return vextq_u8(vdupq_n_u8(0), v, 16 - K); }
    template <int K>
    static reg down(reg v) { return vextq_u8(v, vdupq_n_u8(0), K); }
    static reg prefix_sums(reg v)
    {
        v = vaddq_u8(v, up<1>(v));
        v = vaddq_u8(v, up<2>(v));
        v = vaddq_u8(v, up<4>(v));
        return vaddq_u8(v, up<8>(v));
    }
    static reg prefix_xor(reg v)
    {
        v = veorq_u8(v, up<1>(v));
        v = veorq_u8(v, up<2>(v));
        v = veorq_u8(v, up<4>(v));
        return veorq_u8(v, up<8>(v));
    }
    static reg suffix_sums(reg v)
    {
        v = vaddq_u8(v, down<1>(v));
        v = vaddq_u8(v, down<2>(v));
        v = vaddq_u8(v, down<4>(v));
        return vaddq_u8(v, down<8>(v));
    }
    static int first_lane(reg v) { return static_cast<std::int8_t>(vgetq_lane_u8(v, 0)); }
    static int last_lane(reg v) { return static_cast<std::int8_t>(vgetq_lane_u8(v, 15)); }
    static reg broadcast_last(reg v) { return vdupq_laneq_u8(v, 15); }

    static reg add_saturate(reg a, reg b) { return vreinterpretq_u8_s8(vqaddq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b))); }
    static bool any_top(reg v) { return (vmaxvq_u8(v) & 0x80) != 0; }
    static reg table16(const std::int8_t *entries) { return vld1q_u8(reinterpret_cast<const std::uint8_t *>(entries)); }
    static reg lookup16(reg table, reg index) { return vqtbl1q_u8(table, index); }
    // An index of 16 or more looks up 0: lanes from 128 on keep their top
    // bit, and the others only their low nibble.
    static reg lookup_ascii(reg table, reg v) { return vqtbl1q_u8(table, vandq_u8(v, vdupq_n_u8(0x8F))); }
    static reg quad_sums(reg r0, reg r1, reg r2, reg r3)
    {
        const uint16x8_t q01 = vpaddq_u16(vpaddlq_u8(r0), vpaddlq_u8(r1));
        const uint16x8_t q23 = vpaddq_u16(vpaddlq_u8(r2), vpaddlq_u8(r3));
        return vcombine_u8(vqmovn_u16(q01), vqmovn_u16(q23));
    }
    // The sums of each 8 lanes as 64-bit lanes.
    static reg add_group_sums(reg to, reg v)
    {
        return vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(to), vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(v)))));
    }
    static std::uint32_t sum_groups(reg v) { return static_cast<std::uint32_t>(vaddvq_u64(vreinterpretq_u64_u8(v))); }
    static half half_of(reg v, int) { return v; }
    static half shuffle_half(half v, half index) { return vqtbl1q_u8(v, index); }
    static half load_pieces(const byte *low, const byte *high) { return vcombine_u8(vld1_u8(low), vld1_u8(high)); }
    static void store_low_piece(byte *p, half v) { vst1_u8(p, vget_low_u8(v)); }
    static void store_high_piece(byte *p, half v) { vst1_u8(p, vget_high_u8(v)); }
};
static_assert(ShuffleOps<Neon>);

} // namespace
} // namespace tagweft::scan::vector
