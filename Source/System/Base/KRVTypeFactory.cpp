#include "Base/KRVTypeFactory.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <typeindex>

#include "Base/KRVBase.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {
namespace TypeFactory {
namespace {

constexpr const char* kSource = "Source/System/Base/KRVTypeFactory";

std::atomic<Detail::CreatedObjectHook> createdObjectHook{nullptr};

class Registry {
 public:
  static Registry& the() {
    static Registry* instance = new Registry();  // lives until the process ends
    return *instance;
  }

  void registerType(const TypeDescriptor& descriptor) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    fillLocked();
    insertLocked(descriptor);
  }

  const TypeDescriptor& getType(const std::type_info& type) {
    ensureFilled();
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto it = types_.find(std::type_index(type));
    if (it == types_.end()) throw RuntimeException(std::string("Unknown type '") + type.name() + "'");
    return it->second;
  }

  /// The registered descriptor. Entries are never removed nor changed once
  /// the table is filled, so the creator runs outside the lock.
  const TypeDescriptor& find(const std::string& category, const std::string& typeName) {
    ensureFilled();
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto cat = categories_.find(category);
    if (cat == categories_.end()) throw RuntimeException("TypeRegister: Unknown category '" + category + "'");
    const auto entry = cat->second.find(typeName);
    if (entry == cat->second.end())
      throw RuntimeException("Unknown typename '" + typeName + "' of category '" + category + "'");
    return *entry->second;
  }

 private:
  void ensureFilled() {
    {
      std::shared_lock<std::shared_mutex> lock(mutex_);
      if (filled_) return;
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    fillLocked();
  }

  // Reads the built-in table once. A duplicate type identity in it leaves the
  // registry unfilled, so the next use tries again and fails the same way.
  void fillLocked() {
    if (filled_) return;
    for (const TypeDescriptor& descriptor : Detail::makeInitList()) {
      if (!insertLocked(descriptor)) {
        types_.clear();
        categories_.clear();
        throw InternalError("TypeDescriptor with category '" + descriptor.getCategory() + "' and name '" +
                            descriptor.getName() + "' already registered!");
      }
    }
    filled_ = true;
  }

  bool insertLocked(const TypeDescriptor& descriptor) {
    const auto [it, inserted] = types_.emplace(std::type_index(descriptor.getTypeInfo()), descriptor);
    if (!inserted) return false;
    // The first class registered under a category and name keeps that name.
    categories_[descriptor.getCategory()].emplace(descriptor.getName(), &it->second);
    return true;
  }

  std::shared_mutex mutex_;
  bool filled_ = false;
  std::map<std::type_index, TypeDescriptor> types_;
  std::map<std::string, std::map<std::string, const TypeDescriptor*>> categories_;
};

}  // namespace

void registerType(const TypeDescriptor& descriptor) {
  const std::string& name = descriptor.getName();
  if (startsWith(name, "class")) {
    KRV_LOG(LOG_WARNING, kSource, "TypeFactory::registerType SKIPPED typeid().name() generated names %s:%s \n",
            descriptor.getCategory().c_str(), name.c_str());
    return;
  }
  Registry::the().registerType(descriptor);
}

const TypeDescriptor& getType(const std::type_info& type) { return Registry::the().getType(type); }

std::unique_ptr<Base> create(const std::string& category, const std::string& typeName) {
  try {
    const TypeDescriptor& descriptor = Registry::the().find(category, typeName);
    std::unique_ptr<Base> object = descriptor.create();
    if (object)
      if (const Detail::CreatedObjectHook hook = createdObjectHook.load(std::memory_order_acquire))
        hook(*object, typeName);
    return object;
  } catch (const InternalError& e) {
    logCreateFailure(e);
    return nullptr;
  }
}

const TypeDescriptor& findType(const std::string& category, const std::string& typeName) {
  return Registry::the().find(category, typeName);
}

namespace {
template <typename Make>
std::shared_ptr<Base> createSharedWith(const TypeDescriptor& descriptor, Make make) {
  try {
    std::shared_ptr<Base> object = make();
    if (object)
      if (const Detail::CreatedObjectHook hook = createdObjectHook.load(std::memory_order_acquire))
        hook(*object, descriptor.getName());
    return object;
  } catch (const InternalError& e) {
    logCreateFailure(e);
    return nullptr;
  }
}
}  // namespace

std::shared_ptr<Base> createShared(const TypeDescriptor& descriptor) {
  return createSharedWith(descriptor, [&] { return descriptor.createShared(); });
}

std::shared_ptr<Base> createShared(const TypeDescriptor& descriptor, std::pmr::memory_resource& resource) {
  return createSharedWith(descriptor, [&] { return descriptor.createShared(resource); });
}

std::shared_ptr<Base> createShared(const std::string& category, const std::string& typeName) {
  return createShared(findType(category, typeName));
}

std::unique_ptr<Base> createLoader(const std::string& typeName) { return create("Loader", typeName); }

void logCreateFailure(const std::exception& error) {
  KRV_LOG(LOG_ERROR, kSource, "%s", (std::string("TypeFactory::create: Failed with message: ") + error.what()).c_str());
}

namespace Detail {
void setCreatedObjectHook(CreatedObjectHook hook) { createdObjectHook.store(hook, std::memory_order_release); }

std::string trackerTypeName(const std::string& type, int version) {
  std::string name = type;
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name + "_v" + std::to_string(version);
}
}  // namespace Detail

}  // namespace TypeFactory
}  // namespace KRV
