#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL MarkerTotal(const unsigned char *strng, int16_t MarkChar)
{
    // The low 8 bits of MarkChar against every byte before the terminator;
    // a low byte of 0 therefore counts nothing.
    return static_cast<int16_t>(count_byte(strng, 0, text_length(strng), static_cast<byte>(MarkChar)));
}
TAGWEFT_EXPORT_ALIAS(MarkerTotal, MARKERTOTAL)
