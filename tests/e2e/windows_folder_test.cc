// What the Windows build makes of a folder that holds more than two plain
// files: links, hard links, FIFOs and sockets made from the Linux side,
// devices behind links, another run holding the working file, and another
// program acting in the moment before the rename. Built into the suite when
// it tests the Windows build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// Stands for the folder outside the tool's folder in the expected contents.
const std::string kOutside = "<outside>";

class FolderTest : public testing::Test {
 protected:
  // The folder's contents with kOutside for the other folder's path.
  Files Contents() const {
    Files contents = folder_.Contents();
    for (auto& [name, bytes] : contents) {
      if (const auto at = bytes.find(outside_.path()); at != std::string::npos) {
        bytes.replace(at, outside_.path().size(), kOutside);
      }
    }
    return contents;
  }

  ScratchFolder folder_;
  ScratchFolder outside_;
};

// Lays out a folder state; returns a pipe end to hold while the tool runs, or -1.
using MakeState = int (*)(const ScratchFolder& folder, const ScratchFolder& outside);

struct FolderStateCase {
  const char* name;
  MakeState make;
  const char* message_line;  // nullptr: the run succeeds
  Files left;                // kOutside stands for the other folder
  Files outside;             // every file of the other folder afterwards
  std::string in_pipe = {};  // what the held pipe end then holds
};

void PrintTo(const FolderStateCase& c, std::ostream* os) { *os << c.name; }

// Every byte waiting in the pipe end `fd`, without waiting for more.
std::string Drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  char buffer[256];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

class FolderStateTest : public FolderTest, public testing::WithParamInterface<FolderStateCase> {
 protected:
  ~FolderStateTest() override {
    if (pipe_end_ >= 0) close(pipe_end_);
  }

  int pipe_end_ = -1;
};

TEST_P(FolderStateTest, LeavesEveryByteAsExpected) {
  const FolderStateCase& c = GetParam();
  folder_.Write(kInput, kShortSource);
  pipe_end_ = c.make(folder_, outside_);
  const RunResult result = RunTool(folder_.path());
  if (c.message_line == nullptr) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
  } else {
    ExpectIoFailure(result, c.message_line, "cfgrenum.exe");
  }
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(Contents(), c.left);
  EXPECT_EQ(outside_.Contents(), c.outside);
  if (pipe_end_ >= 0) {
    EXPECT_EQ(Drain(pipe_end_), c.in_pipe);
  }
}

int LinkWorkingFileOutside(const ScratchFolder& folder, const ScratchFolder& outside) {
  outside.Write("target", kOther);
  symlink((outside / "target").c_str(), (folder / kWorking).c_str());
  return -1;
}

int LinkWorkingFileInside(const ScratchFolder& folder, const ScratchFolder&) {
  folder.Write("notes.txt", kOther);
  symlink("notes.txt", (folder / kWorking).c_str());
  return -1;
}

int LinkWorkingFileNowhere(const ScratchFolder& folder, const ScratchFolder& outside) {
  symlink((outside / "missing").c_str(), (folder / kWorking).c_str());
  return -1;
}

// One file under both names: the input is a link to the working file.
int LinkInputToWorkingFile(const ScratchFolder& folder, const ScratchFolder&) {
  std::rename((folder / kInput).c_str(), (folder / kWorking).c_str());
  symlink(kWorking.c_str(), (folder / kInput).c_str());
  return -1;
}

int HardLinkWorkingFile(const ScratchFolder& folder, const ScratchFolder& outside) {
  outside.Write("target", kOther);
  link((outside / "target").c_str(), (folder / kWorking).c_str());
  return -1;
}

int MakeWorkingFifo(const ScratchFolder& folder, const ScratchFolder&) {
  mkfifo((folder / kWorking).c_str(), 0644);
  return -1;
}

int MakeWorkingFifoWithReader(const ScratchFolder& folder, const ScratchFolder& outside) {
  MakeWorkingFifo(folder, outside);
  return open((folder / kWorking).c_str(), O_RDONLY | O_NONBLOCK);
}

// A Unix socket bound to `path`, with no one listening any more.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
}

int MakeWorkingSocket(const ScratchFolder& folder, const ScratchFolder&) {
  MakeSocket(folder / kWorking);
  return -1;
}

int LinkWorkingFileToADevice(const ScratchFolder& folder, const ScratchFolder&) {
  symlink("/dev/full", (folder / kWorking).c_str());
  return -1;
}

int MakeInputSocket(const ScratchFolder& folder, const ScratchFolder&) {
  unlink((folder / kInput).c_str());
  MakeSocket(folder / kInput);
  return -1;
}

