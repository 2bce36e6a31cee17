// Makes every file operation of the rewrite pass fail in turn, on real files,
// and checks what each failure reports and leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "failure/failure_report.h"
#include "failure/io_check.h"
#include "fault_env.h"
#include "rewriter/rewrite_pass.h"
#include "scratch_folder.h"
#include "tool_texts.h"
#include "working_file_wrapper.h"

namespace cfgrenum {
namespace {

using Files = std::map<std::string, std::string>;

constexpr std::size_t kBlock = 128;

// An input of many blocks, and the output the pass must make of it, written
// out by hand rather than by the code under test.
struct Sample {
  std::string input;
  std::string output;
  // For each line ended by LF: the input offset just past the LF and the
  // output offset just past the line's CR LF.
  std::vector<std::pair<std::size_t, std::size_t>> line_ends;

  void Add(const std::string& read, const std::string& written, const char* line_end) {
    input += read + line_end;
    output += written + "\r\n";
    line_ends.emplace_back(input.size(), output.size());
  }
};

Sample MakeSample() {
  Sample sample;
  int number = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    const std::string list = "[2] = {\"caf\xE9\", \"" + std::string(9 * i, 'v') + "\"};";
    sample.Add("const CFG_HDR cfghdr" + n + " = {" + n + "};",
               kHeader + std::to_string(number++) + "= {" + n + "};", "\r\n");
    sample.Add("  const CFG_CBOX_ITEM cfgcbox" + n + list, kItem + std::to_string(number++) + list,
               "\n");
    sample.Add("int plain_" + n + " = " + n + ";", "int plain_" + n + " = " + n + ";",
               i % 2 == 0 ? "\n" : "\r\n");
  }
  sample.input += "cfghdr=last";  // a last line without line end
  sample.output += kHeader + std::to_string(number) + "=last\r\n";
  return sample;
}

std::size_t Blocks(std::size_t bytes) { return (bytes + kBlock - 1) / kBlock; }

// What the working file must hold after `fault`, by the failure table;
// `existing` is what it held before the run.
std::optional<std::string> ExpectedWorkingFile(const Sample& sample, const Fault& fault,
                                               const std::optional<std::string>& existing) {
  switch (fault.op) {
    case FileOp::kOpenForReading:
    case FileOp::kGetVersion:
    case FileOp::kCreateForWriting:
      return existing;
    case FileOp::kTypeCheck:
      return "";
    case FileOp::kRead: {
      // Lines whose LF came in before the failed read were written; of their
      // output only whole blocks reached the file.
      std::size_t written = 0;
      for (const auto& [input_end, output_end] : sample.line_ends) {
        if (input_end <= kBlock * (fault.call - 1)) written = output_end;
      }
      return sample.output.substr(0, written / kBlock * kBlock);
    }
    case FileOp::kWrite:
      return sample.output.substr(0, kBlock * (fault.call - 1));
    case FileOp::kGiveRights:
    case FileOp::kSync:
    case FileOp::kClose:
    case FileOp::kReplace:
      return sample.output;
  }
  return std::nullopt;
}

// The working file is closed last, once it has taken the input's name: a
// failure there comes after the swap.
bool FailsAfterTheSwap(const Fault& fault) { return fault.op == FileOp::kClose && fault.call == 2; }

std::string MessageLine(ErrorCode code) {
  switch (code) {
    case 2:
      return "File not found.";
    case 5:
      return "File access denied.";
    default:
      return "I/O error " + std::to_string(code) + ".";
  }
}

std::vector<ErrorCode> CodesFor(FileOp op) {
  if (op == FileOp::kTypeCheck) return {kErrorUnknownFileType};
  return {2, 5, 32, 112, 1117};
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

// Runs the pass with `fault` injected and checks the one failure it raises,
// the report it makes and every file it leaves.
void ExpectFailsCleanly(const Sample& sample, const Fault& fault,
                        const std::optional<std::string>& existing = std::nullopt) {
  SCOPED_TRACE(std::string(FileOpName(fault.op)) + " call " + std::to_string(fault.call) +
               " fails with " + std::to_string(fault.code));
  ScratchFolder folder;
  folder.Write(kInput, sample.input);
  if (existing) folder.Write(kWorking, *existing);
  const ino_t input_inode = InodeOf(folder / kInput);

  std::optional<EInOutError> raised;
  {
    FaultEnv env(folder.path(), fault);
    try {
      RewritePass(env);
    } catch (const EInOutError& failure) {
      raised = failure;
    }
    EXPECT_TRUE(env.Fired());
    EXPECT_EQ(env.CallsAfterFault(), 0) << "the pass went on after the failure";
    EXPECT_NO_THROW(IoCheck()) << "a second failure was left pending";
  }
  ASSERT_TRUE(raised) << "no failure raised";
  EXPECT_EQ(raised->ErrorCode(), fault.code);
  char report[1024];
  const std::string text(report, FormatFailureReport(*raised, raised->Address(), report, 1024));
  const std::size_t second_line = text.find("\r\n") + 2;
  EXPECT_TRUE(std::regex_match(
      text.substr(0, second_line),
      std::regex("Exception EInOutError in module cfgrenum_unit_tests at [0-9A-F]{8}\\.\r\n")))
      << text;
  EXPECT_EQ(text.substr(second_line), MessageLine(fault.code) + "\r\n");

  if (FailsAfterTheSwap(fault)) {
    EXPECT_EQ(folder.Contents(), (Files{{kInput, sample.output}}));
    return;
  }
  EXPECT_EQ(InodeOf(folder / kInput), input_inode) << "config_data.c was replaced";
  Files files{{kInput, sample.input}};
  if (const auto working = ExpectedWorkingFile(sample, fault, existing)) files[kWorking] = *working;
  EXPECT_EQ(folder.Contents(), files);
}

// Runs the pass once without a fault, counting the calls there are to fail.
class FaultInjectionTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write(kInput, sample_.input);
    RewritePass(clean_run_);
  }

