// The declaration counter, kept as decimal text as well as a number.
#ifndef CFGRENUM_REWRITER_DECIMAL_COUNTER_H_
#define CFGRENUM_REWRITER_DECIMAL_COUNTER_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace cfgrenum {

// One counter numbers header and item declarations alike. It is 64 bits wide
// so that it can neither wrap nor go negative: every rewrite writes at least
// 28 bytes, and no file holds 2^64 of them.
using DeclarationCounter = std::uint64_t;

// Counting up changes the last digit, and only rarely a carry's few more,
// where turning the number into text anew would cost a division per digit.
class DecimalCounter {
 public:
  static constexpr std::size_t kMaxDigits = std::numeric_limits<DeclarationCounter>::digits10 + 1;

  explicit DecimalCounter(DeclarationCounter value = 0)
      : value_(value), size_(std::to_chars(digits_, digits_ + kMaxDigits, value).ptr - digits_) {}

  DeclarationCounter Value() const { return value_; }
  // Its bytes go on to kMaxDigits in all, so that a copy of fixed size can
  // take the text, whatever its length.
  std::string_view Text() const { return {digits_, size_}; }

  // Never called at the largest value.
  void Increment() {
    ++value_;
    for (std::size_t at = size_; at-- > 0;) {
      if (digits_[at] != '9') {
        ++digits_[at];
        return;
      }
      digits_[at] = '0';
    }
    // All nines became all zeros.
    digits_[0] = '1';
    digits_[size_++] = '0';
  }

 private:
  DeclarationCounter value_;
  char digits_[kMaxDigits] = {};
  std::size_t size_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_DECIMAL_COUNTER_H_
