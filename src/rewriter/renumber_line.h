// Gives the configuration declarations of a C file fresh running numbers,
// one line at a time.
#ifndef CFGRENUM_REWRITER_RENUMBER_LINE_H_
#define CFGRENUM_REWRITER_RENUMBER_LINE_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "rewriter/markers.h"

namespace cfgrenum {

// One counter numbers header and item declarations alike. It is 64 bits wide
// so that it can neither wrap nor go negative: every rewrite writes at least
// 28 bytes, and no file holds 2^64 of them.
using DeclarationCounter = std::uint64_t;

// The declaration counter, kept as decimal text: counting up changes the last
// digit, and only rarely a carry's few more, where turning a number into text
// anew would cost a division per digit.
class DecimalCounter {
 public:
  static constexpr std::size_t kMaxDigits = std::numeric_limits<DeclarationCounter>::digits10 + 1;

  explicit DecimalCounter(DeclarationCounter value = 0)
      : size_(std::to_chars(digits_, digits_ + kMaxDigits, value).ptr - digits_) {}

  // Its bytes go on to kMaxDigits in all, so that a copy of fixed size can
  // take the text, whatever its length.
  std::string_view Text() const { return {digits_, size_}; }

  // Requires: the counter is below the largest DeclarationCounter.
  void Increment() {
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
  char digits_[kMaxDigits] = {};
  std::size_t size_;
};

// A line as renumbered: the bytes of `head`, made anew, then `tail`, the end
// of the line as read. A line without a marker is all tail.
struct RenumberedLine {
  // Room for both prefixes and both numbers.
  static constexpr std::size_t kHeadCapacity = 112;

  std::string_view Head() const { return {head, head_size}; }

  // kHeadCapacity bytes of room that the caller gives, so that the head can
  // be made where it is to go.
  char* head;
  std::size_t head_size = 0;
  std::string_view tail = {};
};

// Rewrites a line that mentions "cfghdr" as "__root const CFG_HDR cfghdr", the
// counter and the line from its first "=", and then a line that mentions
// "cfgcbox" as "__root const CFG_CBOX_ITEM cfgcbox", the counter and the line
// from the offset of its first "[" as read. Without its anchor a rewrite keeps
// the whole line as its tail. Advances the counter once per rewrite; a line
// with neither marker stays as it is. Copies nothing of `line` and allocates
// nothing: the result's tail views `line`.
// Requires: `scan` is what `line` holds.
void RenumberLine(std::string_view line, const LineScan& scan, RenumberedLine& renumbered,
                  DecimalCounter& counter);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_RENUMBER_LINE_H_
