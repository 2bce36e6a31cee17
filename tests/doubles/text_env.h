// An Env that serves one text from memory, for timing the code above the
// system calls.
#ifndef CFGRENUM_BENCH_TEXT_ENV_H_
#define CFGRENUM_BENCH_TEXT_ENV_H_

#include <string_view>

#include "platform/env.h"

namespace cfgrenum {

// Every Read copies the next bytes of the text; Write accepts and drops its
// bytes. Rewind starts the text over.
class TextEnv final : public Env {
 public:
  explicit TextEnv(std::string_view text) : text_(text) {}

  void Rewind() { position_ = 0; }

  ErrorCode Read(FileHandle, char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = text_.copy(buffer, capacity, position_);
    position_ += *count;
    return kNoError;
  }

  ErrorCode OpenForReading(const char*, FileHandle*) override { return kNoError; }
  ErrorCode CreateForWriting(const char*, FileHandle, FileHandle*) override { return kNoError; }
  ErrorCode GiveRights(FileHandle, FileHandle) override { return kNoError; }
  ErrorCode GetVersion(FileHandle, FileVersion*) override { return kNoError; }
  ErrorCode Write(FileHandle, const char*, std::size_t) override { return kNoError; }
  ErrorCode Sync(FileHandle) override { return kNoError; }
  ErrorCode Close(FileHandle) override { return kNoError; }
  ErrorCode Replace(FileHandle, const char*, const char*, const FileVersion&) override {
    return kNoError;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_BENCH_TEXT_ENV_H_
