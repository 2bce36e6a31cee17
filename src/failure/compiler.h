// The compiler intrinsics that the failure machinery needs, behind one name
// each. Every target builds with GCC or Clang (MinGW-w64 for Windows), which
// spell them alike.
#ifndef CFGRENUM_FAILURE_COMPILER_H_
#define CFGRENUM_FAILURE_COMPILER_H_

#define CFGRENUM_NOINLINE [[gnu::noinline]]
#define CFGRENUM_RETURN_ADDRESS() __builtin_return_address(0)

#endif  // CFGRENUM_FAILURE_COMPILER_H_
