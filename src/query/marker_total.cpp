// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL MarkerTotal(const unsigned char *strng, int16_t MarkChar)
{
    // The low 8 bits of MarkChar against every byte before the terminator,
    // counted as the text is measured; a low byte of 0 therefore counts
    // nothing.
    int length = 0;
    return static_cast<int16_t>(count_byte_to_end(strng, kMaxLength, static_cast<byte>(MarkChar), length));
}
TAGWEFT_EXPORT_ALIAS(MarkerTotal, MARKERTOTAL)
