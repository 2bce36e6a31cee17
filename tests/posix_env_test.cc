// The Linux backend against the real file system.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "failure/io_check.h"
#include "failure_report_table.h"
#include "platform/env.h"
#include "platform/posix_error.h"
#include "row_name.h"
#include "scratch_folder.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

TEST(PosixEnvTest, ReadingLeavesTheAccessTimeAlone) {
  const ScratchFolder folder;
  folder.Write("config_data.c", "int x;\n");
  const std::string path = folder / "config_data.c";
  // Two days old and older than the last change: relatime would update it.
  const timespec times[2] = {{time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  Env& env = Env::Default();
  FileHandle handle;
  ASSERT_EQ(env.OpenForReading(path.c_str(), &handle), kNoError);
  char buffer[128];
  std::size_t count = 0;
  EXPECT_EQ(env.Read(handle, buffer, sizeof buffer, &count), kNoError);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(env.Close(handle), kNoError);

  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
}

// An attribute that the working file is born with, as where the file system
// labels each new file or the folder hands down a list: GiveRights must leave
// the input's own attributes on it, and no other.
struct BornAttributeCase {
  const char* name;
  const char* born_with;  // the attribute's name; the input has user.origin
  const char* born_value;
  const char* value_left;  // what the attribute is after GiveRights
};

class BornAttributeTest : public testing::TestWithParam<BornAttributeCase> {
 protected:
  // The value of `attribute` of the file at `path`; "(none)" when it has none.
  static std::string AttributeOf(const std::string& path, const char* attribute) {
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), attribute, value.data(), value.size());
    if (size < 0) return "(none)";
    value.resize(static_cast<std::size_t>(size));
    return value;
  }

  const ScratchFolder folder_;
};

TEST_P(BornAttributeTest, GivesWayToTheInputsAttributes) {
  const std::string input = folder_ / "config_data.c";
  const std::string working = folder_ / "ecd_temp";
  folder_.Write("config_data.c", "");
  if (setxattr(input.c_str(), "user.origin", "input", 5, 0) != 0) {
    GTEST_SKIP() << "this file system holds no user attributes: " << std::strerror(errno);
  }
  Env& env = Env::Default();
  FileHandle input_handle;
  std::unique_ptr<WorkingFile> working_file;
  ASSERT_EQ(env.OpenForReading(input.c_str(), &input_handle), kNoError);
  ASSERT_EQ(env.CreateForWriting(working.c_str(), input_handle, &working_file), kNoError);
  const std::string born = GetParam().born_value;
  ASSERT_EQ(setxattr(working.c_str(), GetParam().born_with, born.data(), born.size(), 0), 0);
  EXPECT_EQ(working_file->GiveRights(), kNoError);
  working_file.reset();
  EXPECT_EQ(AttributeOf(working, "user.origin"), "input");
  EXPECT_EQ(AttributeOf(working, GetParam().born_with), GetParam().value_left);
}

INSTANTIATE_TEST_SUITE_P(
    Births, BornAttributeTest,
    testing::Values(BornAttributeCase{"OfTheInputsName", "user.origin", "new file's", "input"},
                    BornAttributeCase{"OfAnotherName", "user.label", "new file's", "(none)"}),
    RowName());

// The README's table of second lines, held against the code that turns an
// errno into the report.
class FailureReportTableTest : public testing::Test {
 protected:
  // The second line that a failure with `error` reports.
  static std::string SecondLineFor(int error) {
    SetPendingError(ErrorFromErrno(error));
    return std::string(MakeIoFailure().Message()) + ".";
  }

  // Every errno value by its name here; EWOULDBLOCK is another name of EAGAIN.
  static std::map<std::string, int> ErrnoNumbers() {
    std::map<std::string, int> numbers{{"EWOULDBLOCK", EWOULDBLOCK}};
    for (int error = 1; error < 4096; ++error) {
      if (const char* name = strerrorname_np(error)) numbers[name] = error;
    }
    return numbers;
  }

  const std::vector<FailureReportRow> rows_ = ReadFailureReportTable(CFGRENUM_README_PATH);
  const std::map<std::string, int> numbers_ = ErrnoNumbers();
};

TEST_F(FailureReportTableTest, EachNamedErrnoReadsAsTheReadmeSays) {
  ASSERT_FALSE(rows_.empty()) << "no failure report table in " << CFGRENUM_README_PATH;
  for (const FailureReportRow& row : rows_) {
    for (const std::string& name : row.errnos) {
      const auto number = numbers_.find(name);
      ASSERT_NE(number, numbers_.end()) << "the README names " << name << ", unknown here";
      EXPECT_EQ(SecondLineFor(number->second), row.second_line) << name;
    }
  }
}

TEST_F(FailureReportTableTest, EveryOtherErrnoReadsAsTheReadmeSays) {
  const auto other = std::find_if(rows_.begin(), rows_.end(),
                                  [](const FailureReportRow& row) { return row.any_other_errno; });
  ASSERT_NE(other, rows_.end()) << "no row for any other errno in " << CFGRENUM_README_PATH;
  std::set<int> named;
  for (const FailureReportRow& row : rows_) {
    for (const std::string& name : row.errnos) named.insert(numbers_.at(name));
  }
  for (const auto& [name, number] : numbers_) {
    if (!named.contains(number)) {
      EXPECT_EQ(SecondLineFor(number), other->second_line) << name;
    }
  }
}

// What the README's table leaves unsaid.
struct ErrnoCase {
  const char* name;
  int error;
  ErrorCode code;
};

class ErrorFromErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorFromErrnoTest, GivesTheWindowsCodeOfTheSameMeaning) {
  EXPECT_EQ(ErrorFromErrno(GetParam().error), GetParam().code);
}

// A watch on the working file that cannot be set up says so, not what the same
// errno means for a file ("File not found.", a full disk, "Too many open
// files."), in the words of the README's row that names inotify.
TEST_F(FailureReportTableTest, WatchSetupFailuresReadAsTheReadmeSays) {
  const auto watch_row = std::find_if(rows_.begin(), rows_.end(), [](const FailureReportRow& row) {
    return row.linux_source.find("inotify") != std::string::npos;
  });
  ASSERT_NE(watch_row, rows_.end()) << "no row for a watch that cannot be set up";
  for (const char* name : {"ENOENT", "ENOSPC", "EMFILE"}) {
    EXPECT_NE(watch_row->linux_source.find(name), std::string::npos) << name;
    SetPendingError(ErrorFromWatchSetup(numbers_.at(name)));
    EXPECT_EQ(std::string(MakeIoFailure().Message()) + ".", watch_row->second_line) << name;
  }
  EXPECT_EQ(ErrorFromWatchSetup(ENOMEM), ErrorFromErrno(ENOMEM));
  EXPECT_EQ(ErrorFromWatchSetup(EACCES), kErrorAccessDenied);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorFromErrnoTest,
                         testing::Values(ErrnoCase{"NoErrorAtAll", 0, kNoError},
                                         ErrnoCase{"ValueThatIsNoErrno", 100000, 31}),
                         RowName());

}  // namespace
}  // namespace cfgrenum
