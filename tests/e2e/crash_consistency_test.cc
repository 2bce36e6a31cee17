// Kills the built tool with SIGKILL at many moments of a run over a large
// input: whatever the moment, config_data.c must be either the old text or the
// complete new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kInput = "config_data.c";
const std::string kWorking = "ecd_temp";
constexpr std::size_t kBlock = 128;
constexpr int kKillsWanted = 200;
constexpr auto kTimeBudget = std::chrono::seconds(150);
constexpr int kTwoRunAttempts = 40;

struct Texts {
  std::string input;
  std::string output;
};

// About 2 MiB of declarations and other lines with LF line ends, and the
// renumbered text with CR LF that the tool must make of it.
Texts MakeTexts() {
  Texts texts;
  int number = 0;
  for (int i = 0; texts.input.size() < (2u << 20); ++i) {
    const std::string n = std::to_string(i);
    const std::string header_tail = "= {CFG_LEVEL, \"Group " + n + "\", 1, 0};";
    const std::string item_tail = "[3] = {\"off\", \"on\", \"auto " + n + "\"};";
    const std::string plain = "  /* setting " + n + " */ int value_" + n + " = " + n + ";";
    texts.input += "const CFG_HDR cfghdr" + n + " " + header_tail + "\n" +
                   "const CFG_CBOX_ITEM cfgcbox" + n + item_tail + "\n" + plain + "\n";
    texts.output += "__root const CFG_HDR cfghdr" + std::to_string(number) + header_tail +
                    "\r\n__root const CFG_CBOX_ITEM cfgcbox" + std::to_string(number + 1) +
                    item_tail + "\r\n" + plain + "\r\n";
    number += 2;
  }
  return texts;
}

// Starts the tool in `folder` with nothing to read and its output discarded.
pid_t StartTool(const std::string& folder) {
  const char* tool = ToolPath().c_str();  // resolved before the child moves
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
      dup2(null, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0) {
    _exit(127);
  }
  execl(tool, tool, static_cast<char*>(nullptr));
  _exit(127);
}

// Waits for `child`; true when SIGKILL ended it, false when it exited first
// (then with status 0, or the test fails).
bool Reap(pid_t child) {
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return false;
}

// How long a whole run takes: the middle of three.
Clock::duration TimeOfRun(const Texts& texts) {
  Clock::duration times[3];
  for (Clock::duration& time : times) {
    ScratchFolder folder;
    folder.Write(kInput, texts.input);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(Reap(StartTool(folder.path())));
    time = Clock::now() - start;
    EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{kInput, texts.output}}))
        << "a whole run does not give the expected text";
  }
  std::sort(std::begin(times), std::end(times));
  return times[1];
}

TEST(CrashConsistencyTest, KilledAnywhereLeavesOldOrWholeNewInput) {
  if (!ToolIsNative()) GTEST_SKIP() << "kills the tool's own process";
  const Texts texts = MakeTexts();
  const Clock::duration run = TimeOfRun(texts);
  if (HasFailure()) return;

  // Half the kills fall anywhere in a run, half around its end, where the
  // working file is flushed and renamed over the input.
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> anywhere(0.0, 1.0);
  std::uniform_real_distribution<double> near_end(0.8, 1.2);
  int kills = 0;
  int old_text = 0;
  int new_text = 0;
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  for (int attempt = 0; kills < kKillsWanted && Clock::now() < deadline; ++attempt) {
    const double fraction = attempt % 2 == 0 ? anywhere(random) : near_end(random);
    ScratchFolder folder;
    folder.Write(kInput, texts.input);
    const pid_t child = StartTool(folder.path());
    std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(run * fraction));
    kill(child, SIGKILL);
    const bool killed = Reap(child);
    kills += killed;

    SCOPED_TRACE((killed ? "killed at " : "ended before a kill at ") + std::to_string(fraction) +
                 " of a run");
    std::map<std::string, std::string> files = folder.Contents();
    ASSERT_EQ(files.count(kInput), 1u) << "config_data.c is missing";
    const std::string& input = files[kInput];
    ASSERT_TRUE(input == texts.input || input == texts.output)
        << "config_data.c holds " << input.size() << " bytes, neither the old nor the new text";
    const bool replaced = input == texts.output;
    ++(replaced ? new_text : old_text);
    files.erase(kInput);
    EXPECT_FALSE(replaced && files.count(kWorking) != 0) << "ecd_temp is left beside the new text";
    if (files.count(kWorking) != 0) {
      const std::string& working = files[kWorking];
      EXPECT_TRUE(working.size() % kBlock == 0 || working.size() == texts.output.size());
      EXPECT_EQ(texts.output.compare(0, working.size(), working), 0)
          << "ecd_temp is not the start of the output";
      files.erase(kWorking);
    }
    EXPECT_TRUE(files.empty()) << "a stray file is left";
  }
  RecordProperty("kills", kills);
  std::cout << "crash consistency: " << kills << " kills in " << old_text + new_text << " runs of "
            << std::chrono::duration_cast<std::chrono::milliseconds>(run).count() << " ms over "
            << texts.input.size() << " bytes; config_data.c the old text " << old_text
            << " times, the new " << new_text << " times"
            << (HasFailure() ? "" : ", never anything else") << "\n";
  EXPECT_GE(kills, kKillsWanted) << "the time budget ran out";
  EXPECT_GT(old_text, 0) << "no run was stopped before the replace";
  EXPECT_GT(new_text, 0) << "no run got past the replace";
}

// Two runs started together in one folder, as by two build steps at once, the
// second killed at some moment of its run: config_data.c must still be the
// old text or the whole new one, whichever run got there first.
TEST(CrashConsistencyTest, SecondRunKilledAnywhereLeavesOldOrWholeNewInput) {
  if (!ToolIsNative()) GTEST_SKIP() << "kills the tool's own process";
  const Texts texts = MakeTexts();
  const Clock::duration run = TimeOfRun(texts);
  if (HasFailure()) return;
  const auto status_of = [](pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  };
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> anywhere(0.0, 1.2);
  int first_succeeded = 0;
  for (int attempt = 0; attempt < kTwoRunAttempts; ++attempt) {
    const double fraction = anywhere(random);
    SCOPED_TRACE("second run killed at " + std::to_string(fraction) + " of a run");
    ScratchFolder folder;
    folder.Write(kInput, texts.input);
    const pid_t first = StartTool(folder.path());
    const pid_t second = StartTool(folder.path());
    std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(run * fraction));
    kill(second, SIGKILL);
    status_of(second);
    const int first_status = status_of(first);
    // The first run either finished or found the working file taken.
    ASSERT_TRUE(WIFEXITED(first_status)) << "status " << first_status;
    first_succeeded += WEXITSTATUS(first_status) == 0;
    const std::map<std::string, std::string> files = folder.Contents();
    ASSERT_EQ(files.count(kInput), 1u) << "config_data.c is missing";
    const std::string& input = files.at(kInput);
    ASSERT_TRUE(input == texts.input || input == texts.output)
        << "config_data.c holds " << input.size() << " bytes, neither the old nor the new text";
    if (WEXITSTATUS(first_status) == 0) {
      EXPECT_EQ(input, texts.output);
    }
  }
  std::cout << "two runs at once: the first run finished in " << first_succeeded << " of "
            << kTwoRunAttempts << " attempts" << (HasFailure() ? "" : "; never a damaged file")
            << "\n";
}

}  // namespace
}  // namespace cfgrenum::e2e
