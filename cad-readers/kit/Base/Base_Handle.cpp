#include "kit/Base/Base_Handle.h"

#include <utility>

namespace ferrox {

Base_Handle::Base_Handle(Base_HandledObject* object) noexcept : myObject(object) { Increment(); }

Base_Handle::Base_Handle(const Base_Handle& other) noexcept : myObject(other.myObject) { Increment(); }

Base_Handle::Base_Handle(Base_Handle&& other) noexcept : myObject(std::exchange(other.myObject, nullptr)) {}

Base_Handle& Base_Handle::operator=(const Base_Handle& other) {
  // The new reference first, so that assigning a handle to itself (or to one
  // of the same object) never drops the last one in between.
  other.Increment();
  Decrement();
  myObject = other.myObject;
  return *this;
}

Base_Handle& Base_Handle::operator=(Base_Handle&& other) {
  if (this != &other) {
    Decrement();
    myObject = std::exchange(other.myObject, nullptr);
  }
  return *this;
}

Base_Handle::~Base_Handle() { Decrement(); }

void Base_Handle::Nullify() {
  Decrement();
  myObject = nullptr;
}

void Base_Handle::Increment() const noexcept {
  if (myObject != nullptr) {
    myObject->AddRef();
  }
}

void Base_Handle::Decrement() const {
  if (myObject != nullptr) {
    myObject->Release();
  }
}

}  // namespace ferrox
