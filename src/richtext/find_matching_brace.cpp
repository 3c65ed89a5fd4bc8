#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kOpenBrace = '{';
constexpr byte kCloseBrace = '}';
// Every brace counts; a backslash before one does not shield it.
constexpr ByteSet braces{"{}"};
} // namespace

extern "C" int16_t TAGWEFT_CALL FindMatchingBrace(const unsigned char *strng, int16_t start)
{
    const int n = text_length(strng);
    int brace_stack = 0; // groups opened since `start` and still open; at most n
    for (int p = find_first(strng, clamp(start, 1, n + 1) - 1, n, braces); p < n;
         p = find_first(strng, p + 1, n, braces)) {
        if (strng[p] == kCloseBrace) {
            if (brace_stack == 0)
                return static_cast<int16_t>(p + 1);
            --brace_stack;
        } else if (strng[p] == kOpenBrace) {
            ++brace_stack;
        }
    }
    // The text ended: inside a group opened since `start`, or with all closed.
    return brace_stack > 0 ? -1 : -2;
}
TAGWEFT_EXPORT_ALIAS(FindMatchingBrace, FINDMATCHINGBRACE)
