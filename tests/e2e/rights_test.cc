// Who may read, write or own the working file and the new config_data.c: no
// one whom the old config_data.c kept out, at any moment of a run or after
// it, and no one gains a right or a set-id bit through it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "expected_run.h"
#include "paused_tool.h"
#include "preloaded_calls.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

constexpr uid_t kNobody = 65534;
// Users and groups that need no entry in /etc/passwd.
constexpr uid_t kAlice = 2001;
constexpr uid_t kBob = 2002;
constexpr uid_t kCarol = 2003;
constexpr gid_t kUsers = 100;
constexpr gid_t kProject = 3001;

struct Owner {
  uid_t user;
  gid_t group;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Owner& owner) {
  return os << owner.user << ":" << owner.group;
}

Owner OwnerOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_uid, info.st_gid};
}

void Give(const std::string& path, Owner owner, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), owner.user, owner.group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Many declarations, so that a run writes for a while.
std::string LargeSource(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "const CFG_HDR cfghdr9 = {CFG_LEVEL, 1, 0};\n";
  return text;
}

std::string Renumbered(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += "__root const CFG_HDR cfghdr" + std::to_string(i) + "= {CFG_LEVEL, 1, 0};\r\n";
  }
  return text;
}

class RightsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolIsNative()) GTEST_SKIP() << "POSIX owners and modes; the Windows build has its own";
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users";
  }

  ScratchFolder folder_;
};

// Another user who tries, again and again, to open ecd_temp for reading,
// from the moment it is made until it is stopped.
class OtherUserProbe {
 public:
  explicit OtherUserProbe(const std::string& path) {
    if (pipe2(stop_, O_CLOEXEC) != 0 || pipe2(report_, O_CLOEXEC) != 0) return;
    child_ = fork();
    if (child_ != 0) {
      close(stop_[0]);
      close(report_[1]);
      return;
    }
    close(stop_[1]);
    close(report_[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
    int opened = 0;
    pollfd stop{stop_[0], POLLIN, 0};
    while (poll(&stop, 1, 0) == 0) {
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        ++opened;
        close(fd);
      }
    }
    _exit(write(report_[1], &opened, sizeof opened) == sizeof opened ? 0 : 127);
  }

  // How often the other user opened the file; -1 when the probe failed.
  int StopAndCountOpens() {
    if (child_ <= 0) return -1;
    close(stop_[1]);
    int opened = -1;
    if (read(report_[0], &opened, sizeof opened) != sizeof opened) opened = -1;
    close(report_[0]);
    waitpid(child_, nullptr, 0);
    child_ = -1;
    return opened;
  }

  ~OtherUserProbe() {
    if (child_ > 0) StopAndCountOpens();
  }

 private:
  int stop_[2] = {-1, -1};
  int report_[2] = {-1, -1};
  pid_t child_ = -1;
};

// The errno with which another user's one try to open `path` fails, 0 when it
// opens.
int OtherUsersOpenError(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UmaskTest : public RightsTest, public testing::WithParamInterface<mode_t> {
 protected:
  void SetUp() override {
    RightsTest::SetUp();
    old_umask_ = umask(GetParam());
  }
  void TearDown() override { umask(old_umask_); }

  mode_t old_umask_ = 0;
};

// A private file of several megabytes in a folder that everyone may look
// into: the other user tries throughout the run, and once more while the run
// stands complete before the swap.
TEST_P(UmaskTest, OthersNeverOpenTheWorkingFileOfAPrivateInput) {
  constexpr std::size_t kLines = 100000;
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, LargeSource(kLines));
  ASSERT_EQ(chmod((folder_ / kInput).c_str(), 0600), 0);
  OtherUserProbe probe(folder_ / kWorking);
  PausedTool tool(folder_.path(), kBeforeTheSwap);
  ASSERT_TRUE(tool.WaitUntilPaused());
  EXPECT_EQ(OtherUsersOpenError(folder_ / kWorking), EACCES);
  ExpectSuccess(tool.ResumeAndWait());
  EXPECT_EQ(probe.StopAndCountOpens(), 0);
  EXPECT_EQ(ModeOf(folder_ / kInput), 0600u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, Renumbered(kLines)}}));
}

