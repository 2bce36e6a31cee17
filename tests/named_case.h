// The cases of a test table, each of which carries its name: gtest prints a
// failing case by its name, and names each instance after it.
#ifndef CFGRENUM_TESTS_NAMED_CASE_H_
#define CFGRENUM_TESTS_NAMED_CASE_H_

#include <ostream>
#include <string>
#include <string_view>

namespace cfgrenum {

template <typename Case>
concept NamedCase = requires(const Case& c) {
  std::string_view(c.name);
};

// gtest looks for PrintTo in the case's own namespace: bring it there with
// `using cfgrenum::PrintTo;`.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of named cases.
inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_NAMED_CASE_H_
