// The whole run: config_data.c renumbered through ecd_temp.
#ifndef CFGRENUM_REWRITER_REWRITE_PASS_H_
#define CFGRENUM_REWRITER_REWRITE_PASS_H_

#include "platform/env.h"

namespace cfgrenum {

// Copies "config_data.c" of the current directory line by line, renumbered,
// with CR LF line ends, into "ecd_temp", puts that on the storage device and
// renames it over "config_data.c". The first failed file operation raises an
// EInOutError. Before the rename, "config_data.c" is then left as it was, and
// "ecd_temp", if the run made it, is left to the runner alone or removed (as
// WorkingFile::GiveUp says); a failure after the rename, in flushing the
// folder or closing the file, leaves the new text in place. The input is left
// open to the end of the process when "ecd_temp" could not be made.
void RewritePass(Env& env);

// RewritePass on the operating system's files.
void RewritePass();

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_REWRITE_PASS_H_
