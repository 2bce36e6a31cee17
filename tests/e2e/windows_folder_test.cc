// What the Windows build makes of a folder where other programs act: another
// run holding the working file, and another program acting in the moment
// before the rename. Built into the suite when it tests the Windows build;
// the folder states that both builds meet (links, pipes, sockets, devices)
// are in folder_safety_test.cc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "expected_run.h"
#include "row_name.h"
#include "tool_run.h"
#include "waiting_program.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

const std::string kOther = "another program's text, kept byte for byte\n";

class FolderTest : public testing::Test {
 protected:
  ScratchFolder folder_;
};

// Another run that holds the working file, from its open until its rename,
// keeps this run out before it has cut anything.
TEST_F(FolderTest, WorkingFileHeldByAnotherRunIsNotCut) {
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, kOther);
  WaitingProgram other_run(folder_.path(), ProgramBesideTheTool("hold_file.exe"),
                           {"working", kWorking}, "held\r\n");
  ASSERT_TRUE(other_run.waiting());
  ExpectIoFailure(RunTool(folder_.path()), "I/O error 32.", "cfgrenum.exe");
  EXPECT_EQ(other_run.Finish().exit_status, 0);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kOther}}));
}

// Windows matches names in any case: a stale working file named in another
// case is this run's working file, taken and replaced like any other.
TEST_F(FolderTest, StaleWorkingFileNamedInAnotherCaseIsTaken) {
  folder_.Write(kInput, kShortSource);
  folder_.Write("ECD_TEMP", kOther);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// A program that holds a stale working file open, sharing everything, must
// never see the new text through it: the stale file is deleted, and while the
// holder keeps it its name cannot be made anew, so the run is turned away
// before any text is written; the file goes once the holder lets go.
TEST_F(FolderTest, StaleWorkingFileHeldOpenNeverReceivesTheText) {
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, kOther);
  WaitingProgram holder(folder_.path(), ProgramBesideTheTool("hold_file.exe"),
                        {"sharing-reader", kWorking}, "held\r\n");
  ASSERT_TRUE(holder.waiting());
  ExpectIoFailure(RunTool(folder_.path()), "I/O error 32.", "cfgrenum.exe");
  EXPECT_EQ(holder.Finish().exit_status, 0);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}}));
}

// The tool's pass, stopped after the input's close and before the rename, or
// at the moment that paused_run.exe's argument names.
class PausedRun {
 public:
  explicit PausedRun(const std::string& folder, const std::vector<std::string>& arguments = {})
      : run_(folder, ProgramBesideTheTool("paused_run.exe"), arguments, "paused\r\n") {}

  bool paused() const { return run_.waiting(); }
  RunResult Finish() { return run_.Finish(); }

 private:
  WaitingProgram run_;
};

