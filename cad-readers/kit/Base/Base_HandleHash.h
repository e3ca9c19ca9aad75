#pragma once

#include <cstddef>
#include <functional>

#include "kit/Base/Base_Handle.h"

namespace ferrox {

// Hashes a handle by the identity of its object, for hash maps keyed by
// model objects (equal handles, ==, hash equal).
struct Base_HandleHash {
  std::size_t operator()(const Base_Handle& handle) const noexcept {
    return std::hash<const void*>{}(handle.Object());
  }
};

}  // namespace ferrox
