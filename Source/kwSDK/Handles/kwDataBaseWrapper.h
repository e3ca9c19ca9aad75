#pragma once

// The class templates behind every data handle. A handle holds one pointer to
// a data object under a wrapping policy:
//   SharedPtrWrapping  the handle co-owns the object (every handle a host gets);
//   WeakPtrWrapping    the handle borrows it and never keeps it alive beyond
//                      one operation (used inside the SDK to copy node outputs).
// Every operation that touches the object first takes `lock()` and holds the
// result until it returns, so a borrowed object cannot vanish mid-operation.
//
// Layers: WrapperBase (pointer and lock) -> DataBaseWrapperBase (attributes,
// getDataBase) -> the kind's base (kwImageWrapper.h, ...) -> the leaf, which
// adds clone().

#include <cstdint>
#include <memory>
#include <string>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVLog.h"
#include "Handles/kwSDKMacros.h"
#include "Handles/kwWrapperInterfaces.h"

namespace KRV {
namespace kwSDK {

struct SharedPtrWrapping {
  template <typename T>
  using Pointer = std::shared_ptr<T>;
  template <typename T>
  static std::shared_ptr<T> lock(const std::shared_ptr<T>& pointer) {
    return pointer;
  }
};

struct WeakPtrWrapping {
  template <typename T>
  using Pointer = std::weak_ptr<T>;
  template <typename T>
  static std::shared_ptr<T> lock(const std::weak_ptr<T>& pointer) {
    return pointer.lock();
  }
};

template <typename Interface, typename T, typename Wrapping>
class WrapperBase : public Interface {
 public:
  explicit WrapperBase(const std::shared_ptr<T>& object) : wrapped_(object) {}
  ~WrapperBase() override = default;

 protected:
  std::shared_ptr<T> lock() const { return Wrapping::lock(wrapped_); }

 private:
  typename Wrapping::template Pointer<T> wrapped_;
};

namespace detail {
inline constexpr const char* kDataBaseWrapperSource = "Source/kwSDK/kwDataBaseWrapper";

/// A new owning pointer over the object's copy, or null (logged) when there
/// is no object or it cannot copy itself. The copy is taken under the object's
/// lock, so a node writing the object at the same time cannot tear it.
template <typename T>
std::shared_ptr<T> cloneObject(const std::shared_ptr<T>& object, const char* source) {
  if (!object) {
    KRV_LOG(LOG_WARNING, source, "Wrapping pointer not valid\n");
    return nullptr;
  }
  std::unique_ptr<DataBase> copy;
  {
    DataBase::ScopedReadLock lock(*object);
    copy.reset(object->clone());
  }
  std::shared_ptr<T> typed(dynamic_cast<T*>(copy.get()));
  if (!typed) {
    KRV_LOG(LOG_WARNING, source, "Clone not valid\n");
    return nullptr;
  }
  copy.release();
  return typed;
}
}  // namespace detail

template <typename Interface, typename T, typename Wrapping>
class DataBaseWrapperBase : public WrapperBase<Interface, T, Wrapping> {
 public:
  using WrapperBase<Interface, T, Wrapping>::WrapperBase;

  bool getAttribute(const char* name, char* buffer, uint32_t size) const override {
    std::shared_ptr<T> object = this->lock();
    if (!object) {
      KRV_LOG(LOG_WARNING, detail::kDataBaseWrapperSource, "DataBase pointer not valid\n");
      return false;
    }
    if (name == nullptr) {
      KRV_LOG(LOG_ERROR, detail::kDataBaseWrapperSource, "Attribute name pointer not valid\n");
      return false;
    }
    return copyStringToBuffer(object->getAttributes().getAttributeS(name), buffer, size);
  }

  bool setAttribute(const char* name, const char* value) override {
    std::shared_ptr<T> object = this->lock();
    if (!object) {
      KRV_LOG(LOG_WARNING, detail::kDataBaseWrapperSource, "DataBase pointer not valid\n");
      return false;
    }
    if (name == nullptr) {
      KRV_LOG(LOG_ERROR, detail::kDataBaseWrapperSource, "Attribute name pointer not valid\n");
      return false;
    }
    if (value == nullptr) {
      KRV_LOG(LOG_ERROR, detail::kDataBaseWrapperSource, "Value pointer not valid\n");
      return false;
    }
    return object->getAttributes().setAttributeS(name, value);
  }

  std::shared_ptr<DataBase> getDataBase() override { return this->lock(); }
  std::shared_ptr<const DataBase> getDataBase() const override { return this->lock(); }
};

}  // namespace kwSDK
}  // namespace KRV
