// The POSIX backend against the real file system.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/posix_error.h"

namespace cfgrenum {
namespace {

TEST(PosixEnvTest, ReadingLeavesTheAccessTimeAlone) {
  char folder[] = "/tmp/cfgrenum-env-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/config_data.c";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("int x;\n", file);
  std::fclose(file);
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
  std::remove(path.c_str());
  rmdir(folder);
}

struct ErrnoCase {
  const char* name;
  int error;
  ErrorCode code;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << c.name; }

class ErrorFromErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorFromErrnoTest, GivesTheWindowsCodeOfTheSameMeaning) {
  EXPECT_EQ(ErrorFromErrno(GetParam().error), GetParam().code);
}

#define ERRNO_CASE(error, code) \
  ErrnoCase { #error, error, code }

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorFromErrnoTest,
    testing::Values(ErrnoCase{"None", 0, kNoError}, ERRNO_CASE(ENOENT, 2), ERRNO_CASE(ENOTDIR, 3),
                    ERRNO_CASE(EMFILE, 4), ERRNO_CASE(ENFILE, 4), ERRNO_CASE(EACCES, 5),
                    ERRNO_CASE(EPERM, 5), ERRNO_CASE(EROFS, 5), ERRNO_CASE(EISDIR, 5),
                    ERRNO_CASE(EBADF, 6), ERRNO_CASE(ENOMEM, 8), ERRNO_CASE(EXDEV, 17),
                    ERRNO_CASE(EBUSY, 32), ERRNO_CASE(ETXTBSY, 32), ERRNO_CASE(EWOULDBLOCK, 32),
                    ERRNO_CASE(EEXIST, 80), ERRNO_CASE(EINVAL, 87), ERRNO_CASE(ENOSPC, 112),
                    ERRNO_CASE(ENAMETOOLONG, 206), ERRNO_CASE(EFBIG, 223), ERRNO_CASE(EIO, 1117),
                    ERRNO_CASE(EDQUOT, 1295), ERRNO_CASE(ELOOP, 1921),
                    // Every other errno, and a value that is no errno at all.
                    ERRNO_CASE(EINTR, 31), ERRNO_CASE(EPIPE, 31), ERRNO_CASE(ENOTEMPTY, 31),
                    ERRNO_CASE(ESPIPE, 31), ERRNO_CASE(EOVERFLOW, 31), ERRNO_CASE(ENOSYS, 31),
                    ErrnoCase{"Unnamed", 100000, 31}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cfgrenum
