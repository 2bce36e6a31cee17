// Arbitrary lines and counters: renumbering must leave a line without marker
// alone, count each marker kind present once, and build its result from the
// right prefix, the right number and a tail cut from the line it rewrote.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "rewrite_model.h"
#include "rewriter/renumber_line.h"
#include "tool_texts.h"

namespace cfgrenum {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The tail that a rewrite keeps of `cut_from`: from the offset of `anchor` in
// the line as read, or all of it when the line as read has no anchor.
std::string_view TailOf(std::string_view cut_from, std::string_view read, char anchor) {
  const std::size_t at = read.find(anchor);
  if (at == std::string_view::npos) return cut_from;
  return at < cut_from.size() ? cut_from.substr(at) : std::string_view();
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace
}  // namespace cfgrenum

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  // Seeds end with the counter: eight bytes.
  const DeclarationCounter before = data.ConsumeIntegralInRange<DeclarationCounter>(
      0, std::numeric_limits<DeclarationCounter>::max() - 2);
  const std::string read = data.ConsumeRemainingBytesAsString();

  DecimalCounter counter(before);
  const std::string line = Renumbered(read, counter);

  const bool header = Contains(read, "cfghdr");
  const bool item = Contains(read, "cfgcbox");
  const DeclarationCounter after = before + header + item;
  Check(counter.Text() == std::to_string(after), "the counter moves once per marker kind present");
  if (!header && !item) {
    Check(line == read, "a line without marker stays as it is");
    return 0;
  }
  // The item rewrite, when there is one, cuts its tail from the header
  // rewrite's result.
  const std::string rewritten_header =
      kHeader + std::to_string(before) + std::string(TailOf(read, read, '='));
  const std::string_view cut_from = header && item ? rewritten_header : read;
  const std::string head = (item ? kItem : kHeader) + std::to_string(after - 1);
  Check(line.compare(0, head.size(), head) == 0, "the line starts with its prefix and number");
  const std::string_view tail = std::string_view(line).substr(std::min(head.size(), line.size()));
  Check(EndsWith(cut_from, tail), "the tail is the end of the line it was cut from");
  Check(tail == TailOf(cut_from, read, item ? '[' : '='), "the tail starts at the anchor as read");
  return 0;
}
