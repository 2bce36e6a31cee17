// Who may read, write or own the working file and the new config_data.c: no
// one whom the old config_data.c kept out, at any moment of a run or after
// it, and no one gains a right or a set-id bit through it.
#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expected_run.h"
#include "paused_tool.h"
#include "preloaded_calls.h"
#include "row_name.h"
#include "shell.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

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

// Someone other than the run, with the groups they are in.
struct User {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;
};

const User kNobodyAtAll{kNobody, kNobody, {}};
const User kBobInTheProject{kBob, kUsers, {kProject}};

// The errno with which `user`'s one try to open `path` with `flags` fails, 0
// when it opens; when it opens for writing, `bytes` are written at its start.
int OpenError(const User& user, const std::string& path, int flags = O_RDONLY,
              const std::string& bytes = "") {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.group) != 0 ||
        setuid(user.user) != 0) {
      _exit(127);
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK);
    if (fd < 0) _exit(errno);
    const bool written = bytes.empty() || pwrite(fd, bytes.data(), bytes.size(), 0) ==
                                              static_cast<ssize_t>(bytes.size());
    _exit(written ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OtherUsersOpenError(const std::string& path) { return OpenError(kNobodyAtAll, path); }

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
  std::vector<std::pair<std::string, std::string>> preloaded_settings = {};
};

class FailedRunTest : public RightsTest, public testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRunTest, LeavesTheWorkingFileToTheRunnerAlone) {
  constexpr std::size_t kLines = 20;
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, LargeSource(kLines));
  Give(folder_ / kInput, {kAlice, kProject}, GetParam().input_mode);
  RunOptions options;
  options.file_size_limit = GetParam().file_size_limit;
  if (!GetParam().preloaded_settings.empty()) {
    options.environment = PreloadedCalls(GetParam().preloaded_settings);
  }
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
        FailedRunCase{"FileSizeLimit", 06755, 128, "I/O error 223.", 128},
        // The steps between the rights and the rename fail, as on a full file
        // system or a failing device.
        FailedRunCase{"FlushFailed",
                      02754,
                      0,
                      "I/O error 112.",
                      std::string::npos,
                      {{"CFGRENUM_FAIL_FILE_SYNC", std::to_string(ENOSPC)}}},
        FailedRunCase{"InputCloseFailed",
                      02754,
                      0,
                      "I/O error 1117.",
                      std::string::npos,
                      {{"CFGRENUM_FAIL_INPUT_CLOSE", std::to_string(EIO)}}}),
    RowName());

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
  bool without_fsetid_capability = false;
};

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
  options.without_fsetid_capability = c.without_fsetid_capability;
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
        // Neither is kept: the users group gets what everyone had, which
        // lets bob write, as only one who may is let replace it.
        KeptOwnerCase{
            "OutsiderOfTheGroup", kBob, kUsers, {}, false, 02646, 0644, Owner{kBob, kUsers}},
        KeptOwnerCase{
            "RootWithoutTheRightToGiveFilesAway", 0, 0, {}, true, 04755, 0755, Owner{0, 0}},
        // The project could not read it while everyone else could; its
        // members are among everyone else now.
        KeptOwnerCase{"GroupShutOut", kCarol, kUsers, {}, false, 0606, 0600, Owner{kCarol, kUsers}},
        // The owner may give herself write, and keeps her file.
        KeptOwnerCase{"OwnerOfAFileOnlyOthersMayWrite",
                      kAlice,
                      kUsers,
                      {kProject},
                      false,
                      0446,
                      0446,
                      Owner{kAlice, kProject}},
        // Alice could read her file and the project could write it: she
        // falls into the group or others, and must not write it now.
        KeptOwnerCase{"OldOwnerBelowTheGroup",
                      kBob,
                      kUsers,
                      {kProject},
                      false,
                      0464,
                      0444,
                      Owner{kBob, kProject}},
        // Alice may not give her file to a group she is not in.
        KeptOwnerCase{
            "OwnerOutsideTheGroup", kAlice, kUsers, {}, false, 06775, 04755, Owner{kAlice, kUsers}},
        // Only a member of the group, or one with CAP_FSETID, may set a
        // set-group-ID bit: the system drops it without a word.
        KeptOwnerCase{"RootWithoutTheRightToKeepSetGroupId",
                      0,
                      0,
                      {},
                      false,
                      06775,
                      04775,
                      Owner{kAlice, kProject},
                      true}),
    RowName());

