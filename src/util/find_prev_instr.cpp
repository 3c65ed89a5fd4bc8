// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/substring.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL FindPrevInstr(const unsigned char *strng, const unsigned char *strng2,
                                              int16_t start)
{
    // A search string may be read only as far as it could match, one byte
    // past the text's length: a short one is measured byte by byte beside
    // the text's first bytes, and the text is then measured as it is
    // searched, in one pass.
    constexpr int kShort = 512;
    int m = 0;
    while (m < kShort && strng2[m] != 0) {
        if (strng[m] == 0)
            return 0; // longer than the text
        ++m;
    }
    if (m >= 1 && m < kShort) {
        // As below: the occurrences that count lie in the text's first
        // min(limit, start - 2 + m) bytes.
        const int max = clamp(start - 2 + m, 0, kMaxLength);
        if (max < m)
            return 0;
        int length = 0;
        return static_cast<int16_t>(find_last_substring_to_end(strng, max, strng2, m, length) + 1);
    }

    const int limit = text_length(strng);
    // A search string longer than the text never occurs in it, so it is read
    // no further than one byte past the text's length.
    m = static_cast<int>(measure(strng2, static_cast<std::size_t>(limit) + 1));

    // The occurrences are those at every index k with k + m <= limit, taken
    // in order; the answer is the last one whose position k + 1 lies before
    // `start`.
    //
    // An empty search string occurs at every index up to the terminator's, so
    // the answer is start - 1 as far as position limit + 1. Past that the
    // occurrence at the terminator has been accepted and the next search
    // would begin beyond the text, which is reported as -1.
    if (m == 0) {
        if (start <= 1)
            return 0;
        if (start <= limit + 1)
            return static_cast<int16_t>(start - 1);
        return -1;
    }
    if (m > limit)
        return 0;

    // An admissible occurrence begins at index start - 2 or lower and ends
    // within the text, so it lies in the first min(limit, start - 2 + m)
    // bytes: the last occurrence there is the answer.
    const int prefix = limit < start - 2 + m ? limit : start - 2 + m;
    if (prefix < m)
        return 0;
    return static_cast<int16_t>(find_last_substring(strng, prefix, strng2, m) + 1);
}
TAGWEFT_EXPORT_ALIAS(FindPrevInstr, FINDPREVINSTR)
