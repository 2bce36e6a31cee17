// Counts every allocation through operator new in the program that links
// allocation_counter.cc, which replaces the global operator new and delete.
#ifndef CFGRENUM_TESTS_ALLOCATION_COUNTER_H_
#define CFGRENUM_TESTS_ALLOCATION_COUNTER_H_

namespace cfgrenum {

// How many allocations the process has made so far.
long AllocationCount();

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_ALLOCATION_COUNTER_H_