// A list gives the mode's group bits its mask as soon as it is set: a group
// that was not kept must not hold the old group's rights through it, even
// before the mode bits follow.
TEST_F(RightsTest, GroupNotKeptGetsNoRightFromTheAccessList) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0664);
  if (!SetAccessControlList(folder_ / kInput)) GTEST_SKIP() << "setfacl is missing or failed";
  // Bob may write it, as only one who may is let replace it.
  ASSERT_TRUE(RunCommand("setfacl -m u:2002:rw " + folder_ / kInput));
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
  RunOptions options;
  options.only_mapped_ids = {{0, 1}, {kNobody, 1}};
  if (const std::string refusal = UserNamespaceRefusal(options.only_mapped_ids); !refusal.empty()) {
    GTEST_SKIP() << refusal;
  }
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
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

// The real nobody's file, in a user namespace that maps it and every id up
// to 65535: it shows as the overflow id, as an unmapped owner would, but the
// kernel let root open it as only a process privileged over its owner may.
// That says nothing of the group, which then stays root's.
TEST_F(RightsTest, RealOverflowIdIsKeptWhereTheNamespaceMapsIt) {
  RunOptions options;
  options.only_mapped_ids = {{0, 65536}};
  if (const std::string refusal = UserNamespaceRefusal(options.only_mapped_ids); !refusal.empty()) {
    GTEST_SKIP() << refusal;
  }
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kNobody, kNobody}, 0664);
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kNobody, 0}));
  EXPECT_EQ(ModeOf(folder_ / kInput), 0644u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// A set-id file whose rights let someone other than the run write: that
// someone writes into ecd_temp at each step of giving the rights, with the
// text complete. Whatever the moment, their bytes never stand under a set-id
// bit: either the kernel cleared the bits, or the run failed.
struct ForeignWriteCase {
  const char* name;
  Owner input_owner;
  mode_t mode;
  const char* access_list_entry;  // added with setfacl -m; null for none
  User writer;
};

class ForeignWriteTest : public RightsTest, public testing::WithParamInterface<ForeignWriteCase> {};

// Each call by which a run may give rights, and the flush after them; a run
// that makes no such call goes past it.
constexpr const char* kRightsSteps[] = {"fchown:1", "fsetxattr:1", "fchmod:1", "fchmod:2",
                                        "fsync:1"};

TEST_P(ForeignWriteTest, NoSetIdBitOverAnotherUsersBytes) {
  const ForeignWriteCase& c = GetParam();
  const std::string foreign = "int stolen;";
  for (const char* step : kRightsSteps) {
    SCOPED_TRACE(step);
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    folder.Write(kInput, kShortSource);
    Give(folder / kInput, c.input_owner, c.mode);
    if (c.access_list_entry != nullptr &&
        !RunCommand("setfacl -m " + std::string(c.access_list_entry) + " " + folder / kInput)) {
      GTEST_SKIP() << "setfacl is missing or failed";
    }
    PausedTool tool(folder.path(), step);
    if (tool.WaitUntilPaused()) {
      OpenError(c.writer, folder / kWorking, O_WRONLY, foreign);
    }
    const RunResult result = tool.ResumeAndWait();
    const Files files = folder.Contents();
    if (result.exit_status == 0) {
      ExpectSuccess(result);
      const bool own_text = files == Files{{kInput, kShortRenumbered}};
      EXPECT_TRUE(own_text || (ModeOf(folder / kInput) & 06000) == 0)
          << "mode 0" << std::oct << ModeOf(folder / kInput) << " over "
          << testing::PrintToString(files);
    } else {
      // Only the watch fails a run here, which saw the write: the text that
      // someone else changed is not kept.
      ExpectIoFailure(result, "I/O error 32.");
      EXPECT_EQ(files, (Files{{kInput, kShortSource}}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ForeignWriteTest,
                         testing::Values(ForeignWriteCase{"GroupMemberUnderRootsSetUserId",
                                                          {0, kProject},
                                                          04775,
                                                          nullptr,
                                                          kBobInTheProject},
                                         ForeignWriteCase{"GroupMemberUnderAlicesSetUserId",
                                                          {kAlice, kProject},
                                                          04775,
                                                          nullptr,
                                                          kBobInTheProject},
                                         ForeignWriteCase{"OwnerOutsideTheGroupUnderSetGroupId",
                                                          {kCarol, kProject},
                                                          02755,
                                                          nullptr,
                                                          User{kCarol, kUsers, {}}},
                                         ForeignWriteCase{"NamedUserUnderSetUserId",
                                                          {0, kProject},
                                                          04755,
                                                          "u:2003:rwx",
                                                          User{kCarol, kUsers, {}}}),
                         RowName());

// Root keeps alice as the owner: alice may write between the change of owner
// and the mode call that adds the set-id bit, which the kernel then does not
// answer, or just as that call comes, when her write is told a moment later.
// The run finds out and fails, and removes ecd_temp, whose text alice could
// have changed.
class NewOwnersWriteTest : public RightsTest, public testing::WithParamInterface<const char*> {};

TEST_P(NewOwnersWriteTest, FailsTheRun) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 04775);
  PausedTool tool(folder_.path(), GetParam());
  ASSERT_TRUE(tool.WaitUntilPaused());
  const std::string foreign = "int stolen;";
  EXPECT_EQ(OpenError(User{kAlice, kProject, {}}, folder_ / kWorking, O_WRONLY, foreign), 0);
  ExpectIoFailure(tool.ResumeAndWait(), "I/O error 32.");
  EXPECT_EQ(ModeOf(folder_ / kInput), 04775u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}}));
}

