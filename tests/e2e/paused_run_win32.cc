// Runs cfgrenum's rewrite pass on the system's files as the tool does, but
// stops where the working file is about to replace config_data.c: writes
// "paused" CR LF to standard output and goes on once its standard input ends.
// Lets a test act in the moment between the input's close and the rename.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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

class PausedEnv final : public Env {
 public:
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    return real_.OpenForReading(path, file);
  }
  ErrorCode CreateForWriting(const char* path, FileHandle input, FileHandle* file) override {
    return real_.CreateForWriting(path, input, file);
  }
  ErrorCode GetVersion(FileHandle file, FileVersion* version) override {
    return real_.GetVersion(file, version);
  }
  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    return real_.Read(file, buffer, capacity, count);
  }
  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    return real_.Write(file, data, size);
  }
  ErrorCode Sync(FileHandle file) override { return real_.Sync(file); }
  ErrorCode Close(FileHandle file) override { return real_.Close(file); }
  ErrorCode Replace(FileHandle file, const char* from, const char* to,
                    const FileVersion& expected) override {
    WaitForStandardInputToEnd();
    return real_.Replace(file, from, to, expected);
  }

 private:
  Env& real_ = Env::Default();
};

void PausedRewritePass() {
  static PausedEnv env;
  RewritePass(env);
}

}  // namespace
}  // namespace cfgrenum

int main() {
  cfgrenum::PrepareFailureReporting();
  cfgrenum::RunReportingFailures(cfgrenum::PausedRewritePass);
  return 0;
}
