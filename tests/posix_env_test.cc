// The POSIX backend against the real file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/env.h"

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

}  // namespace
}  // namespace cfgrenum
