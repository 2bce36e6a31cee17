// The lines of the input, renumbered, onto the output.
#ifndef CFGRENUM_REWRITER_REWRITE_LINES_H_
#define CFGRENUM_REWRITER_REWRITE_LINES_H_

#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"

namespace cfgrenum {

// Writes every line that `input` has left, renumbered from 0 and ended by CR
// LF, to `output`. Runs of lines that need no change go over as they stand in
// the input's block; only the others are cut and renumbered one at a time.
// The first failed file operation raises an EInOutError.
void RewriteLines(LineReader& input, LineWriter& output);

// The same, every line cut and renumbered on its own: what RewriteLines must
// write, byte for byte.
void RewriteLinesOneByOne(LineReader& input, LineWriter& output);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_REWRITE_LINES_H_