INSTANTIATE_TEST_SUITE_P(Moments, NewOwnersWriteTest,
                         testing::Values("fchmod:1",  // before the mode call
                                         "fsync:1"),  // after it, before the rename
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "BeforeTheMode" : "AfterTheMode");
                         });

// Another user who opens ecd_temp for writing, as hard as they may, keeps
// the descriptor open past the run and writes through a shared mapping of it
// only afterwards: a write that raises no event and clears no set-id bit.
class HeldMapping {
 public:
  // Tries at once; Opened says with what success.
  HeldMapping(const User& user, const std::string& path) {
    if (pipe2(go_, O_CLOEXEC) != 0 || pipe2(report_, O_CLOEXEC) != 0) return;
    child_ = fork();
    if (child_ != 0) {
      close(go_[0]);
      close(report_[1]);
      if (read(report_[0], &open_error_, sizeof open_error_) != sizeof open_error_) {
        open_error_ = -1;
      }
      return;
    }
    close(go_[1]);
    close(report_[0]);
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.group) != 0 ||
        setuid(user.user) != 0) {
      _exit(127);
    }
    // The owner may first give themselves the right to write.
    chmod(path.c_str(), 0600);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    int error = fd < 0 ? errno : 0;
    void* mapped = MAP_FAILED;
    if (fd >= 0) {
      mapped = mmap(nullptr, kForeign.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped == MAP_FAILED) error = errno;
    }
    if (write(report_[1], &error, sizeof error) != sizeof error) _exit(127);
    char go;
    if (read(go_[0], &go, 1) != 1 || mapped == MAP_FAILED) _exit(0);
    std::memcpy(mapped, kForeign.data(), kForeign.size());
    msync(mapped, kForeign.size(), MS_SYNC);
    _exit(0);
  }
  HeldMapping(const HeldMapping&) = delete;
  HeldMapping& operator=(const HeldMapping&) = delete;
  ~HeldMapping() { WriteAndLetGo(); }

  // 0 when the file was opened and mapped; the errno otherwise.
  int OpenError() const { return open_error_; }

  // Writes through the mapping, if there is one, and ends.
  void WriteAndLetGo() {
    if (child_ <= 0) return;
    const char go = 1;
    (void)!write(go_[1], &go, 1);
    close(go_[1]);
    close(report_[0]);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }

  // At least as long as the text, so that the mapping reaches no byte past it.
  static inline const std::string kForeign = "int stolen;";

 private:
  int go_[2] = {-1, -1};
  int report_[2] = {-1, -1};
  pid_t child_ = -1;
  int open_error_ = -1;
};

