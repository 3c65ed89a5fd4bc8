#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kConverted = '@';
} // namespace

extern "C" int16_t TAGWEFT_CALL ConvertMarkers(unsigned char *strng, int16_t WhichMarker, int16_t StartMarker,
                                               int16_t EndMarker)
{
    if (strng == nullptr || WhichMarker <= 0)
        return -1;

    // Only the low 8 bits of each code are compared. A code of 0 would be the
    // terminator, which no scan over [0, n) meets, so it is never found.
    const byte S = static_cast<byte>(StartMarker & 0xFF);
    const byte E = static_cast<byte>(EndMarker & 0xFF);
    const int n = text_length(strng);

    // The WhichMarker-th start byte.
    const int i = find_nth_byte(strng, 0, n, S, WhichMarker);
    if (i == n)
        return -1;

    // The first end byte after it, with no nesting and no barrier. Both bytes
    // are found before either is written, so a pair that cannot be completed
    // leaves the text as it was.
    const int j = find_first_byte(strng, i + 1, n, E);
    if (j == n)
        return -1;

    strng[i] = kConverted;
    strng[j] = kConverted;
    return 0;
}
TAGWEFT_EXPORT_ALIAS(ConvertMarkers, CONVERTMARKERS)
