// SPDX-License-Identifier: MIT
// Names for the cases of parameterised tests: "case" and the case's index
// in its table, which is what a failure report needs to find it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tagweft::test {

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        return "case" + std::to_string(info.index);
    }
};

} // namespace tagweft::test
