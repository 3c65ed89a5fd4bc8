// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

extern "C" int16_t TAGWEFT_CALL CInstrExtAsc(int16_t position, const unsigned char *strng)
{
    // The bytes before the position are measured (a position beyond the
    // text is taken as its terminator), and the search goes on from there to
    // the first byte above 127 or the terminator.
    const int i = find_first_or_end(strng, prefix_length(strng, position - 1), kMaxLength, HighBytes{});
    return i < kMaxLength && strng[i] != kTerminator ? static_cast<int16_t>(i + 1) : 0;
}
TAGWEFT_EXPORT_ALIAS(CInstrExtAsc, CINSTREXTASC)
