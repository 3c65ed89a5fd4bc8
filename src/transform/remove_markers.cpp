#include <cstring>

#include "frame/export.hpp"
#include "model/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;

extern "C" int16_t TAGWEFT_CALL RemoveMarkers(unsigned char *strng)
{
    if (strng == nullptr)
        return 0;

    // One pass: each run of non-marker bytes moves left over the markers
    // removed so far, keeping its order; the places freed at the end become
    // spaces. The terminator (or, for a longer text, every byte past the
    // window) stays where it is.
    const int n = text_length(strng);
    const ByteSet &markers = remove_markers::markers;
    int kept = 0; // bytes written back so far
    for (int from = 0; from < n;) {
        const int marker = find_first(strng, from, n, markers);
        const int run = marker - from;
        if (run > 0 && kept != from)
            std::memmove(strng + kept, strng + from, static_cast<std::size_t>(run));
        kept += run;
        from = marker + 1;
    }
    std::memset(strng + kept, kSpace, static_cast<std::size_t>(n - kept));
    return 0;
}
TAGWEFT_EXPORT_ALIAS(RemoveMarkers, REMOVEMARKERS)
