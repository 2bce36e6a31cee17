// Names the rows of a table test in test names and the test log: a row by its
// `name` field; a row combined with plain values (testing::Combine) by its
// name and the values, joined with "_". Where GoogleTest shows a row (the
// test list, a failure), PrintTo shows its name too, once the test file's
// unnamed namespace, where its rows are, says `using cfgrenum::PrintTo;`:
//
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::ValuesIn(Cases()), RowName());
#ifndef CFGRENUM_TESTS_KIT_ROW_NAME_H_
#define CFGRENUM_TESTS_KIT_ROW_NAME_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace cfgrenum {

template <typename Row>
requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

struct RowName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return Of(info.param);
  }

 private:
  template <typename Part>
  static std::string Of(const Part& part) {
    if constexpr (requires { part.name; }) {
      return std::string(part.name);
    } else {
      return std::to_string(part);
    }
  }

  template <typename First, typename... Rest>
  static std::string Of(const std::tuple<First, Rest...>& parts) {
    return std::apply([](const First& first,
                         const Rest&... rest) { return (Of(first) + ... + ("_" + Of(rest))); },
                      parts);
  }
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_KIT_ROW_NAME_H_
