#include "Base/KRVTypeDescriptor.h"

#include "Base/KRVBase.h"

namespace KRV {

TypeDescriptor::TypeDescriptor(const std::string& name, const std::string& category, const std::type_info& type,
                               Creator creator)
    : name_(name), category_(category), creator_(std::move(creator)), type_(&type) {}

TypeDescriptor::TypeDescriptor(const std::string& name, const std::string& category, const std::type_info& type,
                               Creator creator, SharedCreator sharedCreator, ResourceCreator resourceCreator)
    : name_(name),
      category_(category),
      creator_(std::move(creator)),
      sharedCreator_(sharedCreator),
      resourceCreator_(resourceCreator),
      type_(&type) {}

TypeDescriptor::TypeDescriptor(const TypeDescriptor& other) = default;
TypeDescriptor& TypeDescriptor::operator=(const TypeDescriptor& other) = default;
TypeDescriptor::~TypeDescriptor() = default;

std::unique_ptr<Base> TypeDescriptor::create() const { return creator_(); }

std::shared_ptr<Base> TypeDescriptor::createShared() const {
  if (sharedCreator_) return sharedCreator_();
  return std::shared_ptr<Base>(creator_());
}

std::shared_ptr<Base> TypeDescriptor::createShared(std::pmr::memory_resource& resource) const {
  if (resourceCreator_) return resourceCreator_(resource);
  return createShared();
}

}  // namespace KRV
