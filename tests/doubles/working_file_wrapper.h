// A WorkingFile that hands every call to another, for a double that changes
// only a few of them.
#ifndef CFGRENUM_TESTS_WORKING_FILE_WRAPPER_H_
#define CFGRENUM_TESTS_WORKING_FILE_WRAPPER_H_

#include <memory>
#include <utility>

#include "platform/env.h"

namespace cfgrenum {

class WorkingFileWrapper : public WorkingFile {
 public:
  explicit WorkingFileWrapper(std::unique_ptr<WorkingFile> target) : target_(std::move(target)) {}

  WorkingFile& target() const { return *target_; }

  FileHandle handle() const override { return target_->handle(); }
  ErrorCode GiveRights() override { return target_->GiveRights(); }
  ErrorCode Sync() override { return target_->Sync(); }
  ErrorCode CloseInput() override { return target_->CloseInput(); }
  ErrorCode Commit(const char* to, const FileVersion& expected) override {
    return target_->Commit(to, expected);
  }
  ErrorCode Close() override { return target_->Close(); }
  void GiveUp() override { target_->GiveUp(); }

 private:
  std::unique_ptr<WorkingFile> target_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_WORKING_FILE_WRAPPER_H_
