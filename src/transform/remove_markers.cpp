// SPDX-License-Identifier: MIT
#include <cstring>

#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr Keyed markers = keyed(remove_markers::markers);

// The windows after the first of a text longer than one window, whose kept
// bytes end at `out`. Each window's kept bytes are compacted in place and
// then moved down to `out`, the end of the bytes kept so far; each window is
// measured as it is compacted: one shorter than the most holds the
// terminator. The places after the bytes moved down become spaces.
[[gnu::noinline]] void remove_from_later_windows(byte *strng, std::size_t out)
{
    std::size_t n = static_cast<std::size_t>(kMaxLength);
    for (int length = kMaxLength; length == kMaxLength; n += static_cast<std::size_t>(length)) {
        byte *window = strng + n;
        const auto kept =
            static_cast<std::size_t>(remove_members_to_end(window, kMaxLength, markers, kSpace, length));
        if (out != n && kept > 0)
            std::memmove(strng + out, window, kept);
        out += kept;
    }
    // Past the first window (whose own places are set already).
    if (n > static_cast<std::size_t>(kMaxLength) && out < n)
        std::memset(strng + out, kSpace, n - out);
}
} // namespace

extern "C" int16_t TAGWEFT_CALL RemoveMarkers(unsigned char *strng)
{
    // An empty text returns before anything is set up.
    if (strng == nullptr || strng[0] == 0)
        return 0;

    // The non-marker bytes move forward in their order over the markers
    // removed, and the places freed at the end become spaces; the terminator
    // stays where it is. Until the first marker no byte moves, so a text
    // without markers is not written at all. The first window is measured as
    // it is compacted and its freed places set to spaces, which is all there
    // is to do for a text of one window.
    int length = 0;
    const int kept = remove_members_to_end(strng, kMaxLength, markers, kSpace, length);
    if (length == kMaxLength)
        remove_from_later_windows(strng, static_cast<std::size_t>(kept));
    return 0;
}
TAGWEFT_EXPORT_ALIAS(RemoveMarkers, REMOVEMARKERS)
