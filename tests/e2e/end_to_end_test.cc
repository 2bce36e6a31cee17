// The built tool, run in a fresh folder: exit status, every byte it prints and
// every byte it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "expected_run.h"
#include "preloaded_calls.h"
#include "row_name.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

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
  ScratchFolder folder_;
};

struct RewriteCase {
  const char* name;
  std::string input;
  std::string output;
};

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
                    RewriteCase{"EndOfTextMarkAfterLongDeclaration",
                                "int a;\nconst CFG_HDR cfghdr4 = {CFG_LEVEL, \"Long\", 1, 0};"
                                "\x1Apadding after the mark",
                                "int a;\r\n" + kHeader + "0= {CFG_LEVEL, \"Long\", 1, 0};\r\n"},
                    RewriteCase{"NulAndHighBytes", std::string("a\0\x80\xFF\n", 5),
                                std::string("a\0\x80\xFF\r\n", 6)},
                    RewriteCase{"LongItemListKeptWhole",
                                "const CFG_CBOX_ITEM cfgcbox9[400]={" + kLongItems + "};\n",
                                kItem + "0[400]={" + kLongItems + "};\r\n"}),
    RowName());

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

// One system call as strace prints it: "[pid] name(arguments) = result".
struct SystemCall {
  std::string name;
  std::string arguments;
  long result;
};

std::vector<SystemCall> ReadTrace(const std::string& path) {
  static const std::regex kLine(R"(^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+))");
  std::vector<SystemCall> calls;
  std::ifstream trace(path);
  std::smatch match;
  for (std::string line; std::getline(trace, line);) {
    if (std::regex_search(line, match, kLine)) {
      calls.push_back({match[1].str(), match[2].str(), std::stol(match[3].str())});
    }
  }
  return calls;
}

bool Mentions(const SystemCall& call, const std::string& name) {
  return call.arguments.find('"' + name + '"') != std::string::npos;
}

TEST_F(EndToEndTest, WorkingFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
  if (!ToolIsNative()) GTEST_SKIP() << "traces the system calls of a native process";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs strace, allowed to trace a process here";
  }
  folder_.Write(kInput, kSource);
  const ScratchFolder trace_folder;
  const std::string trace = trace_folder / "trace";
  RunOptions options;
  options.program = "strace";
  options.arguments = {"-f",
                       "-o",
                       trace,
                       "-e",
                       "trace=openat,write,fsync,fdatasync,close,rename,renameat,renameat2",
                       ToolPath()};
  // LeakSanitizer cannot run under a tracer.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kRenumbered}}));

  // The last write to ecd_temp's descriptor, then a flush of it, then the
  // rename over config_data.c, then a flush of the folder, which makes the
  // new name last.
  const std::vector<SystemCall> calls = ReadTrace(trace);
  std::string working;  // ecd_temp's descriptor while it is open
  bool flushed = false;
  auto call = calls.begin();
  for (; call != calls.end(); ++call) {
    const std::string descriptor = call->arguments.substr(0, call->arguments.find(','));
    if (call->name == "openat" && Mentions(*call, kWorking) && call->result >= 0) {
      working = std::to_string(call->result);
      flushed = false;
    } else if (working.empty() || descriptor != working) {
      if (call->name.starts_with("rename") && Mentions(*call, kWorking) &&
          Mentions(*call, kInput) && call->result == 0) {
        break;
      }
    } else if (call->name == "write") {
      flushed = false;
    } else if ((call->name == "fsync" || call->name == "fdatasync") && call->result == 0) {
      flushed = true;
    } else if (call->name == "close") {
      working.clear();
    }
  }
  ASSERT_NE(call, calls.end()) << "no rename of ecd_temp over config_data.c in the trace";
  EXPECT_TRUE(flushed) << "ecd_temp was not flushed after its last write and before the rename";
  std::string folder;  // the folder's descriptor while it is open
  bool folder_flushed = false;
  for (; call != calls.end(); ++call) {
    if (call->name == "openat" && Mentions(*call, ".") && call->result >= 0) {
      folder = std::to_string(call->result);
    } else if (!folder.empty() && call->name == "fsync" && call->arguments == folder &&
               call->result == 0) {
      folder_flushed = true;
    }
  }
  EXPECT_TRUE(folder_flushed) << "the folder was not flushed after the rename";
}

// A run that fails: the report, and every entry of the folder afterwards. The
// mode of config_data.c must not change either. A row's set-up lays out the
// folder and gives why its situation cannot be made here, empty when it can.
class FailureTest;
using FolderSetUp = std::string (*)(FailureTest& test);

