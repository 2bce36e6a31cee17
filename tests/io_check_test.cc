#include "failure/io_check.h"

#include <gtest/gtest.h>

#include <string>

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

INSTANTIATE_TEST_SUITE_P(
    Table, MakeIoFailureTest,
    testing::Values(IoMessageCase{2, "File not found"}, IoMessageCase{3, "Invalid filename"},
                    IoMessageCase{4, "Too many open files"}, IoMessageCase{5, "File access denied"},
                    IoMessageCase{100, "Read beyond end of file"}, IoMessageCase{101, "Disk full"},
                    IoMessageCase{106, "Invalid numeric input"}, IoMessageCase{32, "I/O error 32"},
                    IoMessageCase{112, "I/O error 112"}, IoMessageCase{-7, "I/O error -7"}),
    [](const auto& info) {
      const int code = info.param.code;
      return std::string(code < 0 ? "CodeMinus" : "Code") + std::to_string(code < 0 ? -code : code);
    });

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
