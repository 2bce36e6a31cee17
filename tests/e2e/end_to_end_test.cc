// The built tool, run in a fresh folder: exit status, every byte it prints and
// every byte it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using Files = std::map<std::string, std::string>;

const std::string kInput = "config_data.c";
const std::string kWorking = "ecd_temp";
const std::string kHeader = "__root const CFG_HDR cfghdr";
const std::string kItem = "__root const CFG_CBOX_ITEM cfgcbox";

const std::string kSource =
    "#include \"cfg_items.h\"\n"
    "const CFG_HDR cfghdr7 = {CFG_LEVEL, \"Gr\xFC\xDF"
    "e\", 1, 0};\n"
    "const CFG_CBOX_ITEM cfgcbox3[2]={\"An\",\"Aus\"};\r\n"
    "\n"
    "int other = 5;";
const std::string kRenumbered = "#include \"cfg_items.h\"\r\n" + kHeader +
                                "0= {CFG_LEVEL, \"Gr\xFC\xDF"
                                "e\", 1, 0};\r\n" +
                                kItem +
                                "1[2]={\"An\",\"Aus\"};\r\n"
                                "\r\n"
                                "int other = 5;\r\n";

class EndToEndTest : public testing::Test {
 protected:
  void ExpectSuccess(const RunResult& result) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, "");
  }

  void ExpectFailure(const RunResult& result, const std::string& failure_class,
                     const std::string& message_line) {
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(MaskAddress(result.standard_error),
              MaskedReport(failure_class, ToolModuleName(), message_line));
  }

  ScratchFolder folder_;
};

struct RewriteCase {
  const char* name;
  std::string input;
  std::string output;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTest : public EndToEndTest, public testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, ReplacesInputWithRenumberedCrLfText) {
  folder_.Write(kInput, GetParam().input);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, GetParam().output}}));
}

const std::string kLongItems = [] {
  std::string list;
  for (int i = 0; i < 400; ++i) list += "\"entry " + std::to_string(i) + "\",";
  return list;
}();

INSTANTIATE_TEST_SUITE_P(
    Inputs, RewriteTest,
    testing::Values(RewriteCase{"Typical", kSource, kRenumbered}, RewriteCase{"Empty", "", ""},
                    RewriteCase{"LineEnds", "a\rb\nc\r\r\nd\n\r", "ab\r\nc\r\nd\r\n\r\n"},
                    RewriteCase{"EndOfTextMark", "cfghdr1=2;\nx\x1Ay\nz",
                                kHeader + "0=2;\r\nx\r\n"},
                    RewriteCase{"NulAndHighBytes", std::string("a\0\x80\xFF\n", 5),
                                std::string("a\0\x80\xFF\r\n", 6)},
                    RewriteCase{"LongItemListKeptWhole",
                                "const CFG_CBOX_ITEM cfgcbox9[400]={" + kLongItems + "};\n",
                                kItem + "0[400]={" + kLongItems + "};\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndTest, ArgumentsChangeNothing) {
  folder_.Write(kInput, kSource);
  RunOptions options;
  options.arguments = {"--help", "other.c", "-"};
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kRenumbered}}));
}

TEST_F(EndToEndTest, StaleWorkingFileIsOverwrittenAndGone) {
  folder_.Write(kInput, kSource);
  folder_.Write(kWorking, std::string(1000, 's'));
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kRenumbered}}));
}

TEST_F(EndToEndTest, ReplacementKeepsPermissionBits) {
  if (!ToolIsNative()) {
    GTEST_SKIP()
        << "Wine keeps a Windows access-control list as mode bits and cannot hold this one "
           "exactly (0600 comes back as 0770); AccessControlListTest checks the Windows form";
  }
  folder_.Write(kInput, kSource);
  chmod((folder_ / kInput).c_str(), 0600);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0600u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kRenumbered}}));
}

TEST_F(EndToEndTest, MissingInputCreatesNothing) {
  ExpectFailure(RunTool(folder_.path()), "EInOutError", "File not found.");
  EXPECT_EQ(folder_.Contents(), Files{});
}

TEST_F(EndToEndTest, MissingInputLeavesExistingWorkingFileAlone) {
  folder_.Write(kWorking, "keep me");
  ExpectFailure(RunTool(folder_.path()), "EInOutError", "File not found.");
  EXPECT_EQ(folder_.Contents(), (Files{{kWorking, "keep me"}}));
}

TEST_F(EndToEndTest, InputThatIsAFolderIsDenied) {
  std::filesystem::create_directory(folder_ / kInput);
  ExpectFailure(RunTool(folder_.path()), "EInOutError", "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, "<folder>"}}));
}

TEST_F(EndToEndTest, WorkingFileTakenByAFolderLeavesInputAlone) {
  folder_.Write(kInput, kSource);
  std::filesystem::create_directory(folder_ / kWorking);
  ExpectFailure(RunTool(folder_.path()), "EInOutError", "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kSource}, {kWorking, "<folder>"}}));
}

TEST_F(EndToEndTest, ReadOnlyInputIsNotReplaced) {
  folder_.Write(kInput, kSource);
  chmod((folder_ / kInput).c_str(), 0444);
  ExpectFailure(RunTool(folder_.path()), "EInOutError", "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kSource}, {kWorking, kRenumbered}}));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0444u);
}

TEST_F(EndToEndTest, ClosedStandardErrorStillEndsWithStatusOne) {
  folder_.Write(kInput, kSource);
  std::filesystem::create_directory(folder_ / kWorking);
  RunOptions options;
  options.close_standard_error = true;
  const RunResult result = RunTool(folder_.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kSource}, {kWorking, "<folder>"}}));
}

TEST_F(EndToEndTest, ExhaustedMemoryIsReportedAndLeavesInputAlone) {
  if (!ToolIsNative()) GTEST_SKIP() << "limits the address space of a native process";
  if (std::getenv("CFGRENUM_NO_MEMORY_LIMIT") != nullptr) {
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
  }
  // One line of 256 MiB of zero bytes, held sparse on disk.
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, "cfghdr=");
  ASSERT_EQ(truncate(input.c_str(), 256L << 20), 0);
  RunOptions options;
  options.address_space_limit = 128L << 20;
  const RunResult result = RunTool(folder_.path(), options);
  ExpectFailure(result, "EOutOfMemory", "Out of memory.");
  EXPECT_EQ(std::filesystem::file_size(input), 256u << 20);
  EXPECT_EQ(folder_.Contents().at(kWorking), "");
}

}  // namespace
}  // namespace cfgrenum::e2e
