// SPDX-License-Identifier: MIT
// How the library sees a caller's text and its 16-bit positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "markers.hpp"

namespace tagweft::model {

// Positions are 16-bit signed and position length + 1 names the terminator,
// so a text can be at most 32,766 bytes long. A function that reads a longer
// text sees only that many bytes, as if its terminator stood at index
// kMaxLength: no index ever needs more than 16 bits, and nothing past the
// window is used. The rewriting functions name no position, so they take the
// whole text, whatever its length, as consecutive windows of at most
// kMaxLength bytes (see window_length). The scanning layer measures texts
// (scan.hpp: text_length, prefix_length, whole_length).
inline constexpr int kMaxLength = 32766;

inline int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The length of the window that begins `base` bytes into a whole text of
// `length` bytes: what is left of the text, at most kMaxLength. The scans
// take a window as a text of its own, with 0-based int indices.
inline int window_length(std::size_t length, std::size_t base)
{
    const std::size_t left = length - base;
    return left < static_cast<std::size_t>(kMaxLength) ? static_cast<int>(left) : kMaxLength;
}

// "One less than on entry" for an in/out integer that cannot go lower.
inline std::int16_t one_less(std::int16_t v) { return v == INT16_MIN ? v : static_cast<std::int16_t>(v - 1); }

} // namespace tagweft::model
