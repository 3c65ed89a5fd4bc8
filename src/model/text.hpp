// How the library sees a caller's text and its 16-bit positions.
#pragma once

#include <cstdint>
#include <cstring>

#include "markers.hpp"

namespace tagweft::model {

// Positions are 16-bit signed and position length + 1 names the terminator,
// so a text can be at most 32,766 bytes long. A longer text is seen only up to
// that many bytes, as if its terminator stood at index kMaxLength: no index
// ever needs more than 16 bits, and nothing past the window is read or written.
inline constexpr int kMaxLength = 32766;

inline int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The length of the text as the library sees it.
inline int text_length(const byte *s)
{
    return static_cast<int>(strnlen(reinterpret_cast<const char *>(s), kMaxLength));
}

// The number of text bytes among the first `count` (0 for a count below 1):
// the length of the text if it ends earlier. Reads no byte beyond them.
inline int prefix_length(const byte *s, int count)
{
    return static_cast<int>(
        strnlen(reinterpret_cast<const char *>(s), static_cast<std::size_t>(clamp(count, 0, kMaxLength))));
}

// "One less than on entry" for an in/out integer that cannot go lower.
inline std::int16_t one_less(std::int16_t v) { return v == INT16_MIN ? v : static_cast<std::int16_t>(v - 1); }

} // namespace tagweft::model