INSTANTIATE_TEST_SUITE_P(Umasks, UmaskTest, testing::Values(mode_t{022}, mode_t{0}),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Umask000") : "Umask022";
                         });

// What a failed run leaves in ecd_temp is the runner's alone, whatever step
// failed: before the rights were given, or after, when the rename is refused.
struct FailedRunCase {
  const char* name;
  mode_t input_mode;
  long file_size_limit;
  const char* message_line;
  std::size_t bytes_written;
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class FailedRunTest : public RightsTest, public testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRunTest, LeavesTheWorkingFileToTheRunnerAlone) {
  constexpr std::size_t kLines = 20;
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, LargeSource(kLines));
  Give(folder_ / kInput, {kAlice, kProject}, GetParam().input_mode);
  RunOptions options;
  options.file_size_limit = GetParam().file_size_limit;
  ExpectIoFailure(RunTool(folder_.path(), options), GetParam().message_line);
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{0, 0}));
  EXPECT_EQ(OtherUsersOpenError(folder_ / kWorking), EACCES);
  EXPECT_EQ(folder_.Contents(),
            (Files{{kInput, LargeSource(kLines)},
                   {kWorking, Renumbered(kLines).substr(0, GetParam().bytes_written)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRunTest,
    testing::Values(
        // The rename is refused after the rights were given.
        FailedRunCase{"ReadOnlyInput", 0444, 0, "File access denied.", std::string::npos},
        FailedRunCase{"ReadOnlySetIdInput", 06555, 0, "File access denied.", std::string::npos},
        // The writing fails before them.
        FailedRunCase{"FileSizeLimit", 06755, 128, "I/O error 223.", 128}),
    [](const auto& info) { return std::string(info.param.name); });

// Another member of a shared folder plants ecd_temp, open to all, and keeps
// it open; then the owner of config_data.c, or root, runs the tool.
class PlantedWorkingFileTest : public RightsTest, public testing::WithParamInterface<int> {};

TEST_P(PlantedWorkingFileTest, HeldDescriptorNeverSeesOrChangesTheNewText) {
  ASSERT_EQ(chown(folder_.path().c_str(), kAlice, kProject), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 02770), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0600);
  const std::string planted = "planted by carol";
  folder_.Write(kWorking, planted);
  Give(folder_ / kWorking, {kCarol, kProject}, 0666);
  const int held = open((folder_ / kWorking).c_str(), O_RDWR);
  ASSERT_GE(held, 0);

  RunOptions options;
  options.user = GetParam();
  options.group = kProject;
  ExpectSuccess(RunTool(folder_.path(), options));
  std::string seen(4096, '\0');
  seen.resize(std::max<ssize_t>(pread(held, seen.data(), seen.size(), 0), 0));
  EXPECT_EQ(seen, planted);
  const std::string tampered = "int stolen;";
  EXPECT_EQ(pwrite(held, tampered.data(), tampered.size(), 0),
            static_cast<ssize_t>(tampered.size()));
  close(held);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kAlice, kProject}));
}

INSTANTIATE_TEST_SUITE_P(Runners, PlantedWorkingFileTest, testing::Values(kAlice, 0),
                         [](const auto& info) {
                           return std::string(info.param == 0 ? "Root" : "Owner");
                         });

// A run that cannot keep the owner, the group or both: by a user other than
// the owner, or by root without the right to give files away.
struct KeptOwnerCase {
  const char* name;
  uid_t runner;
  gid_t runner_group;
  std::vector<unsigned> runner_groups;
  bool without_chown_capability;
  mode_t mode;
  mode_t expected_mode;
  Owner expected_owner;
};

