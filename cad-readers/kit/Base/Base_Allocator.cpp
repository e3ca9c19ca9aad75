#include "kit/Base/Base_Allocator.h"

#include <cstdint>
#include <cstdlib>

namespace ferrox {

static_assert(alignof(std::max_align_t) >= 16, "malloc must align to 16 bytes");

namespace {
// No allocation can be larger than the address space's half (pointer
// differences must fit a ptrdiff_t); sizes beyond it are refused before
// malloc sees them, since a sanitizer's malloc aborts on them instead of
// returning null.
constexpr std::size_t kLargestAllocation = static_cast<std::size_t>(PTRDIFF_MAX);
}  // namespace

void* ferrox_malloc(std::size_t size) {
  if (size > kLargestAllocation) {
    throw std::bad_alloc();
  }
  // malloc(0) may answer null; one byte gives every caller a distinct pointer.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  return pointer;
}

void ferrox_free(void* pointer) noexcept { std::free(pointer); }

}  // namespace ferrox
