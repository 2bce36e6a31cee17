#include "failure/io_check.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "failure_report_table.h"

namespace cfgrenum {
namespace {

struct IoMessageCase {
  ErrorCode code;
  const char* message;
};

void PrintTo(const IoMessageCase& c, std::ostream* os) { *os << c.code << " " << c.message; }

class MakeIoFailureTest : public testing::TestWithParam<IoMessageCase> {};

TEST_P(MakeIoFailureTest, TakesPendingCodeAndNamesIt) {
  SetPendingError(GetParam().code);
  const EInOutError failure = MakeIoFailure();
  EXPECT_STREQ(failure.ClassName(), "EInOutError");
  EXPECT_STREQ(failure.Message(), GetParam().message);
  EXPECT_EQ(failure.ErrorCode(), GetParam().code);
  EXPECT_NO_THROW(IoCheck()) << "the code stays pending";
}

// The codes with a name of their own that the README's table does not show,
// and a code that no system gives.
INSTANTIATE_TEST_SUITE_P(
    Table, MakeIoFailureTest,
    testing::Values(IoMessageCase{100, "Read beyond end of file"}, IoMessageCase{101, "Disk full"},
                    IoMessageCase{106, "Invalid numeric input"}, IoMessageCase{-7, "I/O error -7"}),
    [](const auto& info) {
      const int code = info.param.code;
      return std::string(code < 0 ? "CodeMinus" : "Code") + std::to_string(code < 0 ? -code : code);
    });

// A second line that the README's table shows with its code: that code is
// reported so, whether a system error gives it or not.
TEST(MakeIoFailureReadmeTest, EachNumberedSecondLineIsTheMessageOfItsCode) {
  static const std::regex kNumbered(R"(I/O error (-?[0-9]+)\.)");
  int numbered = 0;
  for (const FailureReportRow& row : ReadFailureReportTable(CFGRENUM_README_PATH)) {
    std::smatch code;
    if (!std::regex_match(row.second_line, code, kNumbered)) continue;
    ++numbered;
    SetPendingError(std::stoi(code[1].str()));
    const EInOutError failure = MakeIoFailure();
    EXPECT_EQ(std::string(failure.Message()) + ".", row.second_line);
    EXPECT_EQ(failure.ErrorCode(), std::stoi(code[1].str()));
  }
  EXPECT_GT(numbered, 0) << "no numbered second line in " << CFGRENUM_README_PATH;
}

TEST(IoCheckTest, RaisesTheLatestPendingCodeOnceWithItsAddress) {
  EXPECT_NO_THROW(IoCheck());
  SetPendingError(5);
  SetPendingError(2);
  SetPendingError(kNoError);  // a later success leaves it pending
  try {
    IoCheck();
    FAIL() << "no failure raised";
  } catch (const EInOutError& failure) {
    EXPECT_EQ(failure.ErrorCode(), 2);
    EXPECT_NE(failure.Address(), nullptr);
  }
  EXPECT_NO_THROW(IoCheck());
}

}  // namespace
}  // namespace cfgrenum
