#pragma once

// Creation of the objects a stored history names by category and type name,
// for its binary and XML readers. A record names a few types many times
// over (one relation feature type for every link), so a creator keeps the
// descriptor of the name it was last asked for and the dynamic type it last
// found to be a T, instead of looking both up for every item. Objects are
// made with their shared-pointer control block in one allocation, taken from
// a ReadArena when the creator has one.

#include <memory>
#include <string>
#include <typeinfo>

#include "Base/KRVBase.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "SparseFrameHistory/KRVReadArena.h"

namespace KRV {

template <typename T>
class SFHStoredTypeCreator {
 public:
  /// Creates only objects of `category` ("Undefined" for items, "DataBase"
  /// for attached objects), from the heap or from `arena`, which must
  /// outlive the creator.
  explicit SFHStoredTypeCreator(const char* category, ReadArena* arena = nullptr)
      : category_(category), arena_(arena) {}

  /// A new object of the type named; nothing for another category, an
  /// unknown name, a creator that fails or an object that is not a T.
  /// `sameAsLast`: the caller knows both names are those of the previous
  /// call, so they are not compared again.
  std::shared_ptr<T> create(const std::string& category, const std::string& typeName, bool sameAsLast = false) {
    if (!(sameAsLast && lastFound_)) {
      lastFound_ = false;
      if (category != category_) return nullptr;
    }
    std::shared_ptr<Base> object;
    try {
      if (!(sameAsLast && lastFound_) && (!descriptor_ || typeName != typeName_)) {
        descriptor_ = nullptr;
        descriptor_ = &TypeFactory::findType(category, typeName);
        typeName_ = typeName;
      }
      lastFound_ = true;
      object = arena_ ? TypeFactory::createShared(*descriptor_, arena_->resource())
                      : TypeFactory::createShared(*descriptor_);
    } catch (const RuntimeException&) {
      return nullptr;
    }
    if (!object) return nullptr;
    const Base& created = *object;
    const std::type_info& type = typeid(created);
    // An object of the dynamic type already found to be a T is one.
    if (checked_ && *checked_ == type) return std::static_pointer_cast<T>(std::move(object));
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(std::move(object));
    if (typed) checked_ = &type;
    return typed;
  }

 private:
  std::string category_;
  ReadArena* arena_;
  std::string typeName_;
  const TypeDescriptor* descriptor_ = nullptr;
  const std::type_info* checked_ = nullptr;
  bool lastFound_ = false;  // the last call's names passed the category check and named a descriptor
};

}  // namespace KRV