// Root keeps the owner, who is not the runner: from the change of owner
// until the rename, that owner could open ecd_temp and keep the descriptor.
// Any such open fails the run, and the file they opened is removed, so that
// what they write later reaches nothing.
struct OpenedByTheNewOwnerCase {
  const char* name;
  Owner input_owner;
  mode_t mode;
};

// The moments: before the watch is set up, before the mode call, before the
// flush.
constexpr const char* kNewOwnerMoments[] = {"inotify_add_watch:1", "fchmod:1", "fsync:1"};

class OpenedByTheNewOwnerTest : public RightsTest,
                                public testing::WithParamInterface<OpenedByTheNewOwnerCase> {};

TEST_P(OpenedByTheNewOwnerTest, FailsTheRunAndLeavesThemNothing) {
  const OpenedByTheNewOwnerCase& c = GetParam();
  const User owner{c.input_owner.user, kUsers, {}};
  for (const char* moment : kNewOwnerMoments) {
    SCOPED_TRACE(moment);
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    folder.Write(kInput, kShortSource);
    Give(folder / kInput, c.input_owner, c.mode);
    PausedTool tool(folder.path(), moment);
    ASSERT_TRUE(tool.WaitUntilPaused());
    HeldMapping held(owner, folder / kWorking);
    const RunResult result = tool.ResumeAndWait();
    if (held.OpenError() != 0) {
      // Before the change of owner the file is root's alone.
      EXPECT_EQ(held.OpenError(), EACCES);
      ExpectSuccess(result);
      EXPECT_EQ(folder.Contents(), (Files{{kInput, kShortRenumbered}}));
      continue;
    }
    ExpectIoFailure(result, "I/O error 32.");
    held.WriteAndLetGo();
    EXPECT_EQ(folder.Contents(), (Files{{kInput, kShortSource}}));
    EXPECT_EQ(ModeOf(folder / kInput), c.mode);
    EXPECT_EQ(OwnerOf(folder / kInput), c.input_owner);
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, OpenedByTheNewOwnerTest,
                         testing::Values(
                             // The owner is not in the group and may not write: with the
                             // descriptor they would own a program running set-group-ID project.
                             OpenedByTheNewOwnerCase{
                                 "OutsideTheGroupUnderSetGroupId", {kCarol, kProject}, 02575},
                             // The group is root's own: only the owner changes.
                             OpenedByTheNewOwnerCase{"InRootsGroup", {kCarol, 0}, 02575}),
                         RowName());

// A run that fails after the rights were given takes them back owner first:
// the owner that root kept can then no longer change the mode. They try at
// each call of the take-back.
class TakeBackTest : public RightsTest, public testing::WithParamInterface<const char*> {};

TEST_P(TakeBackTest, LeavesTheOldOwnerNoWayToChangeTheMode) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 04775);
  RunOptions options;
  options.environment = {{"CFGRENUM_FAIL_FILE_SYNC", std::to_string(EIO)}};
  PausedTool tool(folder_.path(), GetParam(), options);
  ASSERT_TRUE(tool.WaitUntilPaused());
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kProject) != 0 || setuid(kAlice) != 0) _exit(127);
    _exit(chmod((folder_ / kWorking).c_str(), 0666) == 0 ? 0 : errno);
  }
  waitpid(child, nullptr, 0);
  ExpectIoFailure(tool.ResumeAndWait(), "I/O error 1117.");
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{0, 0}));
  EXPECT_EQ(OtherUsersOpenError(folder_ / kWorking), EACCES);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Calls, TakeBackTest, testing::Values("fchown:2", "fchmod:2"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "Owner" : "Mode");
                         });

// Root that may give a file away but not change the mode of another's file
// (a container started without CAP_FOWNER): the refused mode call fails the
// run, which must not leave config_data.c replaced by a file of mode 0600.
TEST_F(RightsTest, RefusedModeCallFailsTheRun) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
  RunOptions options;
  options.without_fowner_capability = true;
  ExpectIoFailure(RunTool(folder_.path(), options), "File access denied.");
  EXPECT_EQ(ModeOf(folder_ / kInput), 0644u);
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kAlice, kProject}));
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{0, 0}));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

