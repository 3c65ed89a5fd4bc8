// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr FoldedKeyed markers = folded_keyed(markers_all);
} // namespace

extern "C" int16_t TAGWEFT_CALL InsideMarker(const unsigned char *strng, int16_t start)
{
    // The nearest marker at or before offset start - 1 decides.
    int n;
    const int i = find_last_folded_to_end(strng, clamp(start, 0, kMaxLength), markers, n);
    if (i < 0 || is_end_marker(strng[i]))
        return 0;
    return static_cast<int16_t>(kind_of(strng[i]));
}
TAGWEFT_EXPORT_ALIAS(InsideMarker, INSIDEMARKER)
