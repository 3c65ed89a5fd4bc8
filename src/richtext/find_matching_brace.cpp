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
    const int n = text_length(strng);
    // The groups opened since `start` and still open (at most n), followed a
    // register at a time to the first close brace met with none open.
    int depth = 0;
    const int p = find_depth_below(strng, clamp(start, 1, n + 1) - 1, n, braces, depth);
    if (p < n)
        return static_cast<int16_t>(p + 1);
    // The text ended: inside a group opened since `start`, or with all closed.
    return depth > 0 ? -1 : -2;
}
TAGWEFT_EXPORT_ALIAS(FindMatchingBrace, FINDMATCHINGBRACE)