// A watch that the system cannot give: the run says so, and leaves
// config_data.c untouched and ecd_temp to root alone.
struct WatchUnavailableCase {
  const char* name;
  const char* failure;  // CFGRENUM_FAIL_WATCH
};

class WatchUnavailableTest : public RightsTest,
                             public testing::WithParamInterface<WatchUnavailableCase> {};

TEST_P(WatchUnavailableTest, SaysSoAndChangesNothing) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
  RunOptions options;
  options.environment = PreloadedCalls({{"CFGRENUM_FAIL_WATCH", GetParam().failure}});
  ExpectIoFailure(RunTool(folder_.path(), options), "I/O error 50.");
  EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kAlice, kProject}));
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{0, 0}));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WatchUnavailableTest,
    testing::Values(WatchUnavailableCase{"NoProc", "inotify_add_watch=2"},
                    WatchUnavailableCase{"WatchesUsedUp", "inotify_add_watch=28"},
                    WatchUnavailableCase{"InstancesUsedUp", "inotify_init1=24"}),
    RowName());

// The same without the preloaded library: /proc hidden under an empty file
// system, as in a mount namespace without it.
TEST_F(RightsTest, NoProcSaysSo) {
  if (std::getenv("CFGRENUM_SANITIZED_TOOL") != nullptr) {
    GTEST_SKIP() << "the sanitizers' own start-up reads /proc and warns without it";
  }
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
  const PrivateMount hidden("none", "/proc", "tmpfs");
  if (!hidden.failure().empty()) GTEST_SKIP() << hidden.failure();
  ExpectIoFailure(RunTool(folder_.path()), "I/O error 50.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

// A capability, which any write or change of owner clears, is kept.
TEST_F(RightsTest, CapabilityIsKept) {
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chmod(input.c_str(), 0755), 0);
  // Version 2, effective, permitted: cap_net_bind_service (10).
  const std::uint32_t capability[5] = {htole32(0x02000001), htole32(1u << 10), 0, 0, 0};
  if (setxattr(input.c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
    GTEST_SKIP() << "cannot set a capability here: " << std::strerror(errno);
  }
  std::string before(64, '\0');
  before.resize(std::max<ssize_t>(
      getxattr(input.c_str(), "security.capability", before.data(), before.size()), 0));
  ExpectSuccess(RunTool(folder_.path()));
  std::string after(64, '\0');
  after.resize(std::max<ssize_t>(
      getxattr(input.c_str(), "security.capability", after.data(), after.size()), 0));
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(ModeOf(input), 0755u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// The owner shuts others out of config_data.c during a run and appends a
// secret: the run fails, and ecd_temp is left to the owner alone.
struct TightenedCase {
  const char* name;
  const char* tighten;  // a command, run on config_data.c
};

class TightenedDuringTheRunTest : public RightsTest,
                                  public testing::WithParamInterface<TightenedCase> {};

TEST_P(TightenedDuringTheRunTest, LeavesTheWorkingFileToTheRunnerAlone) {
  ASSERT_EQ(chown(folder_.path().c_str(), kAlice, kProject), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  Give(input, {kAlice, kProject}, 0644);
  if (!RunCommand("setfacl -m u:2002:r " + input)) GTEST_SKIP() << "setfacl is missing or failed";
  RunOptions options;
  options.user = kAlice;
  options.group = kProject;
  PausedTool tool(folder_.path(), kBeforeTheSwap, options);
  ASSERT_TRUE(tool.WaitUntilPaused());
  EXPECT_TRUE(RunCommand(std::string(GetParam().tighten) + " " + input));
  const std::string secret = "int secret;";
  folder_.Write(kInput, kShortSource + secret);
  ExpectIoFailure(tool.ResumeAndWait(), "I/O error 32.");
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{kAlice, kProject}));
  EXPECT_EQ(getxattr((folder_ / kWorking).c_str(), "system.posix_acl_access", nullptr, 0), -1);
  EXPECT_EQ(OpenError(kBobInTheProject, folder_ / kWorking), EACCES);
  EXPECT_EQ(OtherUsersOpenError(folder_ / kWorking), EACCES);
  EXPECT_EQ(folder_.Contents(),
            (Files{{kInput, kShortSource + secret}, {kWorking, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Changes, TightenedDuringTheRunTest,
                         testing::Values(TightenedCase{"ModeTo600", "chmod 600"},
                                         TightenedCase{"AccessListTightened",
                                                       "setfacl -m u:2002:-,o::-"}),
                         RowName());

// A setgid folder gives the new file its group, `other`, which the old list
// shut out by name: its members must not read through the owning-group
// entry, which carol's run cannot keep for the project. Everyone else still
// reads it, by the old owning group's own entry.
TEST_F(RightsTest, GroupShutOutByNameGainsNothingAsTheNewGroup) {
  constexpr gid_t kOther = 3002;
  constexpr uid_t kDave = 2004;
  ASSERT_EQ(chown(folder_.path().c_str(), 0, kOther), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 02777), 0);
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  Give(input, {kAlice, kProject}, 0644);
  // Carol may write it, as only one who may is let replace it.
  if (!RunCommand("setfacl -m g:3002:-,u:2003:rw " + input)) {
    GTEST_SKIP() << "setfacl is missing or failed";
  }
  const User dave{kDave, kOther, {kOther}};
  ASSERT_EQ(OpenError(dave, input), EACCES);
  RunOptions options;
  options.user = kCarol;
  options.group = kUsers;
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(input), (Owner{kCarol, kOther}));
  EXPECT_EQ(OpenError(dave, input), EACCES);
  EXPECT_EQ(ModeOf(input), 0644u);
  EXPECT_EQ(OtherUsersOpenError(input), 0);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// fchown fails with an error that is no refusal: an interrupted call is made
// again; any other ends the run with config_data.c untouched.
struct ChownFailureCase {
  const char* name;
  int error;
  const char* message_line;  // null for success
};

class ChownFailureTest : public RightsTest, public testing::WithParamInterface<ChownFailureCase> {};

TEST_P(ChownFailureTest, OnlyARefusalKeepsLess) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, {kAlice, kProject}, 0644);
  RunOptions options;
  options.environment =
      PreloadedCalls({{"CFGRENUM_FAIL_FCHOWN", std::to_string(GetParam().error)}});
  const RunResult result = RunTool(folder_.path(), options);
  if (GetParam().message_line == nullptr) {
    ExpectSuccess(result);
    EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kAlice, kProject}));
    EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  } else {
    ExpectIoFailure(result, GetParam().message_line);
    EXPECT_EQ(OwnerOf(folder_ / kInput), (Owner{kAlice, kProject}));
    EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
    EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{0, 0}));
    EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ChownFailureTest,
                         testing::Values(ChownFailureCase{"Interrupted", EINTR, nullptr},
                                         ChownFailureCase{"DeviceFailed", EIO, "I/O error 1117."}),
                         RowName());

