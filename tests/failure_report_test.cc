/*
 * Tests FormatFailureReport and FormatRuntimeErrorLine against the expected text: a first line
 * naming the exception class, the module and a module-relative address, then the message, each
 * ended by CR LF. The fixture formats into a fixed buffer, checks the terminator and passes a
 * static function's address as the failure address.
 */
#include "failure/failure_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace cfgrenum {
namespace {

class FailureReportTest : public testing::Test {
 protected:
  // Capacity counts the terminating NUL: with 20 the report keeps 19 characters, as CutToCapacity
  // shows. It must not exceed the 1024-byte buffer.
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
  // The printed address must be below the function's absolute address, because the module's load
  // base is subtracted from it.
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
    // The second line starts just past the first CR LF. A period is added only when the message
    // lacks one, and an empty message gets none.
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
    // The whole buffer is compared byte for byte, not as a C string. The last case shows that only
    // the low 32 bits of the address are printed.
    EXPECT_EQ(std::string(line, sizeof line), std::string(c.line, sizeof line));
  }
}

}  // namespace
}  // namespace cfgrenum