// A device that never ends.
int LinkInputToADevice(const ScratchFolder& folder, const ScratchFolder&) {
  unlink((folder / kInput).c_str());
  symlink("/dev/zero", (folder / kInput).c_str());
  return -1;
}

int MakeInputFifo(const ScratchFolder& folder, const ScratchFolder&) {
  unlink((folder / kInput).c_str());
  mkfifo((folder / kInput).c_str(), 0644);
  return -1;
}

// A writer that has put bytes into the pipe and keeps it open.
int MakeInputFifoWithWriter(const ScratchFolder& folder, const ScratchFolder& outside) {
  MakeInputFifo(folder, outside);
  const int fd = open((folder / kInput).c_str(), O_RDWR | O_NONBLOCK);
  if (write(fd, kOther.data(), kOther.size()) != static_cast<ssize_t>(kOther.size())) return -1;
  return fd;
}

int LinkInputOutside(const ScratchFolder& folder, const ScratchFolder& outside) {
  outside.Write("target", kShortSource);
  unlink((folder / kInput).c_str());
  symlink((outside / "target").c_str(), (folder / kInput).c_str());
  return -1;
}

INSTANTIATE_TEST_SUITE_P(
    States, FolderStateTest,
    testing::Values(
        // The working file must be this run's own: a link to another file, a
        // second name of one, a pipe, a socket or a device is refused before anything is cut or
        // written, and what it leads to keeps every byte.
        FolderStateCase{"WorkingFileLinkedOutside",
                        LinkWorkingFileOutside,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "-> " + kOutside + "/target"}},
                        {{"target", kOther}}},
        FolderStateCase{"WorkingFileLinkedInsideTheFolder",
                        LinkWorkingFileInside,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "-> notes.txt"}, {"notes.txt", kOther}},
                        {}},
        // Wine would create the file at the far end of a stale link.
        FolderStateCase{"WorkingFileLinkedNowhere",
                        LinkWorkingFileNowhere,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "-> " + kOutside + "/missing"}},
                        {}},
        // Emptying the working file would cut the only copy of the text.
        FolderStateCase{"InputLinkedToWorkingFile",
                        LinkInputToWorkingFile,
                        "File access denied.",
                        {{kInput, "-> " + kWorking}, {kWorking, kShortSource}},
                        {}},
        FolderStateCase{"WorkingFileHardLinked",
                        HardLinkWorkingFile,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, kOther}},
                        {{"target", kOther}}},
        FolderStateCase{"WorkingFileFifoWithoutReader",
                        MakeWorkingFifo,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "<fifo>"}},
                        {}},
        FolderStateCase{"WorkingFileFifoWithReader",
                        MakeWorkingFifoWithReader,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "<fifo>"}},
                        {},
                        ""},
        FolderStateCase{"WorkingFileSocket",
                        MakeWorkingSocket,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "<socket>"}},
                        {}},
        FolderStateCase{"WorkingFileLinkedToADevice",
                        LinkWorkingFileToADevice,
                        "File access denied.",
                        {{kInput, kShortSource}, {kWorking, "-> /dev/full"}},
                        {}},
        // The input must be a regular file: a pipe, a socket or a device is
        // refused at once, nothing is taken from it and nothing created.
        FolderStateCase{"InputFifoWithoutWriter",
                        MakeInputFifo,
                        "File access denied.",
                        {{kInput, "<fifo>"}},
                        {}},
        FolderStateCase{"InputFifoWithWriter",
                        MakeInputFifoWithWriter,
                        "File access denied.",
                        {{kInput, "<fifo>"}},
                        {},
                        kOther},
        FolderStateCase{
            "InputSocket", MakeInputSocket, "File access denied.", {{kInput, "<socket>"}}, {}},
        FolderStateCase{"InputLinkedToADevice",
                        LinkInputToADevice,
                        "File access denied.",
                        {{kInput, "-> /dev/zero"}},
                        {}},
        // A link to a regular file is read through; the new text replaces
        // the link, and the file it led to keeps the old one.
        FolderStateCase{"InputLinkedToAFile",
                        LinkInputOutside,
                        nullptr,
                        {{kInput, kShortRenumbered}},
                        {{"target", kShortSource}}}),
    [](const auto& info) { return std::string(info.param.name); });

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
  EXPECT_EQ(Contents(), (Files{{kInput, kShortSource}, {kWorking, kOther}}));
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
  EXPECT_EQ(Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
  const RunResult result = first.Finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(Contents(), (Files{{kInput, kShortRenumbered}}));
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
  EXPECT_EQ(Contents(), GetParam().left);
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
