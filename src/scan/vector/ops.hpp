// SPDX-License-Identifier: MIT
// What a vector kernel needs of an instruction set: the operations on one
// register of kWidth byte lanes. Each instruction set gives them in a file of
// its own (sse2.hpp, avx2.hpp, neon.hpp), which holds every intrinsic the
// engine uses; the kernels are written once over them. The concepts below
// are the contract, checked by the compiler where each set's table is made.
//
// Operations whose meaning differs between instruction sets are narrowed to
// what every set gives alike:
//   - bits(m) takes a mask (every lane 0 or 0xFF) and gives one bit a lane,
//     lane 0 lowest; any(m) tells whether a mask has any lane set;
//     top_bits(v) gives each lane's top bit of any register.
//   - gt compares signed lanes; min_u8 takes the unsigned minimum.
//   - lookup16(table, i) takes indexes 0..15 only; lookup_ascii(table, v)
//     gives table[v & 15] for lanes below 128 and 0 for the others.
//   - shift_right_4 and shift_left_4 shift each 16-bit lane: callers mask
//     the nibble.
//   - prefix/suffix combine lanes across the whole register.
#pragma once

#include <concepts>
#include <cstdint>

#include "model/markers.hpp"

namespace tagweft::scan::vector {

using model::byte;

template <class V>
concept Ops = requires(typename V::reg a, typename V::reg b, const byte *p, byte *q, int k) {
    { V::kWidth } -> std::convertible_to<int>;
    { V::kAllLanes } -> std::convertible_to<std::uint32_t>;
    { V::kHasShuffle } -> std::convertible_to<bool>;
    { V::load(p) } -> std::same_as<typename V::reg>;          // any address
    { V::load_aligned(p) } -> std::same_as<typename V::reg>;  // p a multiple of kWidth
    V::store(q, a);
    { V::set1(k) } -> std::same_as<typename V::reg>;
    { V::zero() } -> std::same_as<typename V::reg>;
    { V::ones() } -> std::same_as<typename V::reg>;
    { V::add(a, b) } -> std::same_as<typename V::reg>;
    { V::sub(a, b) } -> std::same_as<typename V::reg>;
    { V::min_u8(a, b) } -> std::same_as<typename V::reg>;
    { V::eq(a, b) } -> std::same_as<typename V::reg>;
    { V::gt(a, b) } -> std::same_as<typename V::reg>;
    { V::bit_or(a, b) } -> std::same_as<typename V::reg>;
    { V::bit_and(a, b) } -> std::same_as<typename V::reg>;
    { V::bit_andnot(a, b) } -> std::same_as<typename V::reg>; // ~a & b
    { V::bit_xor(a, b) } -> std::same_as<typename V::reg>;
    { V::select(a, b, b) } -> std::same_as<typename V::reg>;  // b where mask a is set, the third elsewhere
    { V::bits(a) } -> std::same_as<std::uint32_t>;
    { V::any(a) } -> std::same_as<bool>;
    { V::top_bits(a) } -> std::same_as<std::uint32_t>;      // each lane's top bit, of any register
    { V::shift_right_4(a) } -> std::same_as<typename V::reg>;
    { V::shift_left_4(a) } -> std::same_as<typename V::reg>;
    { V::sum_bytes(a) } -> std::same_as<std::uint32_t>;       // of the unsigned lanes
    { V::prefix_sums(a) } -> std::same_as<typename V::reg>;   // lane plus the lanes below
    { V::suffix_sums(a) } -> std::same_as<typename V::reg>;   // lane plus the lanes above
    { V::prefix_xor(a) } -> std::same_as<typename V::reg>;    // lane XOR the lanes below
    { V::first_lane(a) } -> std::same_as<int>;                // as a signed byte
    { V::last_lane(a) } -> std::same_as<int>;                 // as a signed byte
    { V::broadcast_last(a) } -> std::same_as<typename V::reg>;
};

// The instruction sets with a byte shuffle, and what it makes possible.
template <class V>
concept ShuffleOps = Ops<V> && V::kHasShuffle && requires(typename V::reg a, typename V::half h, const byte *p,
                                                           byte *q, const std::int8_t *t, int k) {
    { V::add_saturate(a, a) } -> std::same_as<typename V::reg>; // signed lanes, held within -128..127
    { V::any_top(a) } -> std::same_as<bool>;                     // whether any lane's top bit is set
    { V::table16(t) } -> std::same_as<typename V::reg>; // 16 entries, in every 16 lanes
    { V::lookup16(a, a) } -> std::same_as<typename V::reg>;
    { V::lookup_ascii(a, a) } -> std::same_as<typename V::reg>;
    // Four registers' sums of each four lanes, saturated at 255, in the
    // order of the lanes: register 0's first.
    { V::quad_sums(a, a, a, a) } -> std::same_as<typename V::reg>;
    // 64-bit sums of each 8 lanes, added up, and their total.
    { V::add_group_sums(a, a) } -> std::same_as<typename V::reg>;
    { V::sum_groups(a) } -> std::same_as<std::uint32_t>;
    // 16-byte halves: the k-th of a register, shuffled by indexes 0..15,
    // loaded as two 8-byte pieces, and stored 8 bytes at a time.
    { V::half_of(a, k) } -> std::same_as<typename V::half>;
    { V::shuffle_half(h, h) } -> std::same_as<typename V::half>;
    { V::load_pieces(p, p) } -> std::same_as<typename V::half>;
    V::store_low_piece(q, h);
    V::store_high_piece(q, h);
};

// The bit helpers the kernels share. Internal linkage, as every kernel's:
// each instruction set's compilation has its own copy (the AVX2 one counts
// bits with POPCNT), and none may stand for another's at link time.
namespace {
inline int lowest_bit(std::uint32_t bits) { return __builtin_ctz(bits); }
inline int highest_bit(std::uint32_t bits) { return 31 - __builtin_clz(bits); }
// 32-bit x86 has no 64-bit bit scan, and GCC calls a library function for
// one: the two halves are scanned apart there.
inline int lowest_bit64(std::uint64_t bits)
{
#if defined(__i386__)
    const auto low = static_cast<std::uint32_t>(bits);
    return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<std::uint32_t>(bits >> 32));
#else
    return __builtin_ctzll(bits);
#endif
}
// The bits of lanes `first` and above.
inline std::uint32_t lanes_from(int first) { return first >= 32 ? 0 : ~std::uint32_t{0} << first; }
inline int count_bits(std::uint32_t x) { return __builtin_popcount(x); }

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

// 0xFF in the lanes lo..hi - 1 of a register (0 <= lo <= hi <= kWidth).
template <Ops V>
typename V::reg lane_window(int lo, int hi)
{
    return V::bit_andnot(V::load(kLaneRamp.after_lane(hi)), V::load(kLaneRamp.after_lane(lo)));
}

// Whether any lane of a register, mask or not, is other than 0.
template <Ops V>
bool any_nonzero(typename V::reg v)
{
    return V::bits(V::eq(v, V::zero())) != V::kAllLanes;
}
} // namespace

} // namespace tagweft::scan::vector
