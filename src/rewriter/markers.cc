/*
 * Finds each "cfg" by its "g", then lets ScanLineWith read the markers.
 */
#include "rewriter/markers.h"

namespace cfgrenum {

LineScan ScanLine(std::string_view line) {
  return ScanLineWith(line, [line](std::size_t from) {
    constexpr std::size_t kBeforeEnd = kMarkerStart.size() - 1;
    for (std::size_t end = line.find(kMarkerStart.back(), from); end != line.npos;
         end = line.find(kMarkerStart.back(), end + 1)) {
      // ScanLineWith asks from 2 on, so end - kBeforeEnd cannot underflow.
      if (line.substr(end - kBeforeEnd).starts_with(kMarkerStart)) return end;
    }
    return line.size();
  });
}

}  // namespace cfgrenum