// Bob may write the folder but not alice's config_data.c: he must not replace
// it, as Windows would not let him delete it. The run stops where a read-only
// file stops it, and leaves ecd_temp to bob alone.
struct NotWritableCase {
  const char* name;
  mode_t mode;
  const char* access_list_entry;  // added with setfacl -m; null for none
  gid_t group = kProject;         // alice's file's
};

class NotWritableToTheRunnerTest : public RightsTest,
                                   public testing::WithParamInterface<NotWritableCase> {};

TEST_P(NotWritableToTheRunnerTest, IsNotReplaced) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  Give(input, {kAlice, GetParam().group}, GetParam().mode);
  if (GetParam().access_list_entry != nullptr &&
      !RunCommand("setfacl -m " + std::string(GetParam().access_list_entry) + " " + input)) {
    GTEST_SKIP() << "setfacl is missing or failed";
  }
  const unsigned mode = ModeOf(input);
  RunOptions options;
  options.user = kBob;
  options.group = kUsers;
  ExpectIoFailure(RunTool(folder_.path(), options), "File access denied.");
  EXPECT_EQ(OwnerOf(input), (Owner{kAlice, GetParam().group}));
  EXPECT_EQ(ModeOf(input), mode);
  EXPECT_EQ(OwnerOf(folder_ / kWorking), (Owner{kBob, kUsers}));
  EXPECT_EQ(ModeOf(folder_ / kWorking), 0600u);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Files, NotWritableToTheRunnerTest,
                         testing::Values(NotWritableCase{"OthersMayOnlyRead", 0644, nullptr},
                                         // The mode bits let everyone write; bob's
                                         // own entry does not.
                                         NotWritableCase{"NamedEntryMayOnlyRead", 0666, "u:2002:r"},
                                         // Bob owns no file whose group has his number.
                                         NotWritableCase{"GroupNumberedAsTheRunner", 0644, nullptr,
                                                         kBob}),
                         RowName());