struct FailureCase {
  const char* name;
  FolderSetUp set_up;
  const char* message_line;
  Files left;
};

class FailureTest : public EndToEndTest, public testing::WithParamInterface<FailureCase> {
 public:
  const ScratchFolder& folder() const { return folder_; }

  // Puts a file system of kTinyDiskSize bytes on the folder, seen by this
  // test's process and its children only.
  [[nodiscard]] std::string MountTinyDisk() {
    if (!ToolIsNative()) {
      return "the mount is private to this test's processes; the wineserver, which opens files "
             "for the tool, runs outside them";
    }
    tiny_disk_.emplace("cfgrenum-tiny-disk", folder_.path(), "tmpfs", 0,
                       "size=" + std::to_string(kTinyDiskSize));
    return tiny_disk_->failure();
  }

  // Has the flush of the folder fail with `error`, after the rename.
  [[nodiscard]] std::string FailFolderFlush(int error) {
    if (!ToolIsNative()) return "preloads a library into a native process";
    options_.environment = PreloadedCalls({{"CFGRENUM_FAIL_FOLDER_SYNC", std::to_string(error)}});
    return "";
  }

  // Has the reading of the input's extended attributes by `function`
  // (flistxattr or fgetxattr) fail with `error`.
  [[nodiscard]] std::string FailInputAttributes(const char* function, int error) {
    if (!ToolIsNative()) return "preloads a library into a native process";
    options_.environment = PreloadedCalls(
        {{"CFGRENUM_FAIL_INPUT_ATTRIBUTES", function + ("=" + std::to_string(error))}});
    return "";
  }

  // Lets the tool write no file beyond `bytes`.
  [[nodiscard]] std::string LimitFileSize(long bytes) {
    if (!ToolIsNative()) return "limits the file size of a native process";
    options_.file_size_limit = bytes;
    return "";
  }

  const RunOptions& options() const { return options_; }

  static const std::size_t kTinyDiskSize;

 private:
  std::optional<PrivateMount> tiny_disk_;
  RunOptions options_;
};

// Two pages, so that the input can take every one of them.
const std::size_t FailureTest::kTinyDiskSize = 2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

TEST_P(FailureTest, ReportsAndLeavesTheFolderAsExpected) {
  if (const std::string refusal = GetParam().set_up(*this); !refusal.empty()) {
    GTEST_SKIP() << refusal;
  }
  if (HasFatalFailure()) return;
  const std::string input = folder_ / kInput;
  const bool had_input = std::filesystem::exists(input);
  const unsigned input_mode = had_input ? ModeOf(input) : 0;
  ExpectFailure(RunTool(folder_.path(), options()), "EInOutError", GetParam().message_line);
  EXPECT_EQ(folder_.Contents(), GetParam().left);
  if (had_input) {
    EXPECT_EQ(ModeOf(input), input_mode);
  }
}

const std::string kFillsTinyDisk = [] {
  std::string text;
  while (text.size() < FailureTest::kTinyDiskSize) text += "int filler;\n";
  text.resize(FailureTest::kTinyDiskSize);
  return text;
}();

// Twenty lines: the output is two whole blocks and a part.
const std::string kTwentyLines = [] {
  std::string text;
  for (int line = 0; line < 20; ++line) text += "int filler;\n";
  return text;
}();
const std::string kTwentyLinesFirstBlock = [] {
  std::string text;
  for (int line = 0; line < 20; ++line) text += "int filler;\r\n";
  return text.substr(0, 128);
}();

