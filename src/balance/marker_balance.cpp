#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL MarkerBalance(const unsigned char *strng, int16_t start, int16_t end)
{
    // 0-based indices [start, end), ending early at the terminator; a
    // negative start is taken as 0.
    const int n = prefix_length(strng, end);
    const int s = start < 0 ? 0 : start;
    if (s >= n)
        return 0;

    // Codes are not paired: equal numbers of start and end markers balance
    // unless the last marker of the stretch is a start marker.
    int EndMarker = 0;
    const int StartMarker = count_two(strng, s, n, start_markers_all, end_markers_all, EndMarker);
    if (StartMarker != EndMarker)
        return -1;
    if (StartMarker == 0)
        return 0; // no marker at all
    const int last = find_last(strng, s, n, markers_all);
    return static_cast<int16_t>(last >= s && is_start_marker(strng[last]) ? -1 : 0);
}
TAGWEFT_EXPORT_ALIAS(MarkerBalance, MARKERBALANCE)
