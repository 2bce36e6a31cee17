// What the new config_data.c keeps of the file it replaces (owner, access-
// control list, extended attributes), what it never takes from a stale
// ecd_temp, and the file systems and folders a user may run the tool in.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "expected_run.h"
#include "preloaded_calls.h"
#include "row_name.h"
#include "shell.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

constexpr int kNobody = 65534;
constexpr char kNeedsRoot[] = "needs root, to give files to other users";

// A file's extended attributes by name, its access-control list among them.
using Attributes = std::map<std::string, std::string>;

Attributes AttributesOf(const std::string& path) {
  Attributes attributes;
  std::string names(65536, '\0');
  const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    std::string value(65536, '\0');
    const ssize_t length = getxattr(path.c_str(), names.c_str() + at, value.data(), value.size());
    value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    attributes[names.c_str() + at] = value;
  }
  return attributes;
}

// False when the file system, or this caller, cannot have that attribute.
bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

class ReplacementTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolIsNative())
      GTEST_SKIP() << "POSIX owners and attributes; the Windows build has its own";
  }

  ScratchFolder folder_;
};

struct OwnerCase {
  const char* name;
  uid_t user;
  gid_t group;
};

class OwnerTest : public ReplacementTest, public testing::WithParamInterface<OwnerCase> {};

// The tool runs as root, so its working file starts as 0:0.
TEST_P(OwnerTest, ReplacementKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chown((folder_ / kInput).c_str(), GetParam().user, GetParam().group), 0);
  ExpectSuccess(RunTool(folder_.path()));
  struct stat info {};
  ASSERT_EQ(stat((folder_ / kInput).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, GetParam().user);
  EXPECT_EQ(info.st_gid, GetParam().group);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnerTest,
                         testing::Values(OwnerCase{"OtherUserAndGroup", 4242, 4343},
                                         OwnerCase{"OtherGroupOnly", 0, kNobody},
                                         OwnerCase{"OtherUserOnly", 4242, 0}),
                         RowName());

// Permission bits that the new config_data.c keeps, with its owner: the
// set-id bits of another user's program must outlast the change of owner, and
// a file that its group or the others may write is not read-only.
struct ModeCase {
  const char* name;
  mode_t mode;
  int user = -1;  // the owner and group given to config_data.c; -1 to leave the caller's
  int group = -1;
};

