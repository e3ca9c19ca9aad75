#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The kit's allocator. Every string, container, entity and driver of the
// readers is allocated and released through these two functions, so that
// memory taken in a reader module is given back to the same heap.
// ferrox_malloc returns memory aligned to 16 bytes, a distinct pointer for a
// size of 0, and throws std::bad_alloc when the memory cannot be had (also
// for sizes no allocation can satisfy). ferrox_free accepts null.
FERROX_EXPORT void* ferrox_malloc(std::size_t size);
FERROX_EXPORT void ferrox_free(void* pointer) noexcept;

// A standard allocator over ferrox_malloc and ferrox_free, for the standard
// containers, strings, std::allocate_shared and boost's containers. All
// instances are equal: memory taken by one is released by any other.
template <typename T>
class Base_Allocator {
public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  template <typename U>
  struct rebind {
    using other = Base_Allocator<U>;
  };

  Base_Allocator() noexcept = default;
  template <typename U>
  Base_Allocator(const Base_Allocator<U>&) noexcept {}

  // Throws std::bad_alloc when n elements of T do not fit in a size_t.
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      throw std::bad_alloc();
    }
    return static_cast<T*>(ferrox_malloc(n * sizeof(T)));
  }
  void deallocate(T* pointer, std::size_t) noexcept { ferrox_free(pointer); }

  std::size_t max_size() const noexcept { return std::numeric_limits<std::size_t>::max() / sizeof(T); }

  template <typename U>
  bool operator==(const Base_Allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace ferrox
