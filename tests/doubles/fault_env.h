// An Env on the real files of one folder that makes one chosen call fail, for
// tests: it counts every call by operation and can tell whether anything was
// asked of it after the failure it injected.
#ifndef CFGRENUM_TESTS_FAULT_ENV_H_
#define CFGRENUM_TESTS_FAULT_ENV_H_

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/env.h"
#include "working_file_wrapper.h"

namespace cfgrenum {

// The file operations as the rewrite pass meets them, the working file's steps
// among them: kGiveRights, kSync, kReplace for its commit, and kClose for
// closing the input and the renamed file. kTypeCheck is the second half of
// CreateForWriting: the file has been created, and its type is then found
// wanting.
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

  // On success the working file owns the input, which it closes.
  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    if (const ErrorCode code = Inject(FileOp::kCreateForWriting)) return code;
    std::unique_ptr<WorkingFile> made;
    const ErrorCode error = target().CreateForWriting(Resolve(path).c_str(), input, &made);
    if (error != kNoError) return error;
    open_.erase(input);
    // The failed type check closes the working file, and with it the input,
    // which the pass no longer uses.
    if (const ErrorCode code = Inject(FileOp::kTypeCheck)) return code;
    *file = std::make_unique<FaultWorkingFile>(*this, std::move(made));
    return kNoError;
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

  // A failed close still releases the handle, so that it is never used again.
  ErrorCode Close(FileHandle file) override {
    const ErrorCode code = Inject(FileOp::kClose);
    open_.erase(file);
    const ErrorCode error = target().Close(file);
    return code != kNoError ? code : error;
  }

 private:
  // The working file's steps, each of which fails as the one injected fault
  // asks; a step that fails before the rename gives the file up, as the
  // real one would.
  class FaultWorkingFile final : public WorkingFileWrapper {
   public:
    FaultWorkingFile(FaultEnv& env, std::unique_ptr<WorkingFile> target)
        : WorkingFileWrapper(std::move(target)), env_(env) {}

    ErrorCode GiveRights() override {
      return GivenUpIfInjected(FileOp::kGiveRights, [&] { return target().GiveRights(); });
    }
    ErrorCode Sync() override {
      return GivenUpIfInjected(FileOp::kSync, [&] { return target().Sync(); });
    }
    // A failed close still releases the handle, so that it is never used again.
    ErrorCode CloseInput() override {
      const ErrorCode code = env_.Inject(FileOp::kClose);
      const ErrorCode error = target().CloseInput();
      if (code == kNoError) return error;
      target().GiveUp();
      return code;
    }
    ErrorCode Commit(const char* to, const FileVersion& expected) override {
      return GivenUpIfInjected(FileOp::kReplace,
                               [&] { return target().Commit(env_.Resolve(to).c_str(), expected); });
    }
    ErrorCode Close() override {
      const ErrorCode code = env_.Inject(FileOp::kClose);
      const ErrorCode error = target().Close();
      return code != kNoError ? code : error;
    }

   private:
    template <typename Step>
    ErrorCode GivenUpIfInjected(FileOp op, Step step) {
      const ErrorCode code = env_.Inject(op);
      if (code == kNoError) return step();
      target().GiveUp();
      return code;
    }

    FaultEnv& env_;
  };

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
