#pragma once

#include <TCollection_ExtendedString.hxx>

namespace ferrox::internal {

// The context text of a message recorded on an entity of the handle type
// Entity (a document or body name, for example), kept and logged with it.
template <class Entity>
class Base_MessageContextProviderV2 {
public:
  virtual ~Base_MessageContextProviderV2() = default;
  virtual TCollection_ExtendedString ContextText(const Entity& entity) const = 0;
};

}  // namespace ferrox::internal
