// Gives the configuration declarations of a C file fresh running numbers.
#ifndef CFGRENUM_REWRITER_RENUMBER_LINE_H_
#define CFGRENUM_REWRITER_RENUMBER_LINE_H_

#include <cstddef>
#include <string_view>

#include "rewriter/decimal_counter.h"
#include "rewriter/line.h"
#include "rewriter/line_scan.h"

namespace cfgrenum {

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
void RenumberLine(std::string_view line, RenumberedLine& renumbered, DecimalCounter& counter);

// The same for a line whose markers and anchors are known already.
void RenumberLine(std::string_view line, const LineScan& scan, RenumberedLine& renumbered,
                  DecimalCounter& counter);

// The same with the counter as a plain number.
void RenumberLine(std::string_view line, RenumberedLine& renumbered, DeclarationCounter& counter);

// The same with the result in `line` itself. On exhausted memory the line is
// unchanged and std::bad_alloc is thrown.
void RenumberLine(Line& line, DeclarationCounter& counter);

// The same for a line that may live elsewhere: gives back `line` itself, not
// copied, when it holds neither marker, and otherwise the rewritten line, made
// in `rewritten`. `line` may view all of `rewritten`, but no other part of it.
std::string_view RenumberLine(std::string_view line, Line& rewritten, DeclarationCounter& counter);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_RENUMBER_LINE_H_
