// SPDX-License-Identifier: MIT
#include <cstring>

#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr Keyed markers = keyed(remove_markers::markers);
} // namespace

extern "C" int16_t TAGWEFT_CALL RemoveMarkers(unsigned char *strng)
{
    if (strng == nullptr)
        return 0;

    // The non-marker bytes move forward in their order over the markers
    // removed, and the places freed at the end become spaces; the terminator
    // stays where it is. The whole text is taken window by window: each
    // window's kept bytes are compacted in place and then moved down to
    // `out`, the end of the bytes kept so far. Until the first marker no byte
    // moves, so a text without markers is not written at all. Each window is
    // measured as it is compacted: one shorter than the most holds the
    // terminator. Each window's freed places are set to spaces as it is
    // compacted, which is all that is left to do for a text of one window.
    std::size_t n = 0, out = 0;
    for (int length = kMaxLength; length == kMaxLength; n += static_cast<std::size_t>(length)) {
        byte *window = strng + n;
        const auto kept =
            static_cast<std::size_t>(remove_members_to_end(window, kMaxLength, markers, kSpace, length));
        if (out != n && kept > 0)
            std::memmove(strng + out, window, kept);
        out += kept;
    }
    // Over more than one window, the places after the bytes moved down.
    if (n > static_cast<std::size_t>(kMaxLength) && out < n)
        std::memset(strng + out, kSpace, n - out);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(RemoveMarkers, REMOVEMARKERS)
