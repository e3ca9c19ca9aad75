#pragma once

// The process-wide registry of every class that can be created by category and
// type name. It is filled once from the built-in type table on first use;
// plug-ins add their classes with registerType, possibly while other threads
// create objects. Entries are never removed.

#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Base/KRVExport.h"
#include "Base/KRVTypeDescriptor.h"

namespace KRV {

class Base;

/// The category text of a base class, for building descriptors:
/// getCategory<Action>() is "Action", getCategory<PipelineInterface>() is
/// "PipelineInterface". Each layer declares and defines the specialisations of
/// its classes beside them.
namespace CategoryTraits {
template <typename T>
const char* getCategory();
}  // namespace CategoryTraits

namespace TypeFactory {

/// Adds a class. Names beginning with "class" (compiler-generated names) are
/// skipped with a warning; a type identity already registered is ignored.
KW_EXPORT void registerType(const TypeDescriptor& descriptor);

/// The descriptor of a registered class; throws RuntimeException "Unknown type '<name>'".
KW_EXPORT const TypeDescriptor& getType(const std::type_info& type);

/// Creates a new object of the named type, owned by the caller. Unknown
/// categories and names throw RuntimeException; an InternalError raised while
/// creating is logged and gives null.
KW_EXPORT std::unique_ptr<Base> create(const std::string& category, const std::string& typeName);

/// The same, owned by a shared pointer that shares one allocation with the
/// object for descriptors made by makeTypeDescriptor. Same errors as create().
KW_EXPORT std::shared_ptr<Base> createShared(const std::string& category, const std::string& typeName);

/// The descriptor registered under a category and type name, for callers that
/// create many objects of a few types; unknown ones throw as in create().
/// Registered descriptors stay valid and unchanged for the process's life.
KW_EXPORT const TypeDescriptor& findType(const std::string& category, const std::string& typeName);

/// A new shared object from a registered descriptor, as createShared by name.
KW_EXPORT std::shared_ptr<Base> createShared(const TypeDescriptor& descriptor);
/// The same with the object taken from `resource` (see
/// TypeDescriptor::createShared); the resource must outlive the object.
KW_EXPORT std::shared_ptr<Base> createShared(const TypeDescriptor& descriptor, std::pmr::memory_resource& resource);

KW_EXPORT std::unique_ptr<Base> createLoader(const std::string& typeName);

/// Logs the registry's ERROR line for a creation that failed:
/// "TypeFactory::create: Failed with message: " and the error's text.
KW_EXPORT void logCreateFailure(const std::exception& error);


namespace Detail {
/// Called by create() with every new object and its type name. The actions
/// layer installs the default naming of actions here, so that this layer does
/// not depend on it. Null (the default) does nothing.
using CreatedObjectHook = void (*)(Base& object, const std::string& typeName);
KW_EXPORT void setCreatedObjectHook(CreatedObjectHook hook);

/// The built-in descriptor list, one per creatable SDK class, read once when
/// the registry is first used. Defined by the type-table layer on top of the
/// SDK (or by a test program that links only some layers, from their lists).
std::vector<TypeDescriptor> makeInitList();

/// The node type name for a configured type and version: first letter upper-cased,
/// then "_v" and the version ("modelTracker", 1 gives "ModelTracker_v1").
KW_EXPORT std::string trackerTypeName(const std::string& type, int version);
}  // namespace Detail

}  // namespace TypeFactory
}  // namespace KRV
