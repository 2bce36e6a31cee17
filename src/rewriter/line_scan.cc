#include "rewriter/line_scan.h"

namespace cfgrenum {
namespace {

constexpr std::string_view kCfg = "cfg";
// What follows "cfg" in each marker.
constexpr std::string_view kHeaderRest = "hdr";
constexpr std::string_view kItemRest = "cbox";
constexpr char kHeaderAnchor = '=';
constexpr char kItemAnchor = '[';

// Adds the marker, if any, that the "cfg" ending just before `rest` begins.
void AddMarkerBefore(std::string_view rest, LineScan& scan) {
  scan.header |= rest.starts_with(kHeaderRest);
  scan.item |= rest.starts_with(kItemRest);
}

}  // namespace

// Both markers begin with "cfg", and of its letters 'g' is the rarest in C
// text, so the search looks for that and then at what stands around it.
LineScan ScanLine(std::string_view line) {
  LineScan scan;
  constexpr std::size_t kBeforeG = kCfg.size() - 1;
  for (std::size_t g = line.find('g', kBeforeG); g != line.npos && !(scan.header && scan.item);
       g = line.find('g', g + 1)) {
    if (line.substr(g - kBeforeG).starts_with(kCfg)) AddMarkerBefore(line.substr(g + 1), scan);
  }
  if (scan.header) scan.header_anchor = line.find(kHeaderAnchor);
  if (scan.item) scan.item_anchor = line.find(kItemAnchor);
  return scan;
}

LineScan ScanLine(std::string_view line, const FoundBytes& found) {
  LineScan scan;
  const std::size_t origin = found.origin;
  const std::size_t end = origin + line.size();
  for (std::size_t g = found.marker_ends.First(origin + kCfg.size() - 1); g < end;
       g = found.marker_ends.First(g + 1)) {
    AddMarkerBefore(std::string_view(line.data() + (g + 1 - origin), end - (g + 1)), scan);
  }
  const auto first = [origin, end](const WindowBits& anchors) {
    const std::size_t at = anchors.First(origin);
    return at < end ? at - origin : LineScan::kNone;
  };
  if (scan.header) scan.header_anchor = first(found.header_anchors);
  if (scan.item) scan.item_anchor = first(found.item_anchors);
  return scan;
}

}  // namespace cfgrenum
