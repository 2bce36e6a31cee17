// An Env whose files live in memory, for tests, fuzz targets and benchmarks:
// it records every call's size and can hand out reads shorter than asked for.
#ifndef CFGRENUM_TESTS_DOUBLES_MEMORY_ENV_H_
#define CFGRENUM_TESTS_DOUBLES_MEMORY_ENV_H_

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace cfgrenum {

class MemoryEnv : public Env {
 public:
  std::map<std::string, std::string> files;
  // Each Read gives at most the next of these sizes, round and round; none
  // leaves reads as long as asked for.
  std::vector<std::size_t> read_sizes;
  std::vector<std::size_t> read_requests;  // capacity asked for by each Read
  std::vector<std::size_t> write_sizes;    // size of each Write
  int closes = 0;
  ErrorCode write_error = kNoError;  // every Write fails with this when set
  bool drop_writes = false;  // Write keeps no bytes, for benchmarks that time the work above it

  // Makes `text` the file "in" and opens it for reading, and "out" for writing.
  void OpenInAndOut(const std::string& text, FileHandle* in, FileHandle* out) {
    files["in"] = text;
    OpenForReading("in", in);
    *out = CreateEmpty("out");
  }

  // Makes `path` an empty file and opens it for writing.
  FileHandle CreateEmpty(const char* path) {
    files[path].clear();
    FileHandle file;
    Open(path, &file);
    return file;
  }

  // Reads every open file from its start again and forgets the calls made, so
  // that a benchmark can repeat its work on the same text.
  void StartOver() {
    for (auto& [file, handle] : handles_) handle.position = 0;
    read_requests.clear();
    write_sizes.clear();
  }

  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    if (files.count(path) == 0) return kErrorFileNotFound;
    return Open(path, file);
  }

  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    *file = std::make_unique<MemoryWorkingFile>(*this, CreateEmpty(path), input, path);
    return kNoError;
  }

  ErrorCode GetVersion(FileHandle, FileVersion* version) override {
    *version = FileVersion{};
    return kNoError;
  }

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    read_requests.push_back(capacity);
    std::size_t longest = capacity;
    if (!read_sizes.empty()) longest = read_sizes[(read_requests.size() - 1) % read_sizes.size()];
    Handle& handle = handles_.at(file);
    *count = std::min({capacity, longest, handle.content->size() - handle.position});
    handle.content->copy(buffer, *count, handle.position);
    handle.position += *count;
    return kNoError;
  }

  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    write_sizes.push_back(size);
    if (write_error != kNoError) return write_error;
    if (!drop_writes) handles_.at(file).content->append(data, size);
    return kNoError;
  }

  ErrorCode Close(FileHandle file) override {
    ++closes;
    handles_.erase(file);
    return kNoError;
  }

 private:
  // Renamed by Commit; every other step succeeds and changes nothing.
  class MemoryWorkingFile final : public WorkingFile {
   public:
    MemoryWorkingFile(MemoryEnv& env, FileHandle file, FileHandle input, std::string path)
        : env_(env), file_(file), input_(input), path_(std::move(path)) {}
    ~MemoryWorkingFile() override {
      if (input_open_) env_.Close(input_);
      if (open_) env_.Close(file_);
    }

    FileHandle handle() const override { return file_; }
    ErrorCode GiveRights() override { return kNoError; }
    ErrorCode Sync() override { return kNoError; }
    ErrorCode CloseInput() override {
      input_open_ = false;
      return env_.Close(input_);
    }
    ErrorCode Commit(const char* to, const FileVersion&) override {
      env_.files[to] = std::move(env_.files.at(path_));
      env_.files.erase(path_);
      return kNoError;
    }
    ErrorCode Close() override {
      open_ = false;
      return env_.Close(file_);
    }
    void GiveUp() override {}

   private:
    MemoryEnv& env_;
    FileHandle file_;
    FileHandle input_;
    std::string path_;
    bool input_open_ = true;
    bool open_ = true;
  };

  struct Handle {
    std::string* content;  // the entry in `files`, which stays put while others come and go
    std::size_t position = 0;
  };

  ErrorCode Open(const char* path, FileHandle* file) {
    *file = next_handle_++;
    handles_[*file] = Handle{&files.at(path)};
    return kNoError;
  }

  std::map<FileHandle, Handle> handles_;
  FileHandle next_handle_ = 1;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_DOUBLES_MEMORY_ENV_H_
