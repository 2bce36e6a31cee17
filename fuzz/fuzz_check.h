// What a fuzz target does when a property fails: says which, and stops so
// that libFuzzer keeps the input.
#ifndef CFGRENUM_FUZZ_FUZZ_CHECK_H_
#define CFGRENUM_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace cfgrenum {

inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace cfgrenum

#endif  // CFGRENUM_FUZZ_FUZZ_CHECK_H_
