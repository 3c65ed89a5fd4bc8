#include <array>

#include "frame/export.hpp"
#include "model/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;

extern "C" int16_t TAGWEFT_CALL WhereUnBalanced(const unsigned char *strng, int16_t start, int16_t end)
{
    // Per marker code: whether a start marker of that code is open, and the
    // index where it was opened most recently. Only codes 1 to 7 are set.
    std::array<byte, 32> LogicTable{};
    std::array<int16_t, 32> LogicPos{};
    // The open link and bitmap starts, which 31 closes, latest on top. A code
    // already open is reported before it could be pushed again, so each of
    // the five codes stands here at most once and the stack never overflows.
    std::array<byte, 20> Last31Marker{};
    int Last31Pointer = 0;

    // 0-based indices [start, end), ending early at the terminator; a
    // negative start is taken as 0.
    const int n = prefix_length(strng, end);
    const int s = start < 0 ? 0 : start;

    for (int i = find_first(strng, s, n, markers_all); i < n; i = find_first(strng, i + 1, n, markers_all)) {
        const byte c = strng[i];
        if (is_start_marker(c)) {
            // A second start of a code still open: the earlier one is at
            // fault. Font changes and indents are tracked apart from the
            // stack, so they may cross a link or bitmap pair.
            if (LogicTable[c] != 0)
                return LogicPos[c];
            LogicTable[c] = 1;
            LogicPos[c] = static_cast<int16_t>(i);
            if (closes(kLinkEnd, c))
                Last31Marker[Last31Pointer++] = c;
        } else if (c == kLinkEnd) {
            if (Last31Pointer == 0)
                return static_cast<int16_t>(i);
            LogicTable[Last31Marker[--Last31Pointer]] = 0;
        } else if (c == kFontEnd) {
            if (LogicTable[kFontStart] == 0)
                return static_cast<int16_t>(i);
            LogicTable[kFontStart] = 0;
        } else { // kIndentEnd
            if (LogicTable[kIndentStart] == 0)
                return static_cast<int16_t>(i);
            LogicTable[kIndentStart] = 0;
        }
    }

    // Left open at the end: the lowest code is reported, not the earliest.
    for (int c = 0; c <= kIndentStart; ++c)
        if (LogicTable[c] != 0)
            return LogicPos[c];
    return -1;
}
TAGWEFT_EXPORT_ALIAS(WhereUnBalanced, WHEREUNBALANCED)
