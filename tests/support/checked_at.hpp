// SPDX-License-Identifier: MIT
// The byte a reference reads, with a failure for any index outside the text
// and its terminator: a reference that strays is as wrong as a library that
// does.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tagweft::test {

// The byte at index `i` of `s`, or the terminator at index length.
inline unsigned char checked_at(const std::string &s, int i)
{
    if (i < 0 || i > static_cast<int>(s.size())) {
        ADD_FAILURE() << "reference read at " << i << " of a text of " << s.size() << " bytes";
        return 0;
    }
    return i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) : 0;
}

} // namespace tagweft::test
