// SPDX-License-Identifier: MIT
// The operations on WebAssembly's SIMD128, 16 bytes a register, for the
// module compiled with -msimd128. Its byte shuffle (swizzle) gives 0 for an
// index of 16 or more, as NEON's does; its bitmask gathers each lane's top
// bit, as x86's movemask does.
#pragma once

#include <wasm_simd128.h>

#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

struct Simd128 {
    using reg = v128_t;
    using half = v128_t;
    static constexpr int kWidth = 16;
    static constexpr std::uint32_t kAllLanes = 0xFFFF;
    static constexpr bool kHasShuffle = true;
    static reg load(const byte *p) { return wasm_v128_load(p); }
    static reg load_aligned(const byte *p) { return wasm_v128_load(p); }
    static void store(byte *p, reg v) { wasm_v128_store(p, v); }
    static reg set1(int b) { return wasm_i8x16_splat(static_cast<std::int8_t>(b)); }
    static reg zero() { return wasm_i8x16_splat(0); }
    static reg ones() { return wasm_i8x16_splat(-1); }
    static reg add(reg a, reg b) { return wasm_i8x16_add(a, b); }
    static reg sub(reg a, reg b) { return wasm_i8x16_sub(a, b); }
    static reg min_u8(reg a, reg b) { return wasm_u8x16_min(a, b); }
    static reg eq(reg a, reg b) { return wasm_i8x16_eq(a, b); }
    static reg gt(reg a, reg b) { return wasm_i8x16_gt(a, b); }
    static reg bit_or(reg a, reg b) { return wasm_v128_or(a, b); }
    static reg bit_and(reg a, reg b) { return wasm_v128_and(a, b); }
    static reg bit_andnot(reg a, reg b) { return wasm_v128_andnot(b, a); }
    static reg bit_xor(reg a, reg b) { return wasm_v128_xor(a, b); }
    static reg select(reg mask, reg a, reg b) { return wasm_v128_bitselect(a, b, mask); }
    static std::uint32_t bits(reg m) { return static_cast<std::uint32_t>(wasm_i8x16_bitmask(m)); }
    static bool any(reg m) { return wasm_v128_any_true(m); }
    static std::uint32_t top_bits(reg v) { return static_cast<std::uint32_t>(wasm_i8x16_bitmask(v)); }
    static reg shift_right_4(reg v) { return wasm_u16x8_shr(v, 4); }
    static reg shift_left_4(reg v) { return wasm_i16x8_shl(v, 4); }
    // The lanes' sums in four 32-bit lanes.
    static reg quads(reg v) { return wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(v)); }
    static std::uint32_t sum_bytes(reg v)
    {
        const reg q = quads(v);
        return wasm_u32x4_extract_lane(q, 0) + wasm_u32x4_extract_lane(q, 1) + wasm_u32x4_extract_lane(q, 2) +
               wasm_u32x4_extract_lane(q, 3);
    }
    // Lanes moved up (to higher lanes) or down by K places, zeros coming in.
    template <int K>
    static reg up(reg v)
    {
        return wasm_i8x16_shuffle(wasm_i8x16_splat(0), v, 0 < K ? 0 : 16, 1 < K ? 0 : 17 - K, 2 < K ? 0 : 18 - K,
                                  3 < K ? 0 : 19 - K, 4 < K ? 0 : 20 - K, 5 < K ? 0 : 21 - K, 6 < K ? 0 : 22 - K,
                                  7 < K ? 0 : 23 - K, 8 < K ? 0 : 24 - K, 9 < K ? 0 : 25 - K, 10 < K ? 0 : 26 - K,
                                  11 < K ? 0 : 27 - K, 12 < K ? 0 : 28 - K, 13 < K ? 0 : 29 - K,
                                  14 < K ? 0 : 30 - K, 15 < K ? 0 : 31 - K);
    }
    template <int K>
    static reg down(reg v)
    {
        return wasm_i8x16_shuffle(v, wasm_i8x16_splat(0), 0 + K, 1 + K, 2 + K, 3 + K, 4 + K, 5 + K, 6 + K, 7 + K,
                                  8 + K, 9 + K, 10 + K, 11 + K, 12 + K, 13 + K, 14 + K, 15 + K);
    }
    static reg prefix_sums(reg v)
    {
        v = add(v, up<1>(v));
        v = add(v, up<2>(v));
        v = add(v, up<4>(v));
        return add(v, up<8>(v));
    }
    static reg prefix_xor(reg v)
    {
        v = bit_xor(v, up<1>(v));
        v = bit_xor(v, up<2>(v));
        v = bit_xor(v, up<4>(v));
        return bit_xor(v, up<8>(v));
    }
    static reg suffix_sums(reg v)
    {
        v = add(v, down<1>(v));
        v = add(v, down<2>(v));
        v = add(v, down<4>(v));
        return add(v, down<8>(v));
    }
    static int first_lane(reg v) { return wasm_i8x16_extract_lane(v, 0); }
    static int last_lane(reg v) { return wasm_i8x16_extract_lane(v, 15); }
    static reg broadcast_last(reg v)
    {
        return wasm_i8x16_shuffle(v, v, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
    }

    static reg add_saturate(reg a, reg b) { return wasm_i8x16_add_sat(a, b); }
    static bool any_top(reg v) { return wasm_i8x16_bitmask(v) != 0; }
    static reg table16(const std::int8_t *entries) { return wasm_v128_load(entries); }
    static reg lookup16(reg table, reg index) { return wasm_i8x16_swizzle(table, index); }
    // An index of 16 or more looks up 0: lanes from 128 on keep their top
    // bit, and the others only their low nibble.
    static reg lookup_ascii(reg table, reg v) { return wasm_i8x16_swizzle(table, wasm_v128_and(v, wasm_i8x16_splat(0x8F))); }
    // Each register's four sums (at most 1,020), narrowed with saturation.
    static reg quad_sums(reg r0, reg r1, reg r2, reg r3)
    {
        return wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(quads(r0), quads(r1)),
                                       wasm_u16x8_narrow_i32x4(quads(r2), quads(r3)));
    }
    // The sums of each 8 lanes, as two 64-bit lanes: the four 32-bit sums
    // taken in pairs.
    static reg add_group_sums(reg to, reg v)
    {
        const reg q = quads(v);
        return wasm_i64x2_add(to, wasm_i64x2_add(wasm_v128_and(q, wasm_i64x2_splat(0xFFFFFFFF)), wasm_u64x2_shr(q, 32)));
    }
    static std::uint32_t sum_groups(reg v)
    {
        return static_cast<std::uint32_t>(wasm_i64x2_extract_lane(v, 0) + wasm_i64x2_extract_lane(v, 1));
    }
    static half half_of(reg v, int) { return v; }
    static half shuffle_half(half v, half index) { return wasm_i8x16_swizzle(v, index); }
    static half load_pieces(const byte *low, const byte *high)
    {
        return wasm_v128_load64_lane(high, wasm_v128_load64_zero(low), 1);
    }
    static void store_low_piece(byte *p, half v) { wasm_v128_store64_lane(p, v, 0); }
    static void store_high_piece(byte *p, half v) { wasm_v128_store64_lane(p, v, 1); }
};
static_assert(ShuffleOps<Simd128>);

} // namespace
} // namespace tagweft::scan::vector