INSTANTIATE_TEST_SUITE_P(
    Situations, FailureTest,
    testing::Values(FailureCase{"MissingInputCreatesNothing",
                                [](FailureTest&) { return std::string(); },
                                "File not found.",
                                {}},
                    FailureCase{"MissingInputLeavesExistingWorkingFileAlone",
                                [](FailureTest& test) {
                                  test.folder().Write(kWorking, "keep me");
                                  return std::string();
                                },
                                "File not found.",
                                {{kWorking, "keep me"}}},
                    // Not refused as a link: what it leads to is missing.
                    FailureCase{"InputLinkThatLeadsNowhereIsNotFound",
                                [](FailureTest& test) {
                                  std::filesystem::create_symlink("nowhere",
                                                                  test.folder() / kInput);
                                  return std::string();
                                },
                                "File not found.",
                                {{kInput, "-> nowhere"}}},
                    FailureCase{"InputThatIsAFolderIsDenied",
                                [](FailureTest& test) {
                                  std::filesystem::create_directory(test.folder() / kInput);
                                  return std::string();
                                },
                                "File access denied.",
                                {{kInput, "<folder>"}}},
                    FailureCase{"WorkingFileTakenByAFolderLeavesInputAlone",
                                [](FailureTest& test) {
                                  test.folder().Write(kInput, kSource);
                                  std::filesystem::create_directory(test.folder() / kWorking);
                                  return std::string();
                                },
                                "File access denied.",
                                {{kInput, kSource}, {kWorking, "<folder>"}}},
                    // The first block that the tool hands over finds no room.
                    FailureCase{"FullDiskLeavesInputAlone",
                                [](FailureTest& test) {
                                  const std::string refusal = test.MountTinyDisk();
                                  if (refusal.empty()) test.folder().Write(kInput, kFillsTinyDisk);
                                  return refusal;
                                },
                                "I/O error 112.",
                                {{kInput, kFillsTinyDisk}, {kWorking, ""}}},
                    // The second block would pass the limit: the system refuses it.
                    FailureCase{"FileSizeLimitBelowTheOutput",
                                [](FailureTest& test) {
                                  test.folder().Write(kInput, kTwentyLines);
                                  return test.LimitFileSize(128);
                                },
                                "I/O error 223.",
                                {{kInput, kTwentyLines}, {kWorking, kTwentyLinesFirstBlock}}},
                    FailureCase{"ReadOnlyInputIsNotReplaced",
                                [](FailureTest& test) {
                                  test.folder().Write(kInput, kSource);
                                  chmod((test.folder() / kInput).c_str(), 0444);
                                  return std::string();
                                },
                                "File access denied.",
                                {{kInput, kSource}, {kWorking, kRenumbered}}},
                    // The input's attributes cannot be read: a copy made without its
                    // list would give its group the write that the list's mask shows
                    // as 0660 and its group entry withholds.
                    FailureCase{"InputAttributesUnlistable",
                                [](FailureTest& test) {
                                  test.folder().Write(kInput, kSource);
                                  return test.FailInputAttributes("flistxattr", EIO);
                                },
                                "I/O error 1117.",
                                {{kInput, kSource}, {kWorking, kRenumbered}}},
                    FailureCase{"InputAccessListUnreadable",
                                [](FailureTest& test) {
                                  const std::string input = test.folder() / kInput;
                                  test.folder().Write(kInput, kSource);
                                  chmod(input.c_str(), 0640);
                                  if (!SetAccessControlList(input)) {
                                    return std::string("setfacl is missing or failed");
                                  }
                                  return test.FailInputAttributes("fgetxattr", EIO);
                                },
                                "I/O error 1117.",
                                {{kInput, kSource}, {kWorking, kRenumbered}}},
                    // The new text is in place, but may not outlast a power cut.
                    FailureCase{"FolderFlushFailsAfterTheRename",
                                [](FailureTest& test) {
                                  test.folder().Write(kInput, kSource);
                                  return test.FailFolderFlush(EIO);
                                },
                                "I/O error 1117.",
                                {{kInput, kRenumbered}}}),
    RowName());

// A standard error that no one reads: the report is lost, not the status.
struct UnreadStandardErrorCase {
  const char* name;
  RunOptions options;
};

class UnreadStandardErrorTest : public EndToEndTest,
                                public testing::WithParamInterface<UnreadStandardErrorCase> {};

TEST_P(UnreadStandardErrorTest, FailingRunStillEndsWithStatusOne) {
  folder_.Write(kInput, kSource);
  std::filesystem::create_directory(folder_ / kWorking);
  const RunResult result = RunTool(folder_.path(), GetParam().options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kSource}, {kWorking, "<folder>"}}));
}

INSTANTIATE_TEST_SUITE_P(Streams, UnreadStandardErrorTest,
                         testing::Values(UnreadStandardErrorCase{"Closed",
                                                                 [] {
                                                                   RunOptions options;
                                                                   options.close_standard_error =
                                                                       true;
                                                                   return options;
                                                                 }()},
                                         UnreadStandardErrorCase{
                                             "PipeWhoseReaderHasGone",
                                             [] {
                                               RunOptions options;
                                               options.standard_error_to_gone_reader = true;
                                               return options;
                                             }()}),
                         RowName());

