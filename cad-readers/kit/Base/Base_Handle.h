#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox {

// The base of every model handle (ModelData_...): a counted reference to a
// Base_HandledObject implementation. Copies share the object; an empty
// handle holds none (IsNull); == compares identity.
class FERROX_EXPORT Base_Handle {
public:
  Base_Handle() noexcept = default;
  // Takes a reference to the object (none for null).
  explicit Base_Handle(Base_HandledObject* object) noexcept;
  Base_Handle(const Base_Handle& other) noexcept;
  Base_Handle(Base_Handle&& other) noexcept;
  Base_Handle& operator=(const Base_Handle& other);
  Base_Handle& operator=(Base_Handle&& other);
  ~Base_Handle();

  bool IsNull() const noexcept { return myObject == nullptr; }
  Base_HandledObject* Object() const noexcept { return myObject; }
  // Drops the reference; the handle becomes empty.
  void Nullify();

  friend bool operator==(const Base_Handle& a, const Base_Handle& b) noexcept {
    return a.myObject == b.myObject;
  }

protected:
  // One more reference to the held object; one fewer (the object may be
  // deleted, the handle still points to it: callers replace the pointer).
  void Increment() const noexcept;
  void Decrement() const;

  Base_HandledObject* myObject = nullptr;
};

}  // namespace ferrox
