// Kills the built tool with SIGKILL at each call by which it opens, changes,
// locks, flushes, renames, removes or closes a file in a run over a large
// input: whatever the moment, config_data.c must be either the old text or
// the complete new one, and the next run must finish the work. The kills are
// made by a preloaded library at a chosen call, not after a chosen time, so
// that a slow or busy machine stops the tool at the same moments as any other.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "expected_run.h"
#include "preloaded_calls.h"
#include "row_name.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

constexpr std::size_t kBlock = 128;
constexpr int kTwoRunAttempts = 40;

struct Texts {
  std::string input;
  std::string output;
};

// About 512 KiB of declarations and other lines with LF line ends, and the
// renumbered text with CR LF that the tool must make of it.
Texts MakeTexts() {
  Texts texts;
  int number = 0;
  for (int i = 0; texts.input.size() < (512u << 10); ++i) {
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

const Texts& TheTexts() {
  static const Texts texts = MakeTexts();
  return texts;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// A run with the preloaded library that logs, or stops the tool at, its
// calls as `settings` say.
RunOptions WithPreloadedCalls(const Environment& settings) {
  RunOptions options;
  options.environment = PreloadedCalls(settings);
  return options;
}

// Waits for `tool`; true when SIGKILL ended it, false when it exited first
// (then with status 0, or the test fails).
bool Reap(StartedTool& tool) {
  const RunResult result = tool.Wait();
  if (result.signal == SIGKILL) return true;
  EXPECT_EQ(result.exit_status, 0) << EndingOf(result) << ", " << result.standard_error;
  return false;
}

// Fails the test, naming `run` and the sizes of what it left, unless
// `folder` holds config_data.c with the new text and nothing else.
void ExpectNewTextAlone(const ScratchFolder& folder, const char* run) {
  const Files files = folder.Contents();
  if (files == Files{{kInput, TheTexts().output}}) return;
  std::string left;
  for (const auto& [name, bytes] : files) {
    left += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  ADD_FAILURE() << run << " left" << left << ", not the new text alone";
}

// The calls, as "name:N", that a whole run makes in a folder as `prepare`
// leaves it, in their order; the run must give the new text.
template <typename Prepare>
std::vector<std::string> CallsOfARun(Prepare prepare) {
  ScratchFolder control;
  ScratchFolder folder;
  prepare(folder);
  StartedTool tool(folder.path(), WithPreloadedCalls({{"CFGRENUM_CALL_LOG", control / "calls"}}));
  EXPECT_FALSE(Reap(tool));
  ExpectNewTextAlone(folder, "a whole run");
  std::vector<std::string> calls;
  std::ifstream log(control / "calls");
  for (std::string call; std::getline(log, call);) calls.push_back(call);
  return calls;
}

// Where to kill a run that makes `calls`: before each of them, except that of
// the thousands of writes of 128 bytes, which each leave one block more, only
// the first two, three between and the last two are taken.
std::vector<std::string> KillPoints(const std::vector<std::string>& calls) {
  const int writes = static_cast<int>(std::count_if(
      calls.begin(), calls.end(), [](auto& call) { return call.rfind("write:", 0) == 0; }));
  const std::vector<int> chosen = {1,          2,     writes / 4, writes / 2, writes * 3 / 4,
                                   writes - 1, writes};
  std::vector<std::string> points;
  for (const std::string& call : calls) {
    if (call.rfind("write:", 0) == 0 &&
        std::find(chosen.begin(), chosen.end(), std::stoi(call.substr(6))) == chosen.end()) {
      continue;
    }
    points.push_back(call);
  }
  return points;
}

// What a killed run can leave, from the earliest moment to the latest.
enum Stage { kOldAlone, kOldWithPartOfNew, kOldWithWholeNew, kNewAlone, kStages };

constexpr const char* kStageNames[kStages] = {
    "the old text alone", "the old text and part of the new", "the old text and the whole new",
    "the new text alone"};

// The stage that `folder`'s files show; fails the test when they show none.
Stage StageLeftIn(const ScratchFolder& folder) {
  const Texts& texts = TheTexts();
  Files files = folder.Contents();
  EXPECT_EQ(files.count(kInput), 1u) << "config_data.c is missing";
  const std::string input = files[kInput];
  EXPECT_TRUE(input == texts.input || input == texts.output)
      << "config_data.c holds " << input.size() << " bytes, neither the old nor the new text";
  files.erase(kInput);
  const bool working_left = files.count(kWorking) != 0;
  const std::string working = files[kWorking];
  files.erase(kWorking);
  EXPECT_TRUE(files.empty()) << "a stray file is left";
  if (input == texts.output) {
    EXPECT_FALSE(working_left) << "ecd_temp is left beside the new text";
    return kNewAlone;
  }
  if (!working_left) return kOldAlone;
  EXPECT_TRUE(working.size() % kBlock == 0 || working.size() == texts.output.size())
      << "ecd_temp holds " << working.size() << " bytes";
  EXPECT_EQ(texts.output.compare(0, working.size(), working), 0)
      << "ecd_temp is not the start of the output";
  // Set-id bits come with the rights, once the text is whole.
  if (working.size() < texts.output.size()) {
    EXPECT_EQ(ModeOf(folder / kWorking) & 06000, 0u)
        << std::oct << "ecd_temp holds part of the text under mode 0" << ModeOf(folder / kWorking);
  }
  return working.size() == texts.output.size() ? kOldWithWholeNew : kOldWithPartOfNew;
}

// A folder as a run finds it: the input, and maybe what a killed run left.
struct StartingPoint {
  const char* name;
  std::string stale_working;  // the bytes of a stale ecd_temp; empty for none
  std::vector<Stage> stages_required;
  unsigned input_mode = 0;  // config_data.c's mode, which it keeps whatever text it holds; 0 for
                            // the one it is made with
};

class CrashConsistencyTest : public testing::TestWithParam<StartingPoint> {
 protected:
  void SetUp() override {
    if (!ToolIsNative()) GTEST_SKIP() << "kills the tool's own process";
  }

  void Prepare(const ScratchFolder& folder) const {
    folder.Write(kInput, TheTexts().input);
    if (GetParam().input_mode != 0) {
      std::filesystem::permissions(folder / kInput,
                                   static_cast<std::filesystem::perms>(GetParam().input_mode));
    }
    if (!GetParam().stale_working.empty()) folder.Write(kWorking, GetParam().stale_working);
  }

  void ExpectInputMode(const ScratchFolder& folder) const {
    if (GetParam().input_mode != 0) {
      EXPECT_EQ(ModeOf(folder / kInput), GetParam().input_mode)
          << std::oct << "0" << ModeOf(folder / kInput);
    }
  }
};

TEST_P(CrashConsistencyTest, KilledAnywhereLeavesOldOrWholeNewInput) {
  const StartingPoint& start = GetParam();
  const std::vector<std::string> calls =
      CallsOfARun([this](const ScratchFolder& folder) { Prepare(folder); });
  if (HasFailure()) return;
  int left[kStages] = {};
  const std::vector<std::string> points = KillPoints(calls);
  // The call that gives the mode, set-id bits and all, is where a kill could
  // cost the new text its rights.
  ASSERT_TRUE(std::find(points.begin(), points.end(), "fchmod:1") != points.end())
      << "no kill before the mode call";
  for (const std::string& point : points) {
    SCOPED_TRACE("killed before " + point);
    ScratchFolder folder;
    Prepare(folder);
    StartedTool tool(folder.path(), WithPreloadedCalls({{"CFGRENUM_KILL_AT", point}}));
    EXPECT_TRUE(Reap(tool)) << "the run did not reach " << point;
    ++left[StageLeftIn(folder)];
    ExpectInputMode(folder);
    // A build step run again after the kill must finish the work.
    ExpectSuccess(RunTool(folder.path()));
    ExpectNewTextAlone(folder, "the next run");
    ExpectInputMode(folder);
    if (HasFailure()) break;
  }
  std::cout << "crash consistency: " << start.name << ", " << points.size()
            << " kills before chosen calls of the " << calls.size() << " that a run over "
            << TheTexts().input.size() << " bytes makes; left";
  for (int stage = 0; stage < kStages; ++stage) {
    std::cout << (stage == 0 ? " " : ", ") << kStageNames[stage] << " " << left[stage];
  }
  std::cout << (HasFailure() ? "" : "; never anything else") << "\n";
  RecordProperty("kills", static_cast<int>(points.size()));
  for (const Stage stage : start.stages_required) {
    EXPECT_GT(left[stage], 0) << "no kill left " << kStageNames[stage];
  }
}

INSTANTIATE_TEST_SUITE_P(
    FromEachStartingPoint, CrashConsistencyTest,
    testing::Values(
        StartingPoint{
            "FreshFolder", "", {kOldAlone, kOldWithPartOfNew, kOldWithWholeNew, kNewAlone}},
        // What a run killed after its fifth block leaves.
        StartingPoint{"StaleWorkingFile",
                      TheTexts().output.substr(0, 5 * kBlock),
                      {kOldWithPartOfNew, kOldWithWholeNew, kNewAlone}},
        // The runner's own, so that every run may keep its set-id bits.
        StartingPoint{
            "SetIdInput", "", {kOldAlone, kOldWithPartOfNew, kOldWithWholeNew, kNewAlone}, 06755}),
    RowName());

// Two runs started together in one folder, as by two build steps at once, the
// second killed before one of its calls: config_data.c must still be the old
// text or the whole new one, whichever run got there first.
TEST(TwoRunsCrashTest, SecondRunKilledAnywhereLeavesOldOrWholeNewInput) {
  if (!ToolIsNative()) GTEST_SKIP() << "kills the tool's own process";
  const Texts& texts = TheTexts();
  const std::vector<std::string> points = KillPoints(
      CallsOfARun([&](const ScratchFolder& folder) { folder.Write(kInput, texts.input); }));
  if (HasFailure()) return;
  int first_succeeded = 0;
  int second_killed = 0;
  for (int attempt = 0; attempt < kTwoRunAttempts; ++attempt) {
    const std::string& point = points[attempt % points.size()];
    SCOPED_TRACE("second run killed before " + point);
    ScratchFolder folder;
    folder.Write(kInput, texts.input);
    StartedTool first(folder.path(), WithPreloadedCalls({}));
    StartedTool second(folder.path(), WithPreloadedCalls({{"CFGRENUM_KILL_AT", point}}));
    second_killed += second.Wait().signal == SIGKILL;
    const RunResult first_result = first.Wait();
    // The first run either finished or found the working file taken.
    ASSERT_EQ(first_result.signal, 0) << EndingOf(first_result);
    first_succeeded += first_result.exit_status == 0;
    const Files files = folder.Contents();
    ASSERT_EQ(files.count(kInput), 1u) << "config_data.c is missing";
    const std::string& input = files.at(kInput);
    ASSERT_TRUE(input == texts.input || input == texts.output)
        << "config_data.c holds " << input.size() << " bytes, neither the old nor the new text";
    if (first_result.exit_status == 0) {
      EXPECT_EQ(input, texts.output);
    }
  }
  std::cout << "two runs at once: the first run finished in " << first_succeeded << " of "
            << kTwoRunAttempts << " attempts, the second was killed in " << second_killed
            << (HasFailure() ? "" : "; never a damaged file") << "\n";
}

}  // namespace
}  // namespace cfgrenum::e2e
