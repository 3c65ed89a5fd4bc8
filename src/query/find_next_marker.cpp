#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr Keyed markers = keyed(markers_all);
} // namespace

extern "C" int16_t TAGWEFT_CALL FindNextMarker(const unsigned char *strng, int16_t *position, int16_t marker)
{
    const int length = text_length(strng);
    if (*position <= 0)
        *position = 1;
    // A position beyond the text is left as it is; so is length + 1, where
    // the scan below would end at once.
    if (*position > length)
        return 0;

    // -1 stands for any marker; any other value is compared in full with the
    // byte values, so one outside 1..255 is never found. The terminator is
    // never examined, which keeps 0 from being found.
    int i = length;
    if (marker == -1) {
        i = find_first(strng, *position - 1, length, markers);
    } else if (marker >= 1 && marker <= 255) {
        i = find_first(strng, *position - 1, length, OneByte{static_cast<byte>(marker)});
    }

    *position = static_cast<int16_t>(i + 1);
    return static_cast<int16_t>(i < length ? strng[i] : 0);
}
TAGWEFT_EXPORT_ALIAS(FindNextMarker, FINDNEXTMARKER)
