// What the tool does with folders that hold something other than plain files,
// and with other programs, or other runs of itself, acting while it runs. The
// user's config_data.c, and every file a link leads to, must keep every byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "expected_run.h"
#include "paused_tool.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

const std::string kPrecious = "another file that must keep its bytes";

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);  // the socket's name stays
}

void MakeSymlink(const std::string& target, const std::string& link) {
  std::filesystem::create_symlink(target, link);
}

class FolderSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolIsNative()) GTEST_SKIP() << "POSIX folder states; the Windows build has its own";
    elsewhere_.Write("precious", kPrecious);
  }

  void ExpectElsewhereUntouched() {
    EXPECT_EQ(elsewhere_.Contents(), (Files{{"precious", kPrecious}}));
  }

  ScratchFolder folder_;
  ScratchFolder elsewhere_;  // where links lead, outside the tool's folder
};

// A folder state that the tool must refuse with "File access denied." before it
// writes or cuts anything.
struct RefusedState {
  const char* name;
  // Makes the state in `folder`, with link targets in `elsewhere`, and gives
  // what `folder` must hold afterwards.
  Files (*make)(const ScratchFolder& folder, const ScratchFolder& elsewhere);
};

void PrintTo(const RefusedState& state, std::ostream* os) { *os << state.name; }

class RefusedStateTest : public FolderSafetyTest,
                         public testing::WithParamInterface<RefusedState> {};

TEST_P(RefusedStateTest, IsRefusedAndEveryFileKeepsItsBytes) {
  const Files expected = GetParam().make(folder_, elsewhere_);
  ASSERT_FALSE(HasFatalFailure());
  ExpectIoFailure(RunTool(folder_.path()), "File access denied.");
  EXPECT_EQ(folder_.Contents(), expected);
  ExpectElsewhereUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedStateTest,
    testing::Values(
        RefusedState{
            "WorkingFileLinksToAFile",
            [](const ScratchFolder& folder, const ScratchFolder& elsewhere) {
              folder.Write(kInput, kShortSource);
              MakeSymlink(elsewhere / "precious", folder / kWorking);
              return Files{{kInput, kShortSource}, {kWorking, "-> " + elsewhere / "precious"}};
            }},
        RefusedState{
            "WorkingFileLinksToNothingYet",
            [](const ScratchFolder& folder, const ScratchFolder& elsewhere) {
              folder.Write(kInput, kShortSource);
              MakeSymlink(elsewhere / "planted", folder / kWorking);
              return Files{{kInput, kShortSource}, {kWorking, "-> " + elsewhere / "planted"}};
            }},
        RefusedState{"WorkingFileLinksToADevice",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       folder.Write(kInput, kShortSource);
                       MakeSymlink("/dev/full", folder / kWorking);
                       return Files{{kInput, kShortSource}, {kWorking, "-> /dev/full"}};
                     }},
        RefusedState{"WorkingFileHasAnotherName",
                     [](const ScratchFolder& folder, const ScratchFolder& elsewhere) {
                       folder.Write(kInput, kShortSource);
                       EXPECT_EQ(
                           link((elsewhere / "precious").c_str(), (folder / kWorking).c_str()), 0);
                       return Files{{kInput, kShortSource}, {kWorking, kPrecious}};
                     }},
        RefusedState{"WorkingFileIsAFifoWithoutReader",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       folder.Write(kInput, kShortSource);
                       MakeFifo(folder / kWorking);
                       return Files{{kInput, kShortSource}, {kWorking, "<fifo>"}};
                     }},
        RefusedState{"WorkingFileIsASocket",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       folder.Write(kInput, kShortSource);
                       MakeSocket(folder / kWorking);
                       return Files{{kInput, kShortSource}, {kWorking, "<socket>"}};
                     }},
        // One file under both names: cutting the working file would cut the
        // only copy of the text.
        RefusedState{"InputLinksToTheWorkingFile",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       folder.Write(kWorking, kShortSource);
                       MakeSymlink(kWorking, folder / kInput);
                       return Files{{kInput, "-> " + kWorking}, {kWorking, kShortSource}};
                     }},
        RefusedState{"InputIsAFifoWithoutWriter",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       MakeFifo(folder / kInput);
                       return Files{{kInput, "<fifo>"}};
                     }},
        RefusedState{"InputIsASocket",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       MakeSocket(folder / kInput);
                       return Files{{kInput, "<socket>"}};
                     }},
        RefusedState{"InputLinksToADevice",
                     [](const ScratchFolder& folder, const ScratchFolder&) {
                       MakeSymlink("/dev/zero", folder / kInput);
                       return Files{{kInput, "-> /dev/zero"}};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderSafetyTest, WorkingFileMountedOnTheInputIsNotCut) {
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, "");
  const PrivateMount bound(folder_ / kInput, folder_ / kWorking, nullptr, MS_BIND);
  if (!bound.failure().empty()) GTEST_SKIP() << bound.failure();
  ExpectIoFailure(RunTool(folder_.path()), "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortSource}}));
}

TEST_F(FolderSafetyTest, PipesWithTheOtherEndOpenAreNeitherReadNorWritten) {
  MakeFifo(folder_ / kInput);
  MakeFifo(folder_ / kWorking);
  // A writer waiting on config_data.c and a reader on ecd_temp.
  const int reader = open((folder_ / kWorking).c_str(), O_RDONLY | O_NONBLOCK);
  const int writer_end = open((folder_ / kInput).c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = open((folder_ / kInput).c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "cfghdr=1\n", 9), 9);
  ExpectIoFailure(RunTool(folder_.path()), "File access denied.");

  // The input is refused as a pipe; with a regular input, so is ecd_temp.
  std::filesystem::remove(folder_ / kInput);
  folder_.Write(kInput, kShortSource);
  ExpectIoFailure(RunTool(folder_.path()), "File access denied.");
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0) << "the tool wrote into the pipe";
  char pending[16];
  EXPECT_EQ(read(writer_end, pending, sizeof pending), 9) << "the tool read from the pipe";
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, "<fifo>"}}));
  close(reader);
  close(writer);
  close(writer_end);
}

