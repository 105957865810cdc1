#pragma once
// Names for the cases of a parameterised test, so that their ctest names stay the same
// from one listing to the next.
#include <gtest/gtest.h>

#include <string>

namespace corvane::test {

// The case's own name: for tables whose rows have a `name`.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

}  // namespace corvane::test
