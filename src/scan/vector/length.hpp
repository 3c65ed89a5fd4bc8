// SPDX-License-Identifier: MIT
// The length measure: the index of a text's first zero byte, read with
// aligned loads. The first register is the aligned one that holds the
// text's first byte, with the lanes before it passed over; then registers
// one by one up to a multiple of four registers in memory, then four
// registers a step, tested with one unsigned minimum and one branch. An
// aligned block of four registers (at most 128 bytes) never crosses a page,
// and each block read holds a byte of the text not yet passed, so the bytes
// read lie in the aligned blocks that hold the text up to its terminator
// (or up to byte max - 1): no page the text does not occupy is touched.
//
// Those reads go past the text's last byte, which is what a memory checker
// reports; the sanitizer builds measure byte by byte instead (scan.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/vector/ops.hpp"

namespace tagweft::scan::vector {
namespace {

// The first zero lane of a register, or kWidth.
template <Ops V>
int first_zero(typename V::reg v)
{
    const std::uint32_t zeros = V::bits(V::eq(v, V::zero()));
    return zeros != 0 ? lowest_bit(zeros) : V::kWidth;
}

// min(the index of the first zero byte at or after s, max).
template <Ops V>
std::size_t measure(const byte *s, std::size_t max)
{
    constexpr int W = V::kWidth;
    constexpr std::uintptr_t kStep = 4 * W;
    if (max == 0)
        return 0;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s);
    std::uintptr_t at = start - start % W;
    const std::uint32_t first = V::bits(V::eq(V::load_aligned(reinterpret_cast<const byte *>(at)), V::zero())) >>
                                (start % W);
    if (first != 0)
        return static_cast<std::size_t>(lowest_bit(first)) < max ? static_cast<std::size_t>(lowest_bit(first)) : max;
    at += W;
    auto found = [&](std::uintptr_t place) {
        const std::size_t i = place - start;
        return i < max ? i : max;
    };
    for (; at % kStep != 0; at += W) {
        if (at - start >= max)
            return max;
        const int z = first_zero<V>(V::load_aligned(reinterpret_cast<const byte *>(at)));
        if (z < W)
            return found(at + static_cast<std::uintptr_t>(z));
    }
    // The branches that end the loop are marked unlikely, so that the step
    // is laid out in one piece: otherwise its speed depends on where the
    // linker places it (a third apart between builds of the same code).
    for (;; at += kStep) {
        if (at - start >= max) [[unlikely]]
            return max;
        const byte *p = reinterpret_cast<const byte *>(at);
        const typename V::reg a = V::load_aligned(p), b = V::load_aligned(p + W), c = V::load_aligned(p + 2 * W),
                              d = V::load_aligned(p + 3 * W);
        if (V::any(V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, d)), V::zero()))) [[unlikely]] {
            int z = first_zero<V>(a);
            if (z == W)
                z = W + first_zero<V>(b);
            if (z == 2 * W)
                z = 2 * W + first_zero<V>(c);
            if (z == 3 * W)
                z = 3 * W + first_zero<V>(d);
            return found(at + static_cast<std::uintptr_t>(z));
        }
    }
}

} // namespace
} // namespace tagweft::scan::vector
