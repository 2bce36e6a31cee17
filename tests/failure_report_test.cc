#include "failure/failure_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "failure/io_check.h"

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

class FailureReportTest : public testing::Test {
 protected:
  std::string Format(const Exception& failure, std::size_t capacity = 1024) {
    char buffer[1024];
    const std::size_t length =
        FormatFailureReport(failure, reinterpret_cast<const void*>(&Anchor), buffer, capacity);
    EXPECT_EQ(buffer[length], '\0');
    return std::string(buffer, length);
  }

  static void Anchor() {}
};

TEST_F(FailureReportTest, NamesClassModuleRelativeAddressAndMessage) {
  const std::string report = Format(EInOutError("File not found", 2));
  std::smatch match;
  ASSERT_TRUE(
      std::regex_match(report, match,
                       std::regex("Exception EInOutError in module ([^/]+) at ([0-9A-F]{8,})\\.\r\n"
                                  "File not found\\.\r\n")))
      << report;
  EXPECT_EQ(match[1].str(), "cfgrenum_unit_tests");
  const std::uintptr_t absolute = reinterpret_cast<std::uintptr_t>(&Anchor);
  EXPECT_LT(std::stoull(match[2].str(), nullptr, 16), absolute) << "relative to the module";
}

TEST_F(FailureReportTest, EndMarkOnlyWhereMissing) {
  const struct {
    const char* message;
    const char* second_line;
  } cases[] = {
      {"Disk full", "Disk full.\r\n"}, {"Already ends.", "Already ends.\r\n"}, {"", "\r\n"}};
  for (const auto& c : cases) {
    const std::string report = Format(Exception(c.message));
    const std::size_t second = report.find("\r\n") + 2;
    EXPECT_EQ(report.substr(second), c.second_line) << c.message;
    EXPECT_EQ(report.rfind("Exception Exception in module ", 0), 0u);
  }
}

TEST_F(FailureReportTest, CutToCapacity) {
  const std::string report = Format(EOutOfMemory(), 20);
  EXPECT_EQ(report, "Exception EOutOfMem");
}

TEST(RuntimeErrorLineTest, NumberEndsAtColumn17AndAddressAtColumn29) {
  const struct {
    int number;
    std::uintptr_t address;
    const char* line;
  } cases[] = {{203, 0x1234ABCD, "Runtime error 203 at 1234ABCD"},
               {5, 0x10, "Runtime error   5 at 00000010"},
               {203, 0x7F00DEADBEEFu, "Runtime error 203 at DEADBEEF"}};
  for (const auto& c : cases) {
    char line[kRuntimeErrorLineSize];
    FormatRuntimeErrorLine(c.number, c.address, line);
    EXPECT_EQ(std::string(line, sizeof line), std::string(c.line, sizeof line));
  }
}

}  // namespace
}  // namespace cfgrenum