// One line of 256 MiB of zero bytes, held sparse on disk, read with half of
// that as the tool's whole address space: memory runs out while both files
// are open.
class ExhaustedMemoryTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!ToolIsNative()) GTEST_SKIP() << "limits the address space of a native process";
    if (std::getenv("CFGRENUM_NO_MEMORY_LIMIT") != nullptr) {
      GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    }
    folder_.Write(kInput, "cfghdr=");
    ASSERT_EQ(truncate(input_.c_str(), kInputSize), 0);
  }

  RunResult Run(RunOptions options = {}) {
    options.address_space_limit = 128L << 20;
    return RunTool(folder_.path(), options);
  }

  void ExpectInputAloneAndWorkingFileEmpty() {
    EXPECT_EQ(std::filesystem::file_size(input_), std::uintmax_t{kInputSize});
    EXPECT_EQ(folder_.Contents().at(kWorking), "");
  }

  static constexpr long kInputSize = 256L << 20;
  const std::string input_ = folder_ / kInput;
};

TEST_F(ExhaustedMemoryTest, IsReportedAndLeavesInputAlone) {
  ExpectFailure(Run(), "EOutOfMemory", "Out of memory.");
  ExpectInputAloneAndWorkingFileEmpty();
}

// Every address-space limit between the least in which the tool runs whole
// and one in which the system cannot even load it ends the run in a way the
// tool promises: success, the out-of-memory report, or, while the report is
// not yet set up, the run-time error line; never in a crash.
TEST_F(ExhaustedMemoryTest, EveryLimitEndsTheRunAsPromised) {
  const std::string input = "cfghdr=" + std::string(100000, 'x') + "\n";
  const std::string renumbered =
      "__root const CFG_HDR cfghdr0=" + std::string(100000, 'x') + "\r\n";
  const auto run = [&](long kib) {
    std::filesystem::remove(folder_ / kWorking);
    folder_.Write(kInput, input);
    RunOptions options;
    options.address_space_limit = kib << 10;
    return RunTool(folder_.path(), options);
  };
  constexpr long kLeast = 1024;
  long failing = kLeast;
  long passing = 64 * 1024;
  while (passing - failing > 4) {
    const long middle = (failing + passing) / 2;
    (run(middle).exit_status == 0 ? passing : failing) = middle;
  }
  // Down to where the system's loader gives up, through where the tool's
  // start-up and then its line run out of memory.
  bool loader_failed = false;
  for (long kib = passing; kib > kLeast && !loader_failed; kib -= 8) {
    SCOPED_TRACE("address space " + std::to_string(kib) + " KiB");
    const RunResult result = run(kib);
    const Files left = folder_.Contents();
    switch (result.exit_status) {
      case 0:
        ExpectSuccess(result);
        EXPECT_TRUE(left == (Files{{kInput, renumbered}}));
        break;
      case 1:
        ExpectFailure(result, "EOutOfMemory", "Out of memory.");
        EXPECT_TRUE(left.at(kInput) == input);
        break;
      case 203:
        EXPECT_TRUE(std::regex_match(result.standard_output,
                                     std::regex("Runtime error 203 at [0-9A-F]{8}\\0\r\n")))
            << result.standard_output;
        EXPECT_EQ(result.standard_error, "");
        EXPECT_TRUE(left == (Files{{kInput, input}}));
        break;
      case 127:  // the system's loader gave up before the tool began
        loader_failed = true;
        EXPECT_EQ(result.standard_output, "");
        EXPECT_TRUE(left == (Files{{kInput, input}}));
        break;
      default:
        ADD_FAILURE() << "exit status " << result.exit_status << ", " << result.standard_error;
    }
    if (HasFailure()) break;
  }
}

// Standard error closed, and other standard streams with it, so that the
// tool's files take the lowest descriptors and one of them may get 2: a report
// written there would land in that file. With 0 and 2 closed, ecd_temp gets 2
// when the tool opens only the input before it; with all three closed, when it
// opens one more file first.
struct ClosedStreamsCase {
  const char* name;
  bool input;
  bool output;
};

class ClosedStandardErrorTest : public ExhaustedMemoryTest,
                                public testing::WithParamInterface<ClosedStreamsCase> {};

TEST_P(ClosedStandardErrorTest, ReportGoesNowhere) {
  RunOptions options;
  options.close_standard_input = GetParam().input;
  options.close_standard_output = GetParam().output;
  options.close_standard_error = true;
  const RunResult result = Run(options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  ExpectInputAloneAndWorkingFileEmpty();
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardErrorTest,
                         testing::Values(ClosedStreamsCase{"InputAndError", true, false},
                                         ClosedStreamsCase{"AllThree", true, true}),
                         RowName());

}  // namespace
}  // namespace cfgrenum::e2e
