// What a line holds that its renumbering depends on: the declaration markers
// "cfghdr" and "cfgcbox", and the anchor of each, its first "=" or "[".
#ifndef CFGRENUM_REWRITER_MARKERS_H_
#define CFGRENUM_REWRITER_MARKERS_H_

#include <cstddef>
#include <string_view>

namespace cfgrenum {

// Both markers begin with "cfg"; the bytes after it tell them apart.
constexpr std::string_view kMarkerStart = "cfg";
constexpr std::string_view kHeaderMarkerEnd = "hdr";
constexpr std::string_view kItemMarkerEnd = "cbox";
constexpr char kHeaderAnchor = '=';
constexpr char kItemAnchor = '[';

struct LineScan {
  static constexpr std::size_t kNone = std::string_view::npos;

  bool header = false;  // holds "cfghdr"
  bool item = false;    // holds "cfgcbox"
  // Offsets of the first "=" and the first "[", each looked for only when
  // its marker is there; kNone otherwise.
  std::size_t header_anchor = kNone;
  std::size_t item_anchor = kNone;
};

// What `line` holds, its "cfg"s found by `next_cfg_end(from)`: the offset in
// `line` of the last byte of the first "cfg" that ends at or after `from`, or
// one at or past the end of `line` when none does. Stops looking for markers
// once it has found both.
template <typename NextCfgEnd>
inline LineScan ScanLineWith(std::string_view line, NextCfgEnd next_cfg_end) {
  LineScan scan;
  for (std::size_t end = next_cfg_end(kMarkerStart.size() - 1);
       end < line.size() && !(scan.header && scan.item); end = next_cfg_end(end + 1)) {
    const std::string_view rest = line.substr(end + 1);
    scan.header |= rest.starts_with(kHeaderMarkerEnd);
    scan.item |= rest.starts_with(kItemMarkerEnd);
  }
  if (scan.header) scan.header_anchor = line.find(kHeaderAnchor);
  if (scan.item) scan.item_anchor = line.find(kItemAnchor);
  return scan;
}

// What `line` holds, its "cfg"s found by their last letter: 'g' is the
// rarest of the three in C text, so the search skips most bytes without
// looking at what stands around them.
LineScan ScanLine(std::string_view line);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_MARKERS_H_