class ModeTest : public ReplacementTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, ReplacementKeepsTheModeAndTheOwner) {
  const ModeCase& c = GetParam();
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  if (c.user >= 0) {
    if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    ASSERT_EQ(chown(input.c_str(), c.user, c.group), 0);
  }
  ASSERT_EQ(chmod(input.c_str(), c.mode), 0);  // after chown, which clears set-id bits
  struct stat before {};
  ASSERT_EQ(stat(input.c_str(), &before), 0);
  ExpectSuccess(RunTool(folder_.path()));
  struct stat after {};
  ASSERT_EQ(stat(input.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         testing::Values(ModeCase{"OwnerOnly", 0600},
                                         ModeCase{"SetIdProgramOfAnotherUser", 06755, 4242, 4343},
                                         ModeCase{"SetGroupId", 02755}, ModeCase{"Sticky", 01644},
                                         ModeCase{"WritableByTheGroupOnly", 0464},
                                         ModeCase{"WritableByTheOthersOnly", 0446}),
                         RowName());

bool Unmarked(const std::string&) { return true; }

// Attributes on config_data.c, on a stale ecd_temp, on both, or that the
// folder gives each new file: the new config_data.c must carry exactly those
// that the old one had.
struct AttributeCase {
  const char* name;
  // Mark the file or folder; false when this file system cannot hold the
  // marks.
  bool (*mark_input)(const std::string& path);
  bool (*mark_stale_working_file)(const std::string& path);
  bool (*mark_folder)(const std::string& path) = Unmarked;  // once its files are there
};

class AttributeTest : public ReplacementTest, public testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeTest, ReplacementCarriesExactlyTheInputsAttributes) {
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, "stale");
  chmod(input.c_str(), 0640);
  if (!GetParam().mark_input(input) || !GetParam().mark_stale_working_file(folder_ / kWorking) ||
      !GetParam().mark_folder(folder_.path())) {
    GTEST_SKIP() << "this file system holds no such attributes, or setfacl is missing";
  }
  const Attributes before = AttributesOf(input);
  const unsigned mode = ModeOf(input);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(AttributesOf(input), before);
  EXPECT_EQ(ModeOf(input), mode);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, AttributeTest,
    testing::Values(AttributeCase{"AccessControlList", SetAccessControlList, Unmarked},
                    AttributeCase{"UserAttributes",
                                  [](const std::string& path) {
                                    return SetAttribute(path, "user.origin", "hand-written") &&
                                           SetAttribute(path, "user.empty", "");
                                  },
                                  Unmarked},
                    AttributeCase{"OnlyTheStaleWorkingFile", Unmarked,
                                  [](const std::string& path) {
                                    return SetAccessControlList(path) &&
                                           SetAttribute(path, "user.stale", "1");
                                  }},
                    AttributeCase{"EachFileItsOwn",
                                  [](const std::string& path) {
                                    return SetAttribute(path, "user.a", "input");
                                  },
                                  [](const std::string& path) {
                                    return SetAttribute(path, "user.a", "stale") &&
                                           SetAttribute(path, "user.b", "stale");
                                  }},
                    // ecd_temp is born with a list that names nobody.
                    AttributeCase{"OnlyTheFoldersDefaultList", Unmarked, Unmarked,
                                  [](const std::string& path) {
                                    return RunCommand("setfacl -d -m u:nobody:rw " + path);
                                  }}),
    RowName());

// Runs as another user, in a folder of theirs with `folder_mode`, on their
// config_data.c; as root only.
class OtherUserTest : public ReplacementTest {
 protected:
  void MakeTheirs(mode_t folder_mode) {
    folder_.Write(kInput, kShortSource);
    ASSERT_EQ(chown((folder_ / kInput).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(folder_.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(folder_.path().c_str(), folder_mode), 0);
  }

  RunResult RunAsThem() {
    RunOptions options;
    options.user = kNobody;
    return RunTool(folder_.path(), options);
  }
};

// Such a folder cannot be opened, and so not flushed; the rename is done all
// the same, and the exit status must say so.
TEST_F(OtherUserTest, FolderTheyMayWriteButNotReadEndsInSuccess) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  MakeTheirs(0300);
  if (HasFatalFailure()) return;
  ExpectSuccess(RunAsThem());
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// A stale ecd_temp of theirs in a folder of root's that they may not write:
// it cannot be removed, and the run must say so rather than blame another run.
TEST_F(OtherUserTest, StaleWorkingFileTheyMayNotRemoveIsDenied) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  const std::string stale = "an earlier run's ecd_temp";
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, stale);
  ASSERT_EQ(chmod((folder_ / kInput).c_str(), 0644), 0);
  ASSERT_EQ(chown((folder_ / kWorking).c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  ExpectIoFailure(RunAsThem(), "File access denied.");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, stale}}));
}