  const Sample sample_ = MakeSample();
  ScratchFolder folder_;
  FaultEnv clean_run_{folder_.path()};
};

TEST_F(FaultInjectionTest, CleanRunMakesEveryCallOnce) {
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, sample_.output}}));
  ASSERT_GE(sample_.input.size(), 10 * kBlock) << "too short to cross many blocks";
  EXPECT_EQ(clean_run_.Calls(FileOp::kRead), static_cast<int>(Blocks(sample_.input.size()) + 1));
  EXPECT_EQ(clean_run_.Calls(FileOp::kWrite), static_cast<int>(Blocks(sample_.output.size())));
  for (FileOp op : {FileOp::kOpenForReading, FileOp::kGetVersion, FileOp::kCreateForWriting,
                    FileOp::kTypeCheck, FileOp::kGiveRights, FileOp::kSync, FileOp::kReplace}) {
    EXPECT_EQ(clean_run_.Calls(op), 1) << FileOpName(op);
  }
  EXPECT_EQ(clean_run_.Calls(FileOp::kClose), 2);
}

TEST_F(FaultInjectionTest, EveryCallOfEveryOperationFailsCleanly) {
  int points = 0;
  int runs = 0;
  for (std::size_t i = 0; i < kFileOpCount; ++i) {
    const FileOp op = static_cast<FileOp>(i);
    for (int call = 1; call <= clean_run_.Calls(op); ++call) {
      ++points;
      for (ErrorCode code : CodesFor(op)) {
        ExpectFailsCleanly(sample_, Fault{op, call, code});
        ++runs;
      }
    }
  }
  RecordProperty("fault_points", points);
  RecordProperty("fault_runs", runs);
  std::cout << "fault injection: " << points << " fault points, " << runs << " runs with codes, "
            << (HasFailure() ? "SOME FAILED"
                             : "config_data.c intact after every one before the swap, new after")
            << "\n";
}

TEST_F(FaultInjectionTest, FailedOpenLeavesAnExistingWorkingFileAsTheTableSays) {
  const std::string stale = "stale bytes from an earlier run\r\n";
  for (const Fault& fault :
       {Fault{FileOp::kOpenForReading, 1, 2}, Fault{FileOp::kCreateForWriting, 1, 5},
        Fault{FileOp::kTypeCheck, 1, kErrorUnknownFileType}}) {
    ExpectFailsCleanly(sample_, fault, stale);
  }
}

// Memory that runs out once the working file has the input's rights: the
// failure ends the process without unwinding, and no destructor runs, yet the
// file is still given up.
class MemoryRunsOutAtTheFlush final : public EnvWrapper {
 public:
  MemoryRunsOutAtTheFlush() : EnvWrapper(Env::Default()) {}

  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    std::unique_ptr<WorkingFile> made;
    const ErrorCode error = target().CreateForWriting(path, input, &made);
    if (error == kNoError) *file = std::make_unique<Exhausting>(std::move(made));
    return error;
  }

 private:
  class Exhausting final : public WorkingFileWrapper {
   public:
    using WorkingFileWrapper::WorkingFileWrapper;
    ErrorCode Sync() override {
      std::vector<char> more_than_there_is;
      more_than_there_is.reserve(more_than_there_is.max_size() / 2);
      return target().Sync();
    }
  };
};

void PassThatRunsOutOfMemory() {
  static MemoryRunsOutAtTheFlush env;
  RewritePass(env);
}

TEST(OutOfMemoryTest, GivesTheWorkingFileUpWithoutUnwinding) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer ends a process that asks for too much memory by itself";
#endif
#endif
  ScratchFolder folder;
  folder.Write(kInput, "const CFG_HDR cfghdr7 = {1};\n");
  ASSERT_EQ(chmod((folder / kInput).c_str(), 0644), 0);
  EXPECT_EXIT(
      {
        if (chdir(folder.path().c_str()) != 0) std::_Exit(2);
        PrepareFailureReporting();
        RunReportingFailures(PassThatRunsOutOfMemory);
      },
      testing::ExitedWithCode(1), "EOutOfMemory");
  struct stat working {};
  ASSERT_EQ(stat((folder / kWorking).c_str(), &working), 0);
  EXPECT_EQ(working.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace cfgrenum