TEST_F(FolderTest, SecondRunBeforeTheRenameIsTurnedAway) {
  folder_.Write(kInput, kShortSource);
  PausedRun first(folder_.path());
  ASSERT_TRUE(first.paused());
  ExpectIoFailure(RunTool(folder_.path()), "I/O error 32.", "cfgrenum.exe");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
  const RunResult result = first.Finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// Whether others may read the file at `path`. Wine gives the group whatever
// an access-control list gives the owner (a 0600 file comes back as 0770, as
// CONTRIBUTING.md says), so the others' bits tell.
bool OthersMayRead(const std::string& path) { return (ModeOf(path) & 04) != 0; }

struct WorkingFileRightsCase {
  const char* name;
  std::vector<std::string> moment;  // paused_run.exe's arguments
  mode_t input_mode;
  bool others_may_read;  // ecd_temp at that moment
};

class WorkingFileRightsTest : public FolderTest,
                              public testing::WithParamInterface<WorkingFileRightsCase> {};

// The working file is the runner's alone while its text is written, whatever
// the input lets others do; it gets the input's rights only once the text is
// complete.
TEST_P(WorkingFileRightsTest, OthersReadItOnlyOnceTheTextIsComplete) {
  const WorkingFileRightsCase& c = GetParam();
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chmod((folder_ / kInput).c_str(), c.input_mode), 0);
  PausedRun run(folder_.path(), c.moment);
  ASSERT_TRUE(run.paused());
  EXPECT_EQ(OthersMayRead(folder_ / kWorking), c.others_may_read)
      << "ecd_temp has mode 0" << std::oct << ModeOf(folder_ / kWorking);
  ExpectSuccess(run.Finish());
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(OthersMayRead(folder_ / kInput), (c.input_mode & 04) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WorkingFileRightsTest,
    testing::Values(WorkingFileRightsCase{"BeforeTheFirstWrite", {"first-write"}, 0644, false},
                    WorkingFileRightsCase{"BeforeTheRightsAreGiven", {"give-rights"}, 0644, false},
                    WorkingFileRightsCase{"PrivateInputBeforeTheRename", {}, 0600, false},
                    WorkingFileRightsCase{"ReadableInputBeforeTheRename", {}, 0644, true}),
    RowName());

// Another program opens the working file while the tool waits to rename it:
// others may read it, but one that would write is refused, so nothing but
// this run's text is swapped in.
struct OtherOpenerCase {
  const char* name;
  const char* mode;  // hold_file.exe's way of opening the file
  bool gets_in;
  int exit_status;
};

class OtherOpenerTest : public FolderTest, public testing::WithParamInterface<OtherOpenerCase> {};

TEST_P(OtherOpenerTest, OpensTheWorkingFileOnlyToRead) {
  folder_.Write(kInput, kShortSource);
  PausedRun run(folder_.path());
  ASSERT_TRUE(run.paused());
  WaitingProgram other(folder_.path(), ProgramBesideTheTool("hold_file.exe"),
                       {GetParam().mode, kWorking}, "held\r\n");
  EXPECT_EQ(other.waiting(), GetParam().gets_in) << GetParam().mode << " on " << kWorking;
  EXPECT_EQ(other.Finish().exit_status, GetParam().exit_status);
  ExpectSuccess(run.Finish());
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Openers, OtherOpenerTest,
                         testing::Values(OtherOpenerCase{"ReaderThatSharesEverything",
                                                         "sharing-reader", true, 0},
                                         OtherOpenerCase{"Writer", "injecting-writer", false, 2}),
                         RowName());

// While the tool reads the input, another program cannot rename it away.
TEST_F(FolderTest, InputCannotBeRenamedWhileRead) {
  folder_.Write(kInput, kShortSource);
  PausedRun run(folder_.path(), {"first-write"});
  ASSERT_TRUE(run.paused());
  RunOptions move;
  move.program = "cmd";
  move.arguments = {"/c", "move", kInput, "moved.c"};
  EXPECT_NE(RunTool(folder_.path(), move).exit_status, 0);
  ExpectSuccess(run.Finish());
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// The current folder as a program that Wine starts in `folder` sees it.
std::string WindowsFolderOf(const std::string& folder) {
  RunOptions cd;
  cd.program = "cmd";
  cd.arguments = {"/c", "cd"};
  const std::string shown = RunTool(folder, cd).standard_output;
  return shown.size() >= 2 ? shown.substr(0, shown.size() - 2) : "";  // without its CR LF
}

// A drive of Wine's prefix that leads to a folder, for as long as it lives.
class MappedDrive {
 public:
  // Maps `letter` to `folder`, unless Wine's prefix already has that drive.
  MappedDrive(char letter, const std::string& folder) {
    RunOptions echo;
    echo.program = "cmd";
    echo.arguments = {"/c", "echo", "%WINEPREFIX%"};
    std::string prefix = RunTool(folder, echo).standard_output;
    if (prefix.size() < 2 || prefix[0] != '/') {
      failure_ = "the runner names no Wine prefix";
      return;
    }
    prefix.resize(prefix.size() - 2);
    link_ = prefix + "/dosdevices/" + letter + ":";
    if (symlink(folder.c_str(), link_.c_str()) != 0) {
      failure_ = "cannot make " + link_ + ": " + std::strerror(errno);
      link_.clear();
    }
  }
  ~MappedDrive() {
    if (!link_.empty()) unlink(link_.c_str());
  }
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;

  // Empty once mapped; otherwise why it is not.
  const std::string& failure() const { return failure_; }

 private:
  std::string link_;
  std::string failure_;
};

// At a drive's root the folder's final path already ends with its separator.
TEST_F(FolderTest, RunsAtTheRootOfADrive) {
  folder_.Write(kInput, kShortSource);
  const MappedDrive drive('r', folder_.path());
  if (!drive.failure().empty()) GTEST_SKIP() << drive.failure();
  const std::string shown = WindowsFolderOf(folder_.path());
  if (shown != "R:\\") GTEST_SKIP() << "Wine shows the mapped folder as " << shown;
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

struct InputChangeCase {
  const char* name;
  std::vector<std::string> moment;  // paused_run.exe's arguments
  void (*change)(const ScratchFolder& folder);
  Files left;
};

// As an editor that saves in place: the same length, one byte different.
void EditInPlace(const ScratchFolder& folder) {
  std::fstream file(folder / kInput, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(kShortSource.size() - 2));
  file.put('y');
}

// As an editor that saves by renaming its new file over the old one.
void SaveByRename(const ScratchFolder& folder) {
  folder.Write("config_data.c.new", kOther);
  std::rename((folder / "config_data.c.new").c_str(), (folder / kInput).c_str());
}

void Delete(const ScratchFolder& folder) { unlink((folder / kInput).c_str()); }

const std::string kSecret = "a secret\n";

// As the owner who shuts others out and then adds a secret.
void TightenAndAppendASecret(const ScratchFolder& folder) {
  chmod((folder / kInput).c_str(), 0600);
  std::ofstream(folder / kInput, std::ios::binary | std::ios::app) << kSecret;
}

class InputChangeTest : public FolderTest, public testing::WithParamInterface<InputChangeCase> {};

// Whatever another program did to the input after the tool read it is kept:
// the replace fails with a sharing violation, the output stays in ecd_temp,
// open to the runner alone, whatever rights the input had or has.
TEST_P(InputChangeTest, IsKept) {
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chmod((folder_ / kInput).c_str(), 0644), 0);
  PausedRun run(folder_.path(), GetParam().moment);
  ASSERT_TRUE(run.paused());
  GetParam().change(folder_);
  ExpectIoFailure(run.Finish(), "I/O error 32.", "paused_run.exe");
  EXPECT_EQ(folder_.Contents(), GetParam().left);
  EXPECT_FALSE(OthersMayRead(folder_ / kWorking))
      << "ecd_temp has mode 0" << std::oct << ModeOf(folder_ / kWorking);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChangeTest,
    testing::Values(
        InputChangeCase{"EditedInPlace",
                        {},
                        EditInPlace,
                        {{kInput, kShortSource.substr(0, kShortSource.size() - 2) + "y;"},
                         {kWorking, kShortRenumbered}}},
        InputChangeCase{
            "SavedByRename", {}, SaveByRename, {{kInput, kOther}, {kWorking, kShortRenumbered}}},
        InputChangeCase{"Deleted", {}, Delete, {{kWorking, kShortRenumbered}}},
        InputChangeCase{"TightenedWithASecretBeforeTheRightsAreGiven",
                        {"give-rights"},
                        TightenAndAppendASecret,
                        {{kInput, kShortSource + kSecret}, {kWorking, kShortRenumbered}}},
        InputChangeCase{"TightenedWithASecretBeforeTheRename",
                        {},
                        TightenAndAppendASecret,
                        {{kInput, kShortSource + kSecret}, {kWorking, kShortRenumbered}}}),
    RowName());

// Every file in `folder`, with its bytes.
Files FilesIn(const std::filesystem::path& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// Writes `bytes` as config_data.c into a new folder `folder`.
void MakeProject(const std::filesystem::path& folder, const std::string& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / kInput, std::ios::binary) << bytes;
}

// The locale of the runs below. Its ANSI code page, 1252, holds "\u00FC" and
// "\u00DF", but not "\u0142", "\u017C" or any Chinese character.
const std::pair<std::string, std::string> kWesternLocale = {"LC_ALL", "C.UTF-8"};

struct FolderNameCase {
  const char* name;
  std::string folder;      // UTF-8
  std::string look_alike;  // a folder beside it, named as the code page would best fit it; or empty
};

class FolderNameTest : public FolderTest, public testing::WithParamInterface<FolderNameCase> {};

// Any folder name works, whatever the ANSI code page holds, and another
// project's file in a folder whose name only looks alike keeps every byte.
TEST_P(FolderNameTest, RunSucceedsThereAndNowhereElse) {
  const FolderNameCase& c = GetParam();
  const std::filesystem::path parent = folder_.path();
  const std::string other_project = "const CFG_HDR cfghdr5 = {5};\nint another_project;\n";
  MakeProject(parent / c.folder, kShortSource);
  if (!c.look_alike.empty()) MakeProject(parent / c.look_alike, other_project);
  RunOptions options;
  options.environment = {kWesternLocale};
  ExpectSuccess(RunTool(parent / c.folder, options));
  Files folders = {{c.folder, "<folder>"}};
  if (!c.look_alike.empty()) folders[c.look_alike] = "<folder>";
  EXPECT_EQ(folder_.Contents(), folders);
  EXPECT_EQ(FilesIn(parent / c.folder), (Files{{kInput, kShortRenumbered}}));
  if (!c.look_alike.empty()) {
    EXPECT_EQ(FilesIn(parent / c.look_alike), (Files{{kInput, other_project}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderNameTest,
    testing::Values(FolderNameCase{"InTheCodePage", "Gr\u00FC\u00DFe", ""},
                    FolderNameCase{"PolishOutsideTheCodePage", "\u017C\u00F3\u0142w", ""},
                    FolderNameCase{"ChineseOutsideTheCodePage", "\u914D\u7F6E", ""},
                    // Best fit would turn U+0142 into "l": the run must not
                    // replace the look-alike's file with its own text.
                    FolderNameCase{"BesideItsBestFitLookAlike", "z\u0142oty", "zloty"}),
    RowName());

// How long the current folder's full path is for a program that Wine starts
// in `folder`.
std::size_t FullPathLengthOf(const std::string& folder) { return WindowsFolderOf(folder).size(); }

// From this folder length on, Wine answers a request for the working file's
// final path with ERROR_MORE_DATA whatever the buffer's size; the run must
// then end with that error, the input kept.
constexpr std::size_t kFinalPathsWineCannotGive = 255;

class FolderLengthTest : public FolderTest, public testing::WithParamInterface<std::size_t> {};

// Full paths of about MAX_PATH characters, where a buffer of that size only
// just holds, or just fails to hold, the names the tool asks the system for.
// A run takes a fraction of a second of processor time; one that spends ten
// is killed, so that a run that spins fails the test rather than hangs it,
// however busy the machine is.
TEST_P(FolderLengthTest, RunEnds) {
  const std::size_t wanted = GetParam();
  std::string folder = folder_.path();
  const std::size_t start = FullPathLengthOf(folder);
  ASSERT_GT(start, 0u);
  ASSERT_GE(wanted, start + 2);
  // Names of at most 200 characters, each behind a separator.
  for (std::size_t left = wanted - start; left > 0;) {
    const std::size_t name = left > 201 ? std::min<std::size_t>(200, left - 3) : left - 1;
    folder += "/" + std::string(name, 'd');
    left -= name + 1;
  }
  MakeProject(folder, kShortSource);
  ASSERT_EQ(FullPathLengthOf(folder), wanted);
  RunOptions options;
  options.processor_seconds_limit = 10;
  const RunResult result = RunTool(folder, options);
  ASSERT_NE(result.exit_status, -1) << "the run was killed after 10 s of processor time";
  if (wanted < kFinalPathsWineCannotGive || result.exit_status == 0) {
    ExpectSuccess(result);
    EXPECT_EQ(FilesIn(folder), (Files{{kInput, kShortRenumbered}}));
  } else {
    ExpectIoFailure(result, "I/O error 234.");
    EXPECT_EQ(FilesIn(folder), (Files{{kInput, kShortSource}, {kWorking, ""}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FolderLengthTest, testing::Range<std::size_t>(246, 257),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace cfgrenum::e2e
