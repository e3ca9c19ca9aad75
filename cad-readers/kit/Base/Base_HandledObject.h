#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The base of every counted object of the kit: schema entities of the
// readers, element targets, the implementations behind the model handles.
// The count is atomic, 32 bits wide and 0 at construction; the intrusive
// pointer (boost::intrusive_ptr) or handle that receives a new object makes
// it 1. When a release brings it to 0, the virtual Delete runs; by default it
// destroys the object and gives its memory back to the kit's allocator, from
// which operator new of every counted object takes it. A copy starts with a
// count of its own (0).
class FERROX_EXPORT Base_HandledObject {
public:
  Base_HandledObject() noexcept : myCount(0) {}
  Base_HandledObject(const Base_HandledObject&) noexcept : myCount(0) {}
  Base_HandledObject& operator=(const Base_HandledObject&) noexcept { return *this; }
  virtual ~Base_HandledObject();

  // Runs when the count drops to 0. Overrides that keep the object alive
  // (pools, statics) must not call the default.
  virtual void Delete();

  std::uint32_t RefCount() const noexcept { return myCount.load(std::memory_order_relaxed); }

  // One more reference; one fewer, running Delete at 0.
  void AddRef() const noexcept { myCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() const;

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;
  // Placement forms, which the class-specific forms above would hide.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

private:
  mutable std::atomic<std::uint32_t> myCount;
};

// The hooks of boost::intrusive_ptr, found by argument-dependent lookup.
inline void intrusive_ptr_add_ref(const Base_HandledObject* object) noexcept { object->AddRef(); }
inline void intrusive_ptr_release(const Base_HandledObject* object) { object->Release(); }

}  // namespace ferrox
