#ifndef CFGRENUM_REWRITER_LINE_H_
#define CFGRENUM_REWRITER_LINE_H_

#include <string>

namespace cfgrenum {

// The bytes of one input line without its line end. Never holds LF, CR or the
// end-of-text mark; any other byte, NUL included, is kept as it is.
using Line = std::string;

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_H_