TEST_F(FolderSafetyTest, InputLinkedToAFileIsReplacedByTheNewTextAndTheTargetKept) {
  MakeSymlink(elsewhere_ / "precious", folder_ / kInput);
  elsewhere_.Write("precious", kShortSource);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(elsewhere_.Contents(), (Files{{"precious", kShortSource}}));
}

TEST_F(FolderSafetyTest, WorkingFileLockedByAnotherRunIsNotCut) {
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, "the other run's first block");
  const int other_run = open((folder_ / kWorking).c_str(), O_WRONLY);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(flock(other_run, LOCK_EX), 0);
  ExpectIoFailure(RunTool(folder_.path()), "I/O error 32.");
  EXPECT_EQ(folder_.Contents(),
            (Files{{kInput, kShortSource}, {kWorking, "the other run's first block"}}));
  close(other_run);
}

// Something another program does while the tool stands still.
struct Interference {
  const char* name;
  const char* at;
  void (*act)(const ScratchFolder& folder);
  std::string message_line;  // empty for success
  Files left;
};

void PrintTo(const Interference& interference, std::ostream* os) { *os << interference.name; }

class InterferenceTest : public FolderSafetyTest,
                         public testing::WithParamInterface<Interference> {};

TEST_P(InterferenceTest, LeavesWhatTheOtherProgramMadeOrTheNewText) {
  const Interference& interference = GetParam();
  folder_.Write(kInput, kShortSource);
  // A day old, so that an edit within the clock's tick still changes the time.
  const timespec a_day_ago[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder_ / kInput).c_str(), a_day_ago, 0), 0);
  PausedTool tool(folder_.path(), interference.at);
  ASSERT_TRUE(tool.WaitUntilPaused());
  interference.act(folder_);
  const RunResult result = tool.ResumeAndWait();
  if (interference.message_line.empty()) {
    ExpectSuccess(result);
  } else {
    ExpectIoFailure(result, interference.message_line);
  }
  EXPECT_EQ(folder_.Contents(), interference.left);
}

