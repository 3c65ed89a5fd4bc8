// SPDX-License-Identifier: MIT
// Running a check over generated texts, each with the positions worth
// trying on it, and stopping at the first fatal failure with the text named.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/generated.hpp"
#include "support/text.hpp"

namespace tagweft::test {

// check(text, positions) for each short text with every position around it;
// a failure shows the text.
template <class Check>
void sweep_short_texts(const std::vector<std::string> &texts, Check check)
{
    for (const std::string &s : texts) {
        SCOPED_TRACE(::testing::PrintToString(Text::raw(s)));
        check(s, positions_around(s));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// check(text, positions) for each long text with the positions around its
// ends and `drawn` more; a failure names the text by its index and length.
template <class Check>
void sweep_long_texts(const std::vector<std::string> &texts, int drawn, Check check)
{
    for (std::size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE("long text " + std::to_string(k) + " of " + std::to_string(texts[k].size()) + " bytes");
        check(texts[k], sampled_positions(texts[k], drawn, static_cast<unsigned>(k)));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace tagweft::test
