// ClassifyBlock on processors whose vector instructions the tool does not use.
#include "rewriter/block_classifier.h"

namespace cfgrenum {

BlockBytes ClassifyBlock(const char* block, std::size_t size) {
  return ClassifyBlockPortably(block, size);
}

}  // namespace cfgrenum
