// Compiler intrinsics that the failure machinery needs, behind one name each.
#ifndef CFGRENUM_PLATFORM_COMPILER_H_
#define CFGRENUM_PLATFORM_COMPILER_H_

#if defined(_MSC_VER)
#include <intrin.h>
#define CFGRENUM_NOINLINE __declspec(noinline)
#define CFGRENUM_RETURN_ADDRESS() _ReturnAddress()
#else
#define CFGRENUM_NOINLINE __attribute__((noinline))
#define CFGRENUM_RETURN_ADDRESS() __builtin_return_address(0)
#endif

#endif  // CFGRENUM_PLATFORM_COMPILER_H_
