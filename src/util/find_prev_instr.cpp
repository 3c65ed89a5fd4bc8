#include <cstring>

#include "frame/export.hpp"
#include "model/text.hpp"

using namespace tagweft::model;

extern "C" int16_t TAGWEFT_CALL FindPrevInstr(const unsigned char *strng, const unsigned char *strng2,
                                              int16_t start)
{
    const int limit = text_length(strng);
    const std::size_t m = std::strlen(reinterpret_cast<const char *>(strng2));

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
    if (m > static_cast<std::size_t>(limit))
        return 0;

    // A non-empty occurrence never begins past limit - m, so the search
    // cannot run off the text. Candidates are tried from the highest
    // admissible index down; the first match is the last occurrence.
    const int len = static_cast<int>(m);
    const int highest = limit - len < start - 2 ? limit - len : start - 2;
    for (int k = highest; k >= 0; --k)
        if (std::memcmp(strng + k, strng2, m) == 0)
            return static_cast<int16_t>(k + 1);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(FindPrevInstr, FINDPREVINSTR)
