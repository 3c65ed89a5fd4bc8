#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kReplacement = '_';
// Every text byte that is not a letter or digit (the terminator excluded).
constexpr ByteSet replaced = ByteSet::where([](byte b) { return !is_letter_or_digit(b); });
} // namespace

extern "C" int16_t TAGWEFT_CALL ReplaceSpaces(unsigned char *strng)
{
    if (strng == nullptr)
        return 0;

    // The whole text, however long, window by window.
    const std::size_t n = whole_length(strng);
    for (std::size_t base = 0; base < n; base += kMaxLength)
        replace_members(strng + base, 0, window_length(n, base), replaced, kReplacement);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(ReplaceSpaces, REPLACESPACES)
