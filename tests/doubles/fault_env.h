// An Env on the real files of one folder that makes one chosen call fail, for
// tests: it counts every call by operation and can tell whether anything was
// asked of it after the failure it injected.
#ifndef CFGRENUM_TESTS_FAULT_ENV_H_
#define CFGRENUM_TESTS_FAULT_ENV_H_

#include <array>
#include <optional>
#include <set>
#include <string>

#include "platform/env.h"

namespace cfgrenum {

// The file operations as the rewrite pass meets them. kTypeCheck is the second
// half of CreateForWriting: the file has been created, and its type
// is then found wanting.
enum class FileOp {
  kOpenForReading,
  kGetVersion,
  kCreateForWriting,
  kTypeCheck,
  kRead,
  kWrite,
  kGiveRights,
  kSync,
  kClose,
  kReplace
};
constexpr std::size_t kFileOpCount = 10;

inline const char* FileOpName(FileOp op) {
  constexpr const char* kNames[kFileOpCount] = {"OpenForReading", "GetVersion", "CreateForWriting",
                                                "TypeCheck",      "Read",       "Write",
                                                "GiveRights",     "Sync",       "Close",
                                                "Replace"};
  return kNames[static_cast<std::size_t>(op)];
}

// The `call`-th call of `op`, counted from 1, fails with `code`.
struct Fault {
  FileOp op;
  int call;
  ErrorCode code;
};

class FaultEnv final : public EnvWrapper {
 public:
  // Resolves every name in `folder`. Without a fault every call goes through.
  explicit FaultEnv(std::string folder, std::optional<Fault> fault = std::nullopt)
      : EnvWrapper(Env::Default()), folder_(std::move(folder)), fault_(fault) {}

  // Closes what the pass left open, as the end of its process would.
  ~FaultEnv() override {
    for (FileHandle file : open_) target().Close(file);
  }

  int Calls(FileOp op) const { return calls_[static_cast<std::size_t>(op)]; }
  bool Fired() const { return fired_; }
  int CallsAfterFault() const { return calls_after_fault_; }

  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    if (const ErrorCode code = Inject(FileOp::kOpenForReading)) return code;
    return Opened(target().OpenForReading(Resolve(path).c_str(), file), *file);
  }

  ErrorCode CreateForWriting(const char* path, FileHandle input, FileHandle* file) override {
    if (const ErrorCode code = Inject(FileOp::kCreateForWriting)) return code;
    const ErrorCode error = target().CreateForWriting(Resolve(path).c_str(), input, file);
    if (error != kNoError) return error;
    if (const ErrorCode code = Inject(FileOp::kTypeCheck)) {
      target().Close(*file);
      return code;
    }
    return Opened(kNoError, *file);
  }

  ErrorCode GetVersion(FileHandle file, FileVersion* version) override {
    if (const ErrorCode code = Inject(FileOp::kGetVersion)) return code;
    return target().GetVersion(file, version);
  }

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    if (const ErrorCode code = Inject(FileOp::kRead)) return code;
    return target().Read(file, buffer, capacity, count);
  }

  // A failed write hands over none of its bytes.
  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    if (const ErrorCode code = Inject(FileOp::kWrite)) return code;
    return target().Write(file, data, size);
  }

  ErrorCode GiveRights(FileHandle file, FileHandle input) override {
    if (const ErrorCode code = Inject(FileOp::kGiveRights)) return code;
    return target().GiveRights(file, input);
  }

  ErrorCode Sync(FileHandle file) override {
    if (const ErrorCode code = Inject(FileOp::kSync)) return code;
    return target().Sync(file);
  }

  // A failed close still releases the handle, so that it is never used again.
  ErrorCode Close(FileHandle file) override {
    const ErrorCode code = Inject(FileOp::kClose);
    open_.erase(file);
    const ErrorCode error = target().Close(file);
    return code != kNoError ? code : error;
  }

  ErrorCode Replace(FileHandle file, const char* from, const char* to,
                    const FileVersion& expected) override {
    if (const ErrorCode code = Inject(FileOp::kReplace)) return code;
    return target().Replace(file, Resolve(from).c_str(), Resolve(to).c_str(), expected);
  }

 private:
  // Counts a call of `op`; returns the injected code when it is the one to
  // fail, kNoError otherwise.
  ErrorCode Inject(FileOp op) {
    if (fired_) ++calls_after_fault_;
    const int call = ++calls_[static_cast<std::size_t>(op)];
    if (!fault_ || fault_->op != op || fault_->call != call) return kNoError;
    fired_ = true;
    return fault_->code;
  }

  ErrorCode Opened(ErrorCode error, FileHandle file) {
    if (error == kNoError) open_.insert(file);
    return error;
  }

  std::string Resolve(const char* path) const { return folder_ + "/" + path; }

  std::string folder_;
  std::optional<Fault> fault_;
  std::array<int, kFileOpCount> calls_{};
  bool fired_ = false;
  int calls_after_fault_ = 0;
  std::set<FileHandle> open_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_FAULT_ENV_H_
