// Runs cfgrenum's rewrite pass on the system's files as the tool does, but
// stops at one moment: writes "paused" CR LF to standard output and goes on
// once its standard input ends. Lets a test act in that moment:
//   paused_run              where the working file is about to replace
//                           config_data.c, after the input's close
//   paused_run first-write  where the first text is about to be written
//   paused_run give-rights  where the complete text is about to get its rights
// Exit status as the tool's; 3 on wrong use.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "failure/failure_report.h"
#include "platform/env.h"
#include "rewriter/rewrite_pass.h"

namespace cfgrenum {
namespace {

void WaitForStandardInputToEnd() {
  DWORD count = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "paused\r\n", 8, &count, nullptr);
  char byte;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
}

enum class PausePoint { kFirstWrite, kGiveRights, kReplace };

struct NamedPausePoint {
  const char* argument;
  PausePoint point;
};

constexpr NamedPausePoint kPausePoints[] = {{"first-write", PausePoint::kFirstWrite},
                                            {"give-rights", PausePoint::kGiveRights}};

class PausedEnv final : public EnvWrapper {
 public:
  explicit PausedEnv(PausePoint at) : EnvWrapper(Env::Default()), at_(at) {}

  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    PauseAt(PausePoint::kFirstWrite);
    return target().Write(file, data, size);
  }
  ErrorCode GiveRights(FileHandle file, FileHandle input) override {
    PauseAt(PausePoint::kGiveRights);
    return target().GiveRights(file, input);
  }
  ErrorCode Replace(FileHandle file, const char* from, const char* to,
                    const FileVersion& expected) override {
    PauseAt(PausePoint::kReplace);
    return target().Replace(file, from, to, expected);
  }

 private:
  void PauseAt(PausePoint point) {
    if (point != at_ || paused_) return;
    paused_ = true;
    WaitForStandardInputToEnd();
  }

  const PausePoint at_;
  bool paused_ = false;
};

PausePoint pause_point = PausePoint::kReplace;

void PausedRewritePass() {
  static PausedEnv env(pause_point);
  RewritePass(env);
}

}  // namespace
}  // namespace cfgrenum

int main(int argc, char** argv) {
  if (argc > 2) return 3;
  if (argc == 2) {
    const cfgrenum::NamedPausePoint* named = nullptr;
    for (const auto& candidate : cfgrenum::kPausePoints) {
      if (std::strcmp(argv[1], candidate.argument) == 0) named = &candidate;
    }
    if (named == nullptr) return 3;
    cfgrenum::pause_point = named->point;
  }
  cfgrenum::PrepareFailureReporting();
  cfgrenum::RunReportingFailures(cfgrenum::PausedRewritePass);
  return 0;
}
