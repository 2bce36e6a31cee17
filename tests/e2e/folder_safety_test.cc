// What the tool does with folders that hold something other than plain files,
// and with other programs, or other runs of itself, acting while it runs. The
// user's config_data.c, and every file a link leads to, must keep every byte.
// The table of folder states serves the Windows build under Wine too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "expected_run.h"
#include "paused_tool.h"
#include "row_name.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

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

// The tool's folder, and another one elsewhere that holds a file that must
// keep its bytes.
class FoldersTest : public testing::Test {
 protected:
  void SetUp() override { elsewhere_.Write("precious", kPrecious); }

  ScratchFolder folder_;
  ScratchFolder elsewhere_;  // where links lead, outside the tool's folder
};

// What needs a native run of the tool, or POSIX objects that Wine cannot show.
class FolderSafetyTest : public FoldersTest {
 protected:
  void SetUp() override {
    if (!ToolIsNative()) GTEST_SKIP() << "POSIX-only folder states; the Windows build has its own";
    FoldersTest::SetUp();
  }
};

// Where a folder state is laid out: the tool's folder, the folder elsewhere,
// and the end of a pipe that the test holds open while the tool runs.
struct Scene {
  const ScratchFolder& folder;
  const ScratchFolder& elsewhere;
  int held_pipe_end = -1;
};

// A folder state, the same for both builds: Wine shows the Linux objects to
// the Windows build as links, pipes and missing devices.
struct FolderState {
  const char* name;
  // Lays out the state, config_data.c included, and gives what the tool's
  // folder must hold afterwards.
  Files (*make)(Scene& scene);
  bool refused = true;  // with "File access denied.", before anything is cut or written
  Files elsewhere = {{"precious", kPrecious}};  // afterwards
  std::string in_held_pipe = {};                // what is waiting in the held pipe end afterwards
};

// Every byte waiting in the pipe end `fd`, without waiting for more.
std::string Drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  char buffer[256];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

class FolderStateTest : public FoldersTest, public testing::WithParamInterface<FolderState> {
 protected:
  ~FolderStateTest() override {
    if (scene_.held_pipe_end >= 0) close(scene_.held_pipe_end);
  }

  Scene scene_{folder_, elsewhere_};
};

