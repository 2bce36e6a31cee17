#include "rewriter/renumber_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace cfgrenum {
namespace {

constexpr std::string_view kHeaderMarker = "cfghdr";
constexpr std::string_view kItemMarker = "cfgcbox";
constexpr char kHeaderAnchor = '=';
constexpr char kItemAnchor = '[';
constexpr std::string_view kHeaderPrefix = "__root const CFG_HDR cfghdr";
constexpr std::string_view kItemPrefix = "__root const CFG_CBOX_ITEM cfgcbox";

constexpr std::size_t kMaxPrefixSize = std::max(kHeaderPrefix.size(), kItemPrefix.size());
constexpr std::size_t kMaxCounterDigits = std::numeric_limits<DeclarationCounter>::digits10 + 1;

struct Markers {
  bool header = false;
  bool item = false;
};

// Which markers `line` holds, from one pass over it that stops once both are
// known. Both begin with "cfg", and of its letters 'g' is the rarest in C
// text, so the pass looks for that and then at what stands around it.
Markers FindMarkers(std::string_view line) {
  constexpr std::size_t kBeforeG = 2;
  Markers found;
  for (std::size_t g = line.find('g', kBeforeG); g != line.npos && !(found.header && found.item);
       g = line.find('g', g + 1)) {
    const std::string_view candidate = line.substr(g - kBeforeG);
    found.header |= candidate.starts_with(kHeaderMarker);
    found.item |= candidate.starts_with(kItemMarker);
  }
  return found;
}

// A tail starts at its anchor, or at the start of the line without one.
std::size_t TailStart(std::size_t anchor) { return anchor == std::string_view::npos ? 0 : anchor; }

// Makes `rewritten` `prefix`, the counter in decimal and `line` from
// `tail_start` on (nothing of it when that lies past the end), and counts the
// rewrite. `line` may view all of `rewritten`, which is then rewritten in place.
void Rewrite(std::string_view line, Line& rewritten, std::string_view prefix,
             std::size_t tail_start, DeclarationCounter& counter) {
  char head[kMaxPrefixSize + kMaxCounterDigits];
  std::memcpy(head, prefix.data(), prefix.size());
  const std::size_t head_size =
      std::to_chars(head + prefix.size(), std::end(head), counter).ptr - head;
  const std::size_t cut = std::min(tail_start, line.size());
  if (line.data() == rewritten.data()) {
    rewritten.replace(0, cut, head, head_size);
  } else {
    rewritten.assign(head, head_size).append(line.substr(cut));
  }
  ++counter;
}

}  // namespace

std::string_view RenumberLine(std::string_view line, Line& rewritten, DeclarationCounter& counter) {
  const auto [header, item] = FindMarkers(line);
  if (!header && !item) return line;
  // Both anchors are taken from the line as read, before either rewrite, and
  // only for the markers it holds: each search costs a pass over the line.
  const std::size_t header_tail = header ? TailStart(line.find(kHeaderAnchor)) : 0;
  const std::size_t item_tail = item ? TailStart(line.find(kItemAnchor)) : 0;
  if (header) {
    Rewrite(line, rewritten, kHeaderPrefix, header_tail, counter);
    line = rewritten;
  }
  if (item) Rewrite(line, rewritten, kItemPrefix, item_tail, counter);
  return rewritten;
}

void RenumberLine(Line& line, DeclarationCounter& counter) { RenumberLine(line, line, counter); }

}  // namespace cfgrenum
