#pragma once

// Test support: replaces the global operator new and delete of the program
// so that a test can count allocations. Include it in exactly one source file
// of a test program of its own (the replacements are program-wide).

#include <atomic>
#include <cstdlib>
#include <new>

namespace KRV::Testing {
inline std::atomic<long> allocationCount{0};
}  // namespace KRV::Testing

// The replacements pair malloc with free themselves; GCC sees operator new
// inlined at delete sites and warns of a mismatch that is not there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++KRV::Testing::allocationCount;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
