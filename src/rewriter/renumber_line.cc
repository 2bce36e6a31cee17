#include "rewriter/renumber_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cfgrenum {
namespace {

constexpr std::string_view kItemPrefix = "__root const CFG_CBOX_ITEM cfgcbox";
constexpr std::size_t kMaxPrefixSize = kItemPrefix.size();
// Padded to the longer prefix's size, so that a copy of that fixed size, which
// needs no call, takes either prefix.
constexpr char kPaddedHeaderPrefix[kMaxPrefixSize] = "__root const CFG_HDR cfghdr";
constexpr std::string_view kHeaderPrefix(kPaddedHeaderPrefix);
static_assert(kHeaderPrefix.size() < kMaxPrefixSize);
static_assert(RenumberedLine::kHeadCapacity >= 2 * (kMaxPrefixSize + DecimalCounter::kMaxDigits));

// A tail starts at its anchor, or at the start of the line without one.
std::size_t TailStart(std::size_t anchor) { return anchor == LineScan::kNone ? 0 : anchor; }

// Writes `prefix` (kMaxPrefixSize bytes of it readable) and the counter in
// decimal at the start of `head`; gives their size.
std::size_t WriteNumberedPrefix(char* head, std::string_view prefix,
                                const DecimalCounter& counter) {
  const std::string_view number = counter.Text();
  std::memcpy(head, prefix.data(), kMaxPrefixSize);
  std::memcpy(head + prefix.size(), number.data(), DecimalCounter::kMaxDigits);
  return prefix.size() + number.size();
}

// Rewrite for a line already rewritten once, whose head may hold the start
// of the new tail. Rare, and kept apart so that the common case needs no
// room for the copy.
[[gnu::noinline]] void RewriteAgain(RenumberedLine& line, std::string_view prefix,
                                    std::size_t tail_start, const DecimalCounter& counter) {
  const std::size_t kept_size = line.head_size - std::min(tail_start, line.head_size);
  char kept[RenumberedLine::kHeadCapacity];
  std::memcpy(kept, line.head + line.head_size - kept_size, kept_size);
  const std::size_t numbered_size = WriteNumberedPrefix(line.head, prefix, counter);
  std::memcpy(line.head + numbered_size, kept, kept_size);
  line.tail.remove_prefix(
      std::min(tail_start - std::min(tail_start, line.head_size), line.tail.size()));
  line.head_size = numbered_size + kept_size;
}

// Makes `line` `prefix` (kMaxPrefixSize bytes of it readable), the counter
// in decimal and what `line` held from `tail_start` on (nothing of it when
// that lies past the end), and counts the rewrite.
void Rewrite(RenumberedLine& line, std::string_view prefix, std::size_t tail_start,
             DecimalCounter& counter) {
  if (line.head_size > 0) {
    RewriteAgain(line, prefix, tail_start, counter);
  } else {
    line.head_size = WriteNumberedPrefix(line.head, prefix, counter);
    line.tail.remove_prefix(std::min(tail_start, line.tail.size()));
  }
  counter.Increment();
}

}  // namespace

void RenumberLine(std::string_view line, const LineScan& scan, RenumberedLine& renumbered,
                  DecimalCounter& counter) {
  renumbered.head_size = 0;
  renumbered.tail = line;
  if (scan.header) Rewrite(renumbered, kHeaderPrefix, TailStart(scan.header_anchor), counter);
  if (scan.item) Rewrite(renumbered, kItemPrefix, TailStart(scan.item_anchor), counter);
}

}  // namespace cfgrenum
