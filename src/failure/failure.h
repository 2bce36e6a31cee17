// The failures that end a run. A failure is raised as a C++ exception and
// travels with the code address it was raised at.
#ifndef CFGRENUM_FAILURE_FAILURE_H_
#define CFGRENUM_FAILURE_FAILURE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cfgrenum {

// The root of all failures. The message lives inside the object, not on the
// heap, so that a failure can be made, raised and reported with no memory
// left.
class Exception {
 public:
  static constexpr std::size_t kMessageCapacity = 256;

  // Keeps at most kMessageCapacity - 1 bytes of `message`.
  explicit Exception(std::string_view message);
  virtual ~Exception() = default;

  virtual const char* ClassName() const { return "Exception"; }
  const char* Message() const { return message_; }  // zero-ended
  const void* Address() const { return address_; }
  void SetAddress(const void* address) { address_ = address; }

 private:
  char message_[kMessageCapacity];
  const void* address_ = nullptr;
};

// Raises `failure` as raised at code address `address`.
template <typename Failure>
[[noreturn]] void Raise(Failure failure, const void* address) {
  failure.SetAddress(address);
  throw failure;
}

class EInOutError : public Exception {
 public:
  EInOutError(std::string_view message, std::int32_t error_code)
      : Exception(message), error_code_(error_code) {}
  const char* ClassName() const override { return "EInOutError"; }
  std::int32_t ErrorCode() const { return error_code_; }

 private:
  std::int32_t error_code_;
};

class EHeapException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EHeapException"; }
};

class EOutOfMemory : public EHeapException {
 public:
  EOutOfMemory() : EHeapException("Out of memory") {}
  const char* ClassName() const override { return "EOutOfMemory"; }
};

}  // namespace cfgrenum

#endif  // CFGRENUM_FAILURE_FAILURE_H_
