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
#include <memory>
#include <utility>

#include "failure/failure_report.h"
#include "platform/env.h"
#include "rewriter/rewrite_pass.h"
#include "working_file_wrapper.h"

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

  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    std::unique_ptr<WorkingFile> made;
    const ErrorCode error = target().CreateForWriting(path, input, &made);
    if (error == kNoError) *file = std::make_unique<PausedWorkingFile>(*this, std::move(made));
    return error;
  }
  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    PauseAt(PausePoint::kFirstWrite);
    return target().Write(file, data, size);
  }

 private:
  class PausedWorkingFile final : public WorkingFileWrapper {
   public:
    PausedWorkingFile(PausedEnv& env, std::unique_ptr<WorkingFile> target)
        : WorkingFileWrapper(std::move(target)), env_(env) {}

    ErrorCode GiveRights() override {
      env_.PauseAt(PausePoint::kGiveRights);
      return target().GiveRights();
    }
    ErrorCode Commit(const char* to, const FileVersion& expected) override {
      env_.PauseAt(PausePoint::kReplace);
      return target().Commit(to, expected);
    }

   private:
    PausedEnv& env_;
  };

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