// Root's file that everyone may write, in a folder that everyone may write,
// is another user's to replace, though the kernel lets only a file's owner
// read it without touching its access time.
TEST_F(OtherUserTest, FileOfRootThatEveryoneMayWriteIsReplacedWithTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  const std::string input = folder_ / kInput;
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chmod(input.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  ExpectSuccess(RunAsThem());
  struct stat info {};
  ASSERT_EQ(stat(input.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(info.st_uid, static_cast<uid_t>(kNobody)) << "only root may give a file away";
  EXPECT_EQ(info.st_gid, static_cast<gid_t>(kNobody));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

// A situation in which the run cannot carry some extended attribute of
// config_data.c over: the run must still succeed, and the new file must carry
// every other attribute and none that the old one lacked.
class PassedOverTest;

struct PassedOverCase {
  const char* name;
  // Lays out config_data.c and sets the run up; gives why that cannot be done
  // here, empty when it can.
  std::string (*set_up)(PassedOverTest& test);
  std::set<std::string> out_of_reach;  // what the run cannot carry
  // What the run may or may not carry, as the order of its steps decides.
  std::set<std::string> maybe_out_of_reach = {};
};

class PassedOverTest : public OtherUserTest, public testing::WithParamInterface<PassedOverCase> {
 public:
  // Writes kShortSource to `name` in `folder`, with mode 0640 and the
  // attributes `names`; gives why not, empty when done.
  [[nodiscard]] std::string MakeInput(const ScratchFolder& folder, const std::string& name,
                                      std::initializer_list<const char*> names) {
    folder.Write(name, kShortSource);
    EXPECT_EQ(chmod((folder / name).c_str(), 0640), 0);
    for (const char* attribute : names) {
      if (!SetAttribute(folder / name, attribute, "1")) {
        return std::string("this file system holds no ") + attribute;
      }
    }
    return "";
  }

  // Makes config_data.c with the attributes `names`, in a folder of another
  // user, and runs as them; gives why not, empty when done.
  [[nodiscard]] std::string MakeTheirsWithAttributes(std::initializer_list<const char*> names) {
    if (geteuid() != 0) return kNeedsRoot;
    MakeTheirs(0700);
    options_.user = kNobody;
    return HasFatalFailure() ? "" : MakeInput(folder_, kInput, names);
  }

  // Mounts a file system that holds no extended attributes on the folder,
  // seen by this test's process and its children only; gives why not, empty
  // when mounted.
  [[nodiscard]] std::string MountFileSystemWithoutAttributes() {
    if (geteuid() != 0) return "needs root, to mount a file system";
    ramfs_.emplace("cfgrenum-ramfs", folder_.path(), "ramfs");
    return ramfs_->failure();
  }

  const ScratchFolder& folder() const { return folder_; }
  const ScratchFolder& elsewhere() const { return elsewhere_; }
  RunOptions& options() { return options_; }

 protected:
  ScratchFolder elsewhere_;  // where a link leads, outside the tool's folder
  RunOptions options_;

 private:
  std::optional<PrivateMount> ramfs_;
};

Attributes Without(Attributes attributes, const std::set<std::string>& names) {
  for (const std::string& name : names) attributes.erase(name);
  return attributes;
}

TEST_P(PassedOverTest, RunSucceedsAndCarriesEveryOtherAttribute) {
  if (const std::string refusal = GetParam().set_up(*this); !refusal.empty()) {
    GTEST_SKIP() << refusal;
  }
  if (HasFatalFailure()) return;
  const std::string input = folder_ / kInput;
  const Attributes before = AttributesOf(input);  // of the file that it leads to
  const unsigned mode = ModeOf(input);
  const Files elsewhere = elsewhere_.Contents();
  ExpectSuccess(RunTool(folder_.path(), options_));
  const std::set<std::string>& maybe = GetParam().maybe_out_of_reach;
  EXPECT_EQ(Without(AttributesOf(input), maybe),
            Without(Without(before, maybe), GetParam().out_of_reach));
  EXPECT_EQ(ModeOf(input), mode);
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(elsewhere_.Contents(), elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, PassedOverTest,
    testing::Values(
        PassedOverCase{"AttributeTheRunnerMayNotSet",
                       [](PassedOverTest& test) {
                         return test.MakeTheirsWithAttributes({"user.kept", "security.cfgrenum"});
                       },
                       {"security.cfgrenum"}},
        // Removed by another program between the listing of the names and
        // the reading of its value. The preloaded library answers as the
        // system then does: a real removal would also change config_data.c,
        // which the run may then rightly refuse to replace.
        PassedOverCase{
            "AttributeGoneWhenItsValueIsRead",
            [](PassedOverTest& test) {
              test.options().environment =
                  PreloadedCalls({{"CFGRENUM_GONE_ATTRIBUTE", "user.fleeting"}});
              return test.MakeInput(test.folder(), kInput, {"user.kept", "user.fleeting"});
            },
            {"user.fleeting"}},
        // Setting a user.* attribute needs write access to the file itself.
        PassedOverCase{"WorkingFileNotWritableToItsUser",
                       [](PassedOverTest& test) {
                         test.options().file_mode_mask = 0222;
                         return test.MakeTheirsWithAttributes({"user.kept"});
                       },
                       {},
                       {"user.kept"}},
        PassedOverCase{"InputLinkedFromAFileSystemWithoutAttributes",
                       [](PassedOverTest& test) {
                         std::string refusal = test.MountFileSystemWithoutAttributes();
                         if (refusal.empty()) {
                           refusal = test.MakeInput(test.elsewhere(), "linked", {"user.kept"});
                         }
                         if (refusal.empty()) {
                           std::filesystem::create_symlink(test.elsewhere() / "linked",
                                                           test.folder() / kInput);
                         }
                         return refusal;
                       },
                       {"user.kept"}}),
    RowName());

// config_data.c that is a link: the new file takes what the file that the
// link led to has, and that file keeps its bytes and attributes.
TEST_F(ReplacementTest, InputThatIsALinkIsReplacedWithTheAttributesOfItsTarget) {
  ScratchFolder elsewhere;
  const std::string target = elsewhere / "linked";
  elsewhere.Write("linked", kShortSource);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  if (!SetAttribute(target, "user.origin", "hand-written") || !SetAccessControlList(target)) {
    GTEST_SKIP() << "this file system holds no such attributes, or setfacl is missing";
  }
  const Attributes attributes = AttributesOf(target);
  std::filesystem::create_symlink(target, folder_ / kInput);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(AttributesOf(folder_ / kInput), attributes);
  EXPECT_EQ(ModeOf(folder_ / kInput), ModeOf(target));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(AttributesOf(target), attributes);
  EXPECT_EQ(elsewhere.Contents(), (Files{{"linked", kShortSource}}));
}

// The file systems of a Windows disk or a USB stick, as Linux mounts them
// through FUSE: no access-control lists, and perhaps no attributes at all.
struct FileSystemCase {
  const char* name;
  const char* make;         // the command that formats an image, which follows it
  const char* mount;        // the command that mounts a disk on a folder, which follow it
  bool needs_block_device;  // so that the image is mounted through a loop device
};

class FileSystemTest : public ReplacementTest, public testing::WithParamInterface<FileSystemCase> {
 protected:
  void TearDown() override {
    if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
    if (!loop_device_.empty()) RunCommand("losetup -d " + loop_device_);
  }

  bool mounted_ = false;
  std::string loop_device_;
  ScratchFolder images_;
};

TEST_P(FileSystemTest, RunSucceedsOnAFreshDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a disk image";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  std::string disk = images_ / "disk.img";
  images_.Write("disk.img", "");
  ASSERT_EQ(truncate(disk.c_str(), 16 << 20), 0);
  if (!RunCommand(GetParam().make + (" " + disk))) {
    GTEST_SKIP() << "cannot format the image: " << GetParam().make << " is missing or failed";
  }
  if (GetParam().needs_block_device) {
    if (!RunCommand("losetup --find --show " + disk, &loop_device_)) {
      GTEST_SKIP() << "cannot attach the image to a loop device";
    }
    disk = loop_device_;
  }
  if (!RunCommand(GetParam().mount + (" " + disk + " " + folder_.path()))) {
    GTEST_SKIP() << "cannot mount the image with " << GetParam().mount;
  }
  mounted_ = true;
  folder_.Write(kInput, kShortSource);
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
}

INSTANTIATE_TEST_SUITE_P(
    Fuse, FileSystemTest,
    testing::Values(FileSystemCase{"Ntfs", "mkntfs --fast --force --quiet", "ntfs-3g", false},
                    FileSystemCase{"Exfat", "mkfs.exfat", "mount.exfat-fuse", true}),
    RowName());

}  // namespace
}  // namespace cfgrenum::e2e
