// The classifiers of a build for processors whose vector instructions the
// tool does not use.
#include "rewriter/block_classifier.h"

namespace cfgrenum {

const std::vector<BlockClassifier>& UsableClassifiers() {
  static const std::vector<BlockClassifier> usable = {kPortableClassifier};
  return usable;
}

}  // namespace cfgrenum
