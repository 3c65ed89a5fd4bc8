// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr FoldedKeyed links_and_bitmaps = folded_keyed(link_family);
} // namespace

extern "C" int16_t TAGWEFT_CALL MarkerType(const unsigned char *strng, int16_t start)
{
    // The scan covers offsets start - 1 down to 0; the terminator is no marker.
    // It looks at the link and bitmap starts and the 31 that closes them:
    // font changes and indents are passed over.
    int n;
    const int i = find_last_folded_to_end(strng, clamp(start, 0, kMaxLength), links_and_bitmaps, n);
    if (i < 0 || strng[i] == kLinkEnd)
        return 0;
    return static_cast<int16_t>(kind_of(strng[i]));
}
TAGWEFT_EXPORT_ALIAS(MarkerType, MARKERTYPE)
