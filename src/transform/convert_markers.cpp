// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kConverted = '@';

// The index in the whole text of its `which`-th byte equal to `value`
// (which from 1), or the text's length when there are fewer: windows of
// kMaxLength bytes, each counted as it is measured.
std::size_t find_nth_whole(const byte *s, byte value, int which)
{
    for (std::size_t base = 0;; base += kMaxLength) {
        const int at = find_nth_or_end(s + base, kMaxLength, value, which);
        if (which == 0 || at < kMaxLength)
            return base + static_cast<std::size_t>(at);
    }
}

// The index in the whole text of the first byte equal to `value` at or after
// `from` (a byte of the text or its terminator), or of the terminator. The
// end byte is often near: the first kProbe bytes are looked at one by one.
std::size_t find_first_whole(const byte *s, std::size_t from, byte value)
{
    const int near = scalar::find_first_or_end(s + from, 0, kProbe, OneByte{value});
    if (near < kProbe)
        return from + static_cast<std::size_t>(near);
    for (std::size_t base = from + kProbe;; base += kMaxLength) {
        const int at = find_first_or_end(s + base, 0, kMaxLength, OneByte{value});
        if (at < kMaxLength)
            return base + static_cast<std::size_t>(at);
    }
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
    // can lie anywhere in it, and so can its end byte. An empty text is
    // answered without the scans' set-up.
    const byte S = static_cast<byte>(StartMarker & 0xFF);
    const byte E = static_cast<byte>(EndMarker & 0xFF);
    if (strng[0] == 0)
        return -1;

    // The WhichMarker-th start byte.
    const std::size_t i = find_nth_whole(strng, S, WhichMarker);
    if (strng[i] == 0)
        return -1;

    // The first end byte after it, with no nesting and no barrier. Both bytes
    // are found before either is written, so a pair that cannot be completed
    // leaves the text as it was.
    const std::size_t j = find_first_whole(strng, i + 1, E);
    if (strng[j] == 0)
        return -1;

    strng[i] = kConverted;
    strng[j] = kConverted;
    return 0;
}
TAGWEFT_EXPORT_ALIAS(ConvertMarkers, CONVERTMARKERS)
