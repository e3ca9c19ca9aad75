#pragma once
// An allocator for large arrays that queries walk at random: an allocation
// of 2 MiB or more is aligned to 2 MiB and offered to the kernel for
// transparent huge pages before it is first touched, so that a walk through
// tens of megabytes misses the TLB far less often. Smaller ones, or a kernel
// that declines, get ordinary pages; the contents are the same either way.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace instantMeshes {

template <typename T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    constexpr size_t kHuge = size_t(1) << 21;
    const size_t bytes = n * sizeof(T);
    const size_t align = bytes >= kHuge ? kHuge : (alignof(T) > 64 ? alignof(T) : 64);
    const size_t rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (!p) throw std::bad_alloc();
    if (bytes >= kHuge) madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

} // namespace instantMeshes
