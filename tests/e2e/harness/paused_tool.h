// The tool held at a chosen call, by the preloaded pause_at_call library,
// while a test acts.
#ifndef CFGRENUM_TESTS_E2E_PAUSED_TOOL_H_
#define CFGRENUM_TESTS_E2E_PAUSED_TOOL_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "preloaded_calls.h"
#include "tool_run.h"

namespace cfgrenum::e2e {

// Where a run can be held.
// The working file's create: the input is open and no stale ecd_temp was
// found (the first open is the input's, the second looks for a stale file).
inline constexpr char kBeforeTheCreate[] = "open:3";
// The working file's fsync: it is locked and complete, before the swap.
inline constexpr char kBeforeTheSwap[] = "fsync:1";
// The folder's fsync: after the rename, before the working file is closed.
inline constexpr char kAfterTheRename[] = "fsync:2";
// The first lock: the run has opened ecd_temp, or the stale file of that
// name, but not yet taken it.
inline constexpr char kBeforeTheLock[] = "flock:1";

class PausedTool {
 public:
  PausedTool(const std::string& folder, const char* at, RunOptions options = {})
      : tool_(folder, WithPause(std::move(options), at, OpenToAnyUser(control_))) {}

  // False when the tool ended without getting there. However long it takes,
  // since a busy machine may be slow to start it.
  bool WaitUntilPaused() {
    while (!std::filesystem::exists(control_ / "paused")) {
      if (tool_.HasEnded()) return std::filesystem::exists(control_ / "paused");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  RunResult ResumeAndWait() {
    control_.Write("resume", "");
    return tool_.Wait();
  }

 private:
  static RunOptions WithPause(RunOptions options, const char* at, const std::string& control) {
    options.environment = PreloadedCalls(
        {{"CFGRENUM_PAUSE_AT", at}, {"CFGRENUM_PAUSE_FOLDER", control}}, options.environment);
    return options;
  }

  // The tool may run as another user, who must be able to leave "paused"
  // there and to see "resume".
  static const std::string& OpenToAnyUser(const ScratchFolder& control) {
    std::filesystem::permissions(control.path(), std::filesystem::perms::all);
    return control.path();
  }

  ScratchFolder control_;  // made before the tool starts, removed after it ends
  StartedTool tool_;
};

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_PAUSED_TOOL_H_
