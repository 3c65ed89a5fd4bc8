// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
// Every brace counts; a backslash before one does not shield it.
constexpr BracePair braces{'{', '}'};
static_assert(fits_braces(braces));
} // namespace

extern "C" int16_t TAGWEFT_CALL FindMatchingBrace(const unsigned char *strng, int16_t start)
{
    // Only the bytes before `start` are measured first; the scan from there
    // measures the rest as it goes. A start past the text's end scans nothing.
    const int from = clamp(start, 1, kMaxLength + 1) - 1;
    if (prefix_length(strng, from) < from)
        return -2;
    // The groups opened since `start` and still open (at most kMaxLength).
    int depth = 0;
    const int p = find_depth_below_or_end(strng, from, kMaxLength, braces, depth);
    if (p < kMaxLength && strng[p] != 0)
        return static_cast<int16_t>(p + 1);
    // The text ended: inside a group opened since `start`, or with all closed.
    return depth > 0 ? -1 : -2;
}
TAGWEFT_EXPORT_ALIAS(FindMatchingBrace, FINDMATCHINGBRACE)
