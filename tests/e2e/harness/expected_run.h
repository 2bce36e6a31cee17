// What the end-to-end tests expect of a run, and the names and texts they share.
#ifndef CFGRENUM_TESTS_E2E_EXPECTED_RUN_H_
#define CFGRENUM_TESTS_E2E_EXPECTED_RUN_H_

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tool_run.h"
#include "tool_texts.h"

namespace cfgrenum::e2e {

using Files = std::map<std::string, std::string>;

// One declaration and one other line, and what the tool makes of them.
inline const std::string kShortSource = "const CFG_HDR cfghdr7 = {1};\nint x;";
inline const std::string kShortRenumbered = "__root const CFG_HDR cfghdr0= {1};\r\nint x;\r\n";

// A failure report with its eight address digits masked as XXXXXXXX.
inline std::string MaskAddress(const std::string& report) {
  return std::regex_replace(report, std::regex("^(Exception \\w+ in module .* at )[0-9A-F]{8}\\."),
                            "$1XXXXXXXX.");
}

// The report of a failure of `failure_class` in `module`, its address masked
// as MaskAddress masks it.
inline std::string MaskedReport(const std::string& failure_class, const std::string& module,
                                const std::string& message_line) {
  return "Exception " + failure_class + " in module " + module + " at XXXXXXXX.\r\n" +
         message_line + "\r\n\r\n";
}

// Exit status 0, and nothing printed.
inline void ExpectSuccess(const RunResult& result) {
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
}

// Exit status 1, and the report of a `failure_class` failure made by `module`,
// with `message_line` as its second line, its address masked.
inline void ExpectFailure(const RunResult& result, const std::string& failure_class,
                          const std::string& message_line,
                          const std::string& module = ToolModuleName()) {
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(MaskAddress(result.standard_error), MaskedReport(failure_class, module, message_line));
}

inline void ExpectIoFailure(const RunResult& result, const std::string& message_line,
                            const std::string& module = ToolModuleName()) {
  ExpectFailure(result, "EInOutError", message_line, module);
}

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_EXPECTED_RUN_H_
