// What a line holds that its renumbering depends on.
#ifndef CFGRENUM_REWRITER_LINE_SCAN_H_
#define CFGRENUM_REWRITER_LINE_SCAN_H_

#include <cstddef>
#include <string_view>

#include "rewriter/block_classifier.h"

namespace cfgrenum {

struct LineScan {
  static constexpr std::size_t kNone = std::string_view::npos;

  bool header = false;  // holds "cfghdr"
  bool item = false;    // holds "cfgcbox"
  // Offsets of the first "=" and the first "[", each looked for only when
  // its marker is there; kNone otherwise.
  std::size_t header_anchor = kNone;
  std::size_t item_anchor = kNone;
};

// Looks at every byte of `line`.
LineScan ScanLine(std::string_view line);

// Where a classifier found the bytes that matter in a stretch of text:
// position p of each set is byte p - `origin` of the stretch.
struct FoundBytes {
  const WindowBits& marker_ends;  // the "g" of each "cfg"
  const WindowBits& header_anchors;
  const WindowBits& item_anchors;
  std::size_t origin;
};

// The same as ScanLine(line), for a line that `found` covers: looks only at
// the bytes after each "cfg". Positions outside `line` count for nothing.
LineScan ScanLine(std::string_view line, const FoundBytes& found);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_SCAN_H_
