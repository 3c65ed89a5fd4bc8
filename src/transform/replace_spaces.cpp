// SPDX-License-Identifier: MIT
#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {
constexpr byte kReplacement = '_';
// The bytes that stay: letters and digits, and the replacement itself, which
// rewriting would not change.
constexpr ByteSet kept_bytes = letter_or_digit | ByteSet::of(kReplacement);
static_assert(fits_replacement(kept_bytes, kReplacement));
// Letters, digits and '_' keep a prefix or a suffix of one order of the low
// nibbles in every row: the vector forms test them by one sum a byte.
constexpr KeptSums kept_by_sums = kept_sums(kept_bytes);
static_assert(kept_by_sums.fits);
constexpr Table kept = table(kept_bytes, kept_by_sums);
} // namespace

extern "C" int16_t TAGWEFT_CALL ReplaceSpaces(unsigned char *strng)
{
    // An empty text returns before anything is set up.
    if (strng == nullptr || strng[0] == 0)
        return 0;

    // The whole text, however long, window by window, each measured as it
    // is rewritten: a window shorter than the most holds the terminator.
    for (unsigned char *window = strng;; window += kMaxLength)
        if (replace_members_to_end(window, kMaxLength, kept, kReplacement) < kMaxLength)
            return 0;
}
TAGWEFT_EXPORT_ALIAS(ReplaceSpaces, REPLACESPACES)
