// Counts every allocation of the program, so that a frame's allocations can be read off. Include
// it in exactly one file of a benchmark program: it replaces the global operator new and delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace lumessa::bench {

inline std::atomic<long> allocations{0};

}  // namespace lumessa::bench

// (The compiler takes the replaced pair for a mismatch once it inlines them; they do match.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  lumessa::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