TEST_P(FolderStateTest, LeavesEveryByteAsExpected) {
  const FolderState& state = GetParam();
  const Files expected = state.make(scene_);
  ASSERT_FALSE(HasFatalFailure());
  const RunResult result = RunTool(folder_.path());
  if (state.refused) {
    ExpectIoFailure(result, "File access denied.");
  } else {
    ExpectSuccess(result);
  }
  EXPECT_EQ(folder_.Contents(), expected);
  EXPECT_EQ(elsewhere_.Contents(), state.elsewhere);
  if (scene_.held_pipe_end >= 0) {
    EXPECT_EQ(Drain(scene_.held_pipe_end), state.in_held_pipe);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderStateTest,
    testing::Values(
        // The working file must be this run's own: a link to another file, a
        // second name of one, a pipe, a socket or a device is refused before
        // anything is cut or written, and what it leads to keeps every byte.
        FolderState{"WorkingFileLinksToAFile",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      MakeSymlink(scene.elsewhere / "precious", scene.folder / kWorking);
                      return Files{{kInput, kShortSource},
                                   {kWorking, "-> " + scene.elsewhere / "precious"}};
                    }},
        FolderState{"WorkingFileLinksToAFileInTheFolder",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      scene.folder.Write("notes.txt", kPrecious);
                      MakeSymlink("notes.txt", scene.folder / kWorking);
                      return Files{{kInput, kShortSource},
                                   {kWorking, "-> notes.txt"},
                                   {"notes.txt", kPrecious}};
                    }},
        // Wine would create the file at the far end of a stale link.
        FolderState{
            "WorkingFileLinksToNothingYet",
            [](Scene& scene) {
              scene.folder.Write(kInput, kShortSource);
              MakeSymlink(scene.elsewhere / "planted", scene.folder / kWorking);
              return Files{{kInput, kShortSource}, {kWorking, "-> " + scene.elsewhere / "planted"}};
            }},
        FolderState{"WorkingFileLinksToADevice",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      MakeSymlink("/dev/full", scene.folder / kWorking);
                      return Files{{kInput, kShortSource}, {kWorking, "-> /dev/full"}};
                    }},
        FolderState{"WorkingFileHasAnotherName",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      EXPECT_EQ(link((scene.elsewhere / "precious").c_str(),
                                     (scene.folder / kWorking).c_str()),
                                0);
                      return Files{{kInput, kShortSource}, {kWorking, kPrecious}};
                    }},
        FolderState{"WorkingFileIsAFifoWithoutReader",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      MakeFifo(scene.folder / kWorking);
                      return Files{{kInput, kShortSource}, {kWorking, "<fifo>"}};
                    }},
        // Nothing is written into the pipe.
        FolderState{"WorkingFileIsAFifoWithReader",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      MakeFifo(scene.folder / kWorking);
                      scene.held_pipe_end =
                          open((scene.folder / kWorking).c_str(), O_RDONLY | O_NONBLOCK);
                      EXPECT_GE(scene.held_pipe_end, 0);
                      return Files{{kInput, kShortSource}, {kWorking, "<fifo>"}};
                    }},
        FolderState{"WorkingFileIsASocket",
                    [](Scene& scene) {
                      scene.folder.Write(kInput, kShortSource);
                      MakeSocket(scene.folder / kWorking);
                      return Files{{kInput, kShortSource}, {kWorking, "<socket>"}};
                    }},
        // One file under both names: cutting the working file would cut the
        // only copy of the text.
        FolderState{"InputLinksToTheWorkingFile",
                    [](Scene& scene) {
                      scene.folder.Write(kWorking, kShortSource);
                      MakeSymlink(kWorking, scene.folder / kInput);
                      return Files{{kInput, "-> " + kWorking}, {kWorking, kShortSource}};
                    }},
        // The input must be a regular file: a pipe, a socket or a device is
        // refused at once, nothing is taken from it and nothing created.
        FolderState{"InputIsAFifoWithoutWriter",
                    [](Scene& scene) {
                      MakeFifo(scene.folder / kInput);
                      return Files{{kInput, "<fifo>"}};
                    }},
        // What the writer put into the pipe is still there.
        FolderState{"InputIsAFifoWithWriter",
                    [](Scene& scene) {
                      MakeFifo(scene.folder / kInput);
                      scene.held_pipe_end =
                          open((scene.folder / kInput).c_str(), O_RDWR | O_NONBLOCK);
                      EXPECT_GE(scene.held_pipe_end, 0);
                      EXPECT_EQ(write(scene.held_pipe_end, kPrecious.data(), kPrecious.size()),
                                static_cast<ssize_t>(kPrecious.size()));
                      return Files{{kInput, "<fifo>"}};
                    },
                    true,
                    {{"precious", kPrecious}},
                    kPrecious},
        FolderState{"InputIsASocket",
                    [](Scene& scene) {
                      MakeSocket(scene.folder / kInput);
                      return Files{{kInput, "<socket>"}};
                    }},
        // A device that never ends.
        FolderState{"InputLinksToADevice",
                    [](Scene& scene) {
                      MakeSymlink("/dev/zero", scene.folder / kInput);
                      return Files{{kInput, "-> /dev/zero"}};
                    }},
        // A link to a regular file is read through; the new text replaces
        // the link, and the file it led to keeps the old one.
        FolderState{"InputLinksToAFile",
                    [](Scene& scene) {
                      scene.elsewhere.Write("precious", kShortSource);
                      MakeSymlink(scene.elsewhere / "precious", scene.folder / kInput);
                      return Files{{kInput, kShortRenumbered}};
                    },
                    false,
                    {{"precious", kShortSource}}}),
    RowName());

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
        // The name is taken between the run's look for a stale ecd_temp and
        // its own create: the other program's file is neither written nor cut.
        Interference{"WorkingFileCreatedByAnotherProgramJustBeforeTheCreate", kBeforeTheCreate,
                     [](const ScratchFolder& folder) { folder.Write(kWorking, kPrecious); },
                     "I/O error 32.", Files{{kInput, kShortSource}, {kWorking, kPrecious}}},
        Interference{"InputDeleted", kBeforeTheSwap,
                     [](const ScratchFolder& folder) { std::filesystem::remove(folder / kInput); },
                     "I/O error 32.", Files{{kWorking, kShortRenumbered}}}),
    RowName());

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
