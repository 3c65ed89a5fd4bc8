// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "model/markers.hpp"

using namespace tagweft::model;

extern "C" int16_t TAGWEFT_CALL IsWordDelimiter(const unsigned char *strng)
{
    // Only the first byte is looked at; the terminator of an empty string is
    // in no set.
    if (strng == nullptr)
        return 0;
    return word_delimiters.contains(strng[0]) ? 1 : 0;
}
TAGWEFT_EXPORT_ALIAS(IsWordDelimiter, ISWORDDELIMITER)