const std::string kEdited = "int edited_by_hand;\n";
const std::string kEditedToTheSameSize = "const CFG_HDR cfghdr8 = {2};\nint y;";

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Rewrites config_data.c in place to the same size and sets its times back,
// as a program that hides its edit would: only the change time tells.
void EditInPlaceHidingTheTimes(const ScratchFolder& folder) {
  const std::string input = folder / kInput;
  struct stat before {};
  ASSERT_EQ(stat(input.c_str(), &before), 0);
  folder.Write(kInput, kEditedToTheSameSize);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // Again until the change time differs from the one the run saw: within one
  // tick of the coarse clock that stamps it, it may not have moved on.
  struct stat after {};
  do {
    ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    ASSERT_EQ(stat(input.c_str(), &after), 0);
  } while (SameTime(after.st_ctim, before.st_ctim));
  ASSERT_TRUE(SameTime(after.st_mtim, before.st_mtim));
  ASSERT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    WhileTheToolRuns, InterferenceTest,
    testing::Values(
        Interference{"SecondRunFindsTheWorkingFileTaken", kBeforeTheSwap,
                     [](const ScratchFolder& folder) {
                       ExpectIoFailure(RunTool(folder.path()), "I/O error 32.");
                     },
                     "", Files{{kInput, kShortRenumbered}}},
        Interference{"SecondRunBetweenRenameAndClose", kAfterTheRename,
                     [](const ScratchFolder& folder) { ExpectSuccess(RunTool(folder.path())); }, "",
                     Files{{kInput, kShortRenumbered}}},
        Interference{"EditorSavesInPlace", kBeforeTheSwap,
                     [](const ScratchFolder& folder) { folder.Write(kInput, kEdited); },
                     "I/O error 32.", Files{{kInput, kEdited}, {kWorking, kShortRenumbered}}},
        Interference{
            "EditorSavesInPlaceToTheSameSize", kBeforeTheSwap,
            [](const ScratchFolder& folder) { folder.Write(kInput, kEditedToTheSameSize); },
            "I/O error 32.", Files{{kInput, kEditedToTheSameSize}, {kWorking, kShortRenumbered}}},
        Interference{"EditorSavesInPlaceToTheSameSizeAndSetsTheTimesBack", kBeforeTheSwap,
                     EditInPlaceHidingTheTimes, "I/O error 32.",
                     Files{{kInput, kEditedToTheSameSize}, {kWorking, kShortRenumbered}}},
        Interference{"EditorSavesByRename", kBeforeTheSwap,
                     [](const ScratchFolder& folder) {
                       folder.Write("config_data.c~", kEdited);
                       std::filesystem::rename(folder / "config_data.c~", folder / kInput);
                     },
                     "I/O error 32.", Files{{kInput, kEdited}, {kWorking, kShortRenumbered}}},
        Interference{"WorkingFileReplacedByAnotherProgram", kBeforeTheSwap,
                     [](const ScratchFolder& folder) {
                       folder.Write("other", kPrecious);
                       std::filesystem::rename(folder / "other", folder / kWorking);
                     },
                     "I/O error 32.", Files{{kInput, kShortSource}, {kWorking, kPrecious}}},
        Interference{"InputDeleted", kBeforeTheSwap,
                     [](const ScratchFolder& folder) { std::filesystem::remove(folder / kInput); },
                     "I/O error 32.", Files{{kWorking, kShortRenumbered}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second run that opened ecd_temp while the first still wrote it, and gets
// its lock only once the first has renamed it to config_data.c and let go.
TEST_F(FolderSafetyTest, RunThatGetsTheLockLateLeavesTheRenamedFileAlone) {
  folder_.Write(kInput, kShortSource);
  PausedTool first(folder_.path(), kBeforeTheSwap);
  ASSERT_TRUE(first.WaitUntilPaused());
  PausedTool second(folder_.path(), kBeforeTheLock);
  ASSERT_TRUE(second.WaitUntilPaused());
  ExpectSuccess(first.ResumeAndWait());
  const std::string finished = folder_ / kInput;
  struct stat before {};
  ASSERT_EQ(stat(finished.c_str(), &before), 0);
  ExpectIoFailure(second.ResumeAndWait(), "I/O error 32.");
  // The late run would make the same text: only the file's times can tell
  // whether it cut and rewrote it.
  struct stat after {};
  ASSERT_EQ(stat(finished.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the late run wrote config_data.c";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

}  // namespace
}  // namespace cfgrenum::e2e
