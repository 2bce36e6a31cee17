/*
 * Replaces the global operator new and delete with malloc and free, counting each operator new
 * call. A zero-byte request asks for one byte so that it still yields a non-null pointer.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

long allocations = 0;

}  // namespace

long cfgrenum::AllocationCount() { return allocations; }

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
