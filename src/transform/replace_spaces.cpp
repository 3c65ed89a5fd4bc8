#include "frame/export.hpp"
#include "model/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;

namespace {
constexpr byte kReplacement = '_';
// Every text byte that is not a letter or digit (the terminator excluded).
constexpr ByteSet replaced = ByteSet::where([](byte b) { return !is_letter_or_digit(b); });
} // namespace

extern "C" int16_t TAGWEFT_CALL ReplaceSpaces(unsigned char *strng)
{
    if (strng == nullptr)
        return 0;

    const int n = text_length(strng);
    for (int i = find_first(strng, 0, n, replaced); i < n; i = find_first(strng, i + 1, n, replaced))
        strng[i] = kReplacement;
    return 0;
}
TAGWEFT_EXPORT_ALIAS(ReplaceSpaces, REPLACESPACES)
