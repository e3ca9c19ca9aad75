#pragma once

// The record by which a concrete class is registered with the type factory:
// its type name, category, a creator of default-constructed instances and its
// run-time type identity. Built by the built-in type table and by plug-ins.
// A descriptor made by makeTypeDescriptor also knows how to make a shared
// instance with its control block in the same allocation, from the heap or
// from a given memory resource.

#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <typeinfo>

#include "Base/KRVExport.h"

namespace KRV {

class Base;

class KW_EXPORT TypeDescriptor {
 public:
  /// Makes a new default-constructed instance; the caller owns it. May be empty.
  using Creator = std::function<std::unique_ptr<Base>()>;
  /// Makes a new default-constructed instance owned by a shared pointer.
  using SharedCreator = std::shared_ptr<Base> (*)();
  /// The same, object and control block taken from a memory resource.
  using ResourceCreator = std::shared_ptr<Base> (*)(std::pmr::memory_resource&);

  TypeDescriptor(const std::string& name, const std::string& category, const std::type_info& type,
                 Creator creator);
  TypeDescriptor(const std::string& name, const std::string& category, const std::type_info& type,
                 Creator creator, SharedCreator sharedCreator, ResourceCreator resourceCreator = nullptr);
  TypeDescriptor(const TypeDescriptor& other);
  TypeDescriptor& operator=(const TypeDescriptor& other);
  ~TypeDescriptor();

  /// Calls the creator; an empty creator throws std::bad_function_call.
  std::unique_ptr<Base> create() const;
  /// The same, shared: one allocation for the object and its control block
  /// when the descriptor has a shared creator, otherwise the creator's object
  /// handed to a shared pointer.
  std::shared_ptr<Base> createShared() const;
  /// The same with the object and its control block allocated from
  /// `resource`, which must outlive the object; a descriptor without a
  /// resource creator makes it as createShared() does.
  std::shared_ptr<Base> createShared(std::pmr::memory_resource& resource) const;

  const std::string& getName() const { return name_; }
  const std::string& getCategory() const { return category_; }
  const std::type_info& getTypeInfo() const { return *type_; }

 private:
  std::string name_;
  std::string category_;
  Creator creator_;
  SharedCreator sharedCreator_ = nullptr;
  ResourceCreator resourceCreator_ = nullptr;
  const std::type_info* type_;
};

/// A descriptor for class T whose creator default-constructs a T.
template <typename T>
TypeDescriptor makeTypeDescriptor(const std::string& name, const std::string& category) {
  return TypeDescriptor(
      name, category, typeid(T), [] { return std::unique_ptr<Base>(new T()); },
      []() -> std::shared_ptr<Base> { return std::make_shared<T>(); },
      [](std::pmr::memory_resource& resource) -> std::shared_ptr<Base> {
        return std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(&resource));
      });
}

}  // namespace KRV