// Someone plants config_data.c as a link to a file that the runner may read
// and they may not: reading through it would copy that text into a file of
// their folder. Only the runner's own link is followed.
struct ForeignLinkCase {
  const char* name;
  uid_t link_owner;
  int runner;
  mode_t hidden_folder_mode;  // of the folder that holds the file linked to
};

class ForeignLinkTest : public RightsTest, public testing::WithParamInterface<ForeignLinkCase> {};

TEST_P(ForeignLinkTest, IsRefusedBeforeAnythingIsWritten) {
  const ForeignLinkCase& c = GetParam();
  ScratchFolder hidden;
  ASSERT_EQ(chmod(hidden.path().c_str(), c.hidden_folder_mode), 0);
  hidden.Write("secret.txt", kShortSource);
  ASSERT_EQ(chmod((hidden / "secret.txt").c_str(), 0644), 0);
  ASSERT_EQ(chown(folder_.path().c_str(), kAlice, kProject), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  ASSERT_EQ(symlink((hidden / "secret.txt").c_str(), (folder_ / kInput).c_str()), 0);
  ASSERT_EQ(lchown((folder_ / kInput).c_str(), c.link_owner, kProject), 0);
  RunOptions options;
  options.user = c.runner;
  options.group = kProject;
  ExpectIoFailure(RunTool(folder_.path(), options), "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, "-> " + hidden / "secret.txt"}}));
  EXPECT_EQ(hidden.Contents(), (Files{{"secret.txt", kShortSource}}));
}

INSTANTIATE_TEST_SUITE_P(Links, ForeignLinkTest,
                         testing::Values(ForeignLinkCase{"AlicesForRoot", kAlice, 0, 0700},
                                         // Root's link in a folder that bob may write.
                                         ForeignLinkCase{"RootsForBob", 0, kBob, 0755}),
                         RowName());

// config_data.c is a link from a file system without access lists to alice's
// 0640 file, whose list shuts the project out (g::---) and lets carol read by
// name. The mode's group bits were the list's mask; the copy, which cannot
// carry the list, must not give them to the project as its own.
TEST_F(RightsTest, GroupGainsNothingWhereTheListCannotBeCarried) {
  ScratchFolder elsewhere;
  ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
  const std::string linked = elsewhere / "linked.c";
  elsewhere.Write("linked.c", kShortSource);
  Give(linked, {kAlice, kProject}, 0640);
  if (!RunCommand("setfacl -m g::-,u:2003:r " + linked)) {
    GTEST_SKIP() << "setfacl is missing or failed";
  }
  ASSERT_EQ(ModeOf(linked), 0640u);
  const PrivateMount ramfs("cfgrenum-ramfs", folder_.path(), "ramfs");
  if (!ramfs.failure().empty()) GTEST_SKIP() << ramfs.failure();
  const std::string input = folder_ / kInput;
  ASSERT_EQ(symlink(linked.c_str(), input.c_str()), 0);
  const User dave_in_the_project{2004, kUsers, {kProject}};
  ASSERT_EQ(OpenError(dave_in_the_project, input), EACCES);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(OwnerOf(input), (Owner{kAlice, kProject}));
  EXPECT_EQ(ModeOf(input), 0600u);
  EXPECT_EQ(OpenError(dave_in_the_project, input), EACCES);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(elsewhere.Contents(), (Files{{"linked.c", kShortSource}}));
}

// Alice's list gives her own name write, which her owner entry (user::r--)
// shadows while she owns the file, and the project rw-. Bob, of the project,
// runs and becomes the owner: alice must not gain the write that her entry
// names, nor the project's, since she might be one of its members: the
// project, whose group is kept, keeps only what alice had.
TEST_F(RightsTest, OldOwnerGainsNothingFromHerNamedEntry) {
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  Give(input, {kAlice, kProject}, 0464);
  if (!RunCommand("setfacl -m u:2001:rw " + input)) GTEST_SKIP() << "setfacl is missing or failed";
  const User alice{kAlice, kUsers, {}};
  const User dave_in_the_project{2004, kUsers, {kProject}};
  ASSERT_EQ(OpenError(alice, input, O_WRONLY), EACCES);
  RunOptions options;
  options.user = kBob;
  options.group = kUsers;
  options.supplementary_groups = {kProject};
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(input), (Owner{kBob, kProject}));
  EXPECT_EQ(OpenError(alice, input, O_WRONLY), EACCES);
  EXPECT_EQ(OpenError(alice, input), 0);
  EXPECT_EQ(OpenError(dave_in_the_project, input, O_WRONLY), EACCES);
  EXPECT_EQ(OpenError(dave_in_the_project, input), 0);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// Root in a user namespace that maps only some ids: an owner or group that it
// does not map shows as the overflow id, which stands for someone else there
// and is not copied. The kernel's word for the owner (root may open the file
// as only one privileged over its owner may) says nothing of the group.
struct OverflowIdCase {
  const char* name;
  IdRanges users;
  IdRanges groups;  // empty for the same as `users`
  Owner input;
  mode_t mode;
  Owner expected_owner;
  mode_t expected_mode;
};

class OverflowIdTest : public RightsTest, public testing::WithParamInterface<OverflowIdCase> {};

TEST_P(OverflowIdTest, StandsForNoOneTheFileHad) {
  const OverflowIdCase& c = GetParam();
  RunOptions options;
  options.only_mapped_ids = c.users;
  options.only_mapped_group_ids = c.groups;
  if (const std::string refusal = UserNamespaceRefusal(c.users, c.groups); !refusal.empty()) {
    GTEST_SKIP() << refusal;
  }
  folder_.Write(kInput, kShortSource);
  Give(folder_ / kInput, c.input, c.mode);
  ExpectSuccess(RunTool(folder_.path(), options));
  EXPECT_EQ(OwnerOf(folder_ / kInput), c.expected_owner);
  EXPECT_EQ(ModeOf(folder_ / kInput), c.expected_mode);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// Root, nobody and fourteen more single ids: a map of sixteen lines.
IdRanges SixteenLines() {
  IdRanges ranges{{0, 1}, {kNobody, 1}};
  for (unsigned id = 10; ranges.size() < 16; id += 2) ranges.emplace_back(id, 1);
  return ranges;
}

// Every id but -1, in seventeen lines.
IdRanges EveryIdInSeventeenLines() {
  constexpr unsigned kCount = 4294967295u / 17;
  IdRanges ranges;
  for (unsigned i = 0; i < 17; ++i) ranges.emplace_back(i * kCount, kCount);
  return ranges;
}

INSTANTIATE_TEST_SUITE_P(
    Namespaces, OverflowIdTest,
    testing::Values(
        // As in a rootless container: the group shows as its nogroup.
        OverflowIdCase{"UnmappedGroupOfAMappedOwner",
                       {{0, 1}, {kAlice, 1}, {kNobody, 1}},
                       {},
                       {kAlice, kProject},
                       02775,
                       {kAlice, 0},
                       0755},
        // Nor is the overflow id itself mapped: no group could be given.
        OverflowIdCase{"UnmappedGroupAndNogroup",
                       {{0, 1}, {kAlice, 1}},
                       {},
                       {kAlice, kProject},
                       02775,
                       {kAlice, 0},
                       0755},
        // Every user is mapped, not every group.
        OverflowIdCase{"GroupByItsOwnMap",
                       {{0, 4294967295u}},
                       {{0, 1}, {kNobody, 1}},
                       {kAlice, kProject},
                       0664,
                       {kAlice, 0},
                       0644},
        OverflowIdCase{
            "SixteenLineMap", SixteenLines(), {}, {kAlice, kProject}, 0644, {0, 0}, 0644},
        OverflowIdCase{"EveryIdMappedInSeventeenLines",
                       EveryIdInSeventeenLines(),
                       {},
                       {kNobody, kNobody},
                       0664,
                       {kNobody, kNobody},
                       0664}),
    RowName());

}  // namespace
}  // namespace cfgrenum::e2e
