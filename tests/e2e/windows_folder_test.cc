// What the Windows build makes of a folder where other programs act: another
// run holding the working file, and another program acting in the moment
// before the rename. Built into the suite when it tests the Windows build;
// the folder states that both builds meet (links, pipes, sockets, devices)
// are in folder_safety_test.cc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "expected_run.h"
#include "tool_run.h"
#include "waiting_program.h"

namespace cfgrenum::e2e {
namespace {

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

// The tool's pass, stopped after the input's close and before the rename.
class PausedRun {
 public:
  explicit PausedRun(const std::string& folder)
      : run_(folder, ProgramBesideTheTool("paused_run.exe"), {}, "paused\r\n") {}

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

// Others may read the working file while the tool holds it.
TEST_F(FolderTest, ReaderThatSharesEverythingOpensTheWorkingFileDuringTheRun) {
  folder_.Write(kInput, kShortSource);
  PausedRun run(folder_.path());
  ASSERT_TRUE(run.paused());
  WaitingProgram reader(folder_.path(), ProgramBesideTheTool("hold_file.exe"),
                        {"sharing-reader", kWorking}, "held\r\n");
  EXPECT_TRUE(reader.waiting()) << "the reader could not open " << kWorking;
  EXPECT_EQ(reader.Finish().exit_status, 0);
  ExpectSuccess(run.Finish());
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

struct InputChangeCase {
  const char* name;
  void (*change)(const ScratchFolder& folder);
  Files left;
};

void PrintTo(const InputChangeCase& c, std::ostream* os) { *os << c.name; }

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

class InputChangeTest : public FolderTest, public testing::WithParamInterface<InputChangeCase> {};

// Whatever another program did to the input after the tool read it is kept:
// the replace fails with a sharing violation, the output stays in ecd_temp.
TEST_P(InputChangeTest, BeforeTheRenameIsKept) {
  folder_.Write(kInput, kShortSource);
  PausedRun run(folder_.path());
  ASSERT_TRUE(run.paused());
  GetParam().change(folder_);
  ExpectIoFailure(run.Finish(), "I/O error 32.", "paused_run.exe");
  EXPECT_EQ(folder_.Contents(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChangeTest,
    testing::Values(
        InputChangeCase{"EditedInPlace",
                        EditInPlace,
                        {{kInput, kShortSource.substr(0, kShortSource.size() - 2) + "y;"},
                         {kWorking, kShortRenumbered}}},
        InputChangeCase{
            "SavedByRename", SaveByRename, {{kInput, kOther}, {kWorking, kShortRenumbered}}},
        InputChangeCase{"Deleted", Delete, {{kWorking, kShortRenumbered}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cfgrenum::e2e
