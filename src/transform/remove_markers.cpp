#include <cstring>

#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL RemoveMarkers(unsigned char *strng)
{
    if (strng == nullptr)
        return 0;

    // The non-marker bytes move forward in their order over the markers
    // removed, and the places freed at the end become spaces. The terminator
    // (or, for a longer text, every byte past the window) stays where it is.
    const int n = text_length(strng);
    const int kept = remove_members(strng, 0, n, remove_markers::markers);
    std::memset(strng + kept, kSpace, static_cast<std::size_t>(n - kept));
    return 0;
}
TAGWEFT_EXPORT_ALIAS(RemoveMarkers, REMOVEMARKERS)
