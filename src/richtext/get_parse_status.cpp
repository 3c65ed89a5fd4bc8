// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kBackslash = '\\';
// The bytes that end the look-ahead; every other byte is plain. Their low
// nibbles differ, so that a register is tested with one look-up.
constexpr ByteSet significant_bytes{"\\{}"};
constexpr Keyed significant = keyed(significant_bytes);
} // namespace

extern "C" int16_t TAGWEFT_CALL GetParseStatus(const unsigned char *strng, int16_t start, int16_t *offset)
{
    // The bytes before `start` are measured (a start beyond the text is
    // taken as its terminator), and the search goes on from there to the
    // first significant byte or the terminator.
    const int from = prefix_length(strng, start - 1);
    const int found = find_first_or_end(strng, from, kMaxLength, significant);
    const int plain = found - from;

    // The caller's counter grows by the plain bytes passed, as a 16-bit sum
    // (the conversion wraps modulo 65536).
    *offset = static_cast<int16_t>(*offset + plain);

    if (found == kMaxLength || strng[found] == kTerminator)
        return -1;
    if (plain > 0)
        return 3;
    return strng[found] == kBackslash ? 1 : 2;
}
TAGWEFT_EXPORT_ALIAS(GetParseStatus, GETPARSESTATUS)
