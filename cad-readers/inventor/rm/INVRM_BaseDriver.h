#pragma once

#include "INVRM_EntityDriverContext.h"
#include "kit/Base/Base_ByteView.h"
#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// Decodes one record kind. Drivers are stateless and live for one record.
class INVRM_BaseDriver {
public:
  virtual ~INVRM_BaseDriver() = default;
  // Reads one record's fields from the view into the entity; references are
  // registered with the context's resolver. A read past the view's end
  // throws INVRM_ShortRead.
  virtual void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                     INVRM_EntityDriverContext& context) const = 0;
  // A new entity of the driver's class, every field zero, null or empty.
  virtual INVSchema_EntityPtr CreateEntity() const = 0;
  // The record kind's name, for messages.
  virtual const char* ClassName() const = 0;
};

// The driver of entity class T.
template <typename T>
class INVRM_EntityDriver : public INVRM_BaseDriver {
public:
  INVSchema_EntityPtr CreateEntity() const override { return INVSchema_EntityPtr(new T()); }
  const char* ClassName() const override { return T::kClassName; }

protected:
  static T& Entity(const INVSchema_EntityPtr& entity) { return static_cast<T&>(*entity); }
};

}  // namespace ferrox::internal
