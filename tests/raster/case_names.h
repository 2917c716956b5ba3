// Names parameterised cases after the `name` field of their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace graph::testing {

struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& test) const {
        return test.param.name;
    }
};

}  // namespace graph::testing
