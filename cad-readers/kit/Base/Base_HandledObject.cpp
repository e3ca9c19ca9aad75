#include "kit/Base/Base_HandledObject.h"

#include "kit/Base/Base_Allocator.h"

namespace ferrox {

Base_HandledObject::~Base_HandledObject() = default;

void Base_HandledObject::Delete() { delete this; }

void Base_HandledObject::Release() const {
  // The release that brings the count to 0 must see every write the other
  // holders made before they released.
  if (myCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const_cast<Base_HandledObject*>(this)->Delete();
  }
}

void* Base_HandledObject::operator new(std::size_t size) { return ferrox_malloc(size); }

void Base_HandledObject::operator delete(void* pointer) noexcept { ferrox_free(pointer); }

}  // namespace ferrox