void PrintTo(const KeptOwnerCase& c, std::ostream* os) { *os << c.name; }

class KeptOwnerTest : public RightsTest, public testing::WithParamInterface<KeptOwnerCase> {};

// config_data.c is alice's, of the project group, in a folder open to all.
TEST_P(KeptOwnerTest, NoOneGainsARightOrASetIdBit) {
  const KeptOwnerCase& c = GetParam();
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, c.mode);
  RunOptions options;
  options.user = c.runner;
  options.group = c.runner_group;
  options.supplementary_groups = c.runner_groups;
  options.without_chown_capability = c.without_chown_capability;
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(folder_ / kInput), c.expected_owner);
  EXPECT_EQ(ModeOf(folder_ / kInput), c.expected_mode);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(
    Runners, KeptOwnerTest,
    testing::Values(
        // Everything is kept, the set-id bits too, though the owner's own
        // writes would clear them.
        KeptOwnerCase{"Owner", kAlice, kProject, {}, false, 06755, 06755, Owner{kAlice, kProject}},
        // The group is kept; the set-user-ID bit would be bob's.
        KeptOwnerCase{"MemberOfTheGroup",
                      kBob,
                      kUsers,
                      {kProject},
                      false,
                      04775,
                      0775,
                      Owner{kBob, kProject}},
        // Neither is kept: the users group gets what everyone had.
        KeptOwnerCase{
            "OutsiderOfTheGroup", kBob, kUsers, {}, false, 02664, 0644, Owner{kBob, kUsers}},
        KeptOwnerCase{
            "RootWithoutTheRightToGiveFilesAway", 0, 0, {}, true, 04755, 0755, Owner{0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A list gives the mode's group bits its mask as soon as it is set: a group
// that was not kept must not hold the old group's rights through it, even
// before the mode bits follow.
TEST_F(RightsTest, GroupNotKeptGetsNoRightFromTheAccessList) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0664);
  if (!SetAccessControlList(folder_ / kInput)) GTEST_SKIP() << "setfacl is missing or failed";
  RunOptions options;
  options.user = kBob;
  options.group = kUsers;
  PausedTool tool(folder_.path(), "fchmod:1", options);
  ASSERT_TRUE(tool.WaitUntilPaused());
  const unsigned mode = ModeOf(folder_ / kWorking);
  EXPECT_EQ((mode >> 3) & ~mode & 07, 0u) << "ecd_temp has mode 0" << std::oct << mode;
  ExpectSuccess(tool.ResumeAndWait());
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kBob, kUsers}));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0644u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// In a user namespace that maps only root and nobody, alice's file shows as
// owned by the overflow id; giving the new file to that id would give it to
// the real nobody.
TEST_F(RightsTest, OwnerShownAsTheOverflowIdIsNotCopied) {
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
  RunOptions options;
  options.only_mapped_ids = {0, kNobody};
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{0, 0}));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0644u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// Another program gives config_data.c's empty attribute a value right after
// the tool has asked for its size: the edit is noticed, and what ecd_temp got
// is the old value or the new one, never a run of zeros.
TEST_F(RightsTest, AttributeThatGrowsWhileReadIsCopiedWhole) {
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  if (setxattr(input.c_str(), "user.grows", "", 0, 0) != 0) {
    GTEST_SKIP() << "this file system holds no user attributes";
  }
  const std::string grown = "new value!!";
  RunOptions options;
  options.environment = PreloadedCalls({{"CFGRENUM_GROW_ATTRIBUTE", "user.grows=" + grown}});
  ExpectIoFailure(RunTool(folder_.path(), options), "I/O error 32.");
  std::string value(64, '\0');
  const ssize_t size =
      getxattr((folder_ / kWorking).c_str(), "user.grows", value.data(), value.size());
  value.resize(std::max<ssize_t>(size, 0));
  EXPECT_TRUE(value == grown || value.empty()) << testing::PrintToString(value);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

}  // namespace
}  // namespace cfgrenum::e2e
