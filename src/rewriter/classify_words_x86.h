// ClassifyWords with vector instructions wider than SSE2, which not every
// x86-64 processor has: each is built on its own, for those instructions,
// and must only be called where the processor has them.
#ifndef CFGRENUM_REWRITER_CLASSIFY_WORDS_X86_H_
#define CFGRENUM_REWRITER_CLASSIFY_WORDS_X86_H_

#include "rewriter/classify_block_with.h"

namespace cfgrenum {

void ClassifyWordsAvx2(const char* block, BlockWords& words);
void ClassifyWordsAvx512(const char* block, BlockWords& words);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_CLASSIFY_WORDS_X86_H_
