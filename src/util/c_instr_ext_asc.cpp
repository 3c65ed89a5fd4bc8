#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL CInstrExtAsc(int16_t position, const unsigned char *strng)
{
    const int n = text_length(strng);
    const int i = find_first(strng, clamp(position, 1, n + 1) - 1, n, HighBytes{});
    return i < n ? static_cast<int16_t>(i + 1) : 0;
}
TAGWEFT_EXPORT_ALIAS(CInstrExtAsc, CINSTREXTASC)
