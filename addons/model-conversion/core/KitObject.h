/*
 * Pairs the kit's malloc and free with C++ construction and destruction, so that a unique_ptr can
 * own a kit object.
 */
#pragma once
// Kit objects made and freed with the kit's allocator.

#include <memory>
#include <new>
#include <utility>

#include "kit/Base/Base_Allocator.h"

namespace orv {

struct KitDeleter {
  template <typename T>
  void operator()(T* object) const noexcept {
    // When T is a base class, its destructor must be virtual and its address must be that of the
    // allocated block.
    object->~T();
    ferrox::ferrox_free(object);
  }
};

template <typename T>
using KitPointer = std::unique_ptr<T, KitDeleter>;

template <typename T, typename... Arguments>
KitPointer<T> makeKitObject(Arguments&&... arguments) {
  void* memory = ferrox::ferrox_malloc(sizeof(T));
  try {
    return KitPointer<T>(new (memory) T(std::forward<Arguments>(arguments)...));
  } catch (...) {
    ferrox::ferrox_free(memory);
    throw;
  }
}

} // namespace orv
