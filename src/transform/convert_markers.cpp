// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kConverted = '@';

// Counting is cheaper than searching for the n-th byte, which must locate
// every byte it passes: the text is counted a stretch at a time, and only
// the stretch that holds the byte sought is searched.
constexpr int kStretch = 4096;

// The index in the whole text of its `which`-th byte equal to `value` at or
// after `from`, counted from 1, or `length` when there are fewer.
std::size_t find_nth_whole(const byte *s, std::size_t from, std::size_t length, byte value, int which)
{
    for (std::size_t base = from; base < length; base += kStretch) {
        const std::size_t left = length - base;
        const int size = left < static_cast<std::size_t>(kStretch) ? static_cast<int>(left) : kStretch;
        const int count = count_byte(s + base, 0, size, value);
        if (count >= which)
            return base + static_cast<std::size_t>(find_nth_byte(s + base, 0, size, value, which));
        which -= count;
    }
    return length;
}

// The index in the whole text of the first byte equal to `value` at or after
// `from`, or `length` when there is none.
std::size_t find_first_whole(const byte *s, std::size_t from, std::size_t length, byte value)
{
    for (std::size_t base = from; base < length; base += kMaxLength) {
        const int size = window_length(length, base);
        const int at = find_first(s + base, 0, size, OneByte{value});
        if (at < size)
            return base + static_cast<std::size_t>(at);
    }
    return length;
}
} // namespace

extern "C" int16_t TAGWEFT_CALL ConvertMarkers(unsigned char *strng, int16_t WhichMarker, int16_t StartMarker,
                                               int16_t EndMarker)
{
    if (strng == nullptr || WhichMarker <= 0)
        return -1;

    // Only the low 8 bits of each code are compared. A code of 0 would be the
    // terminator, which no scan over the text's bytes meets, so it is never
    // found. The whole text is searched, however long: the start byte named
    // can lie anywhere in it, and so can its end byte.
    const byte S = static_cast<byte>(StartMarker & 0xFF);
    const byte E = static_cast<byte>(EndMarker & 0xFF);
    const std::size_t n = whole_length(strng);

    // The WhichMarker-th start byte.
    const std::size_t i = find_nth_whole(strng, 0, n, S, WhichMarker);
    if (i == n)
        return -1;

    // The first end byte after it, with no nesting and no barrier. Both bytes
    // are found before either is written, so a pair that cannot be completed
    // leaves the text as it was.
    const std::size_t j = find_first_whole(strng, i + 1, n, E);
    if (j == n)
        return -1;

    strng[i] = kConverted;
    strng[j] = kConverted;
    return 0;
}
TAGWEFT_EXPORT_ALIAS(ConvertMarkers, CONVERTMARKERS)
