#pragma once

#include <cstdint>
#include <string>

#include <Standard_Transient.hxx>
#include <Standard_Type.hxx>

#include "ACISBase_Pointer.h"

namespace ferrox::internal {

class ACISBase_EntityVisitor;

// A record of the ACIS data: its class name, the head every topology and
// geometry record starts with (the attribute pointer, a 32-bit integer
// that is the persistent identifier of bodies, faces and edges and −1 for
// the others, and one more pointer), and its own pointer fields.
class ACISBase_Entity : public Standard_Transient {
  DEFINE_STANDARD_RTTIEXT(ACISBase_Entity, Standard_Transient)
public:
  virtual const std::string& ClassName() const = 0;
  std::int32_t Id() const noexcept { return myId; }
  void SetId(std::int32_t id) noexcept { myId = id; }

  // Visits the entity and, where the class has parts, the parts the
  // visitor asks for. The default visits nothing.
  virtual void Accept(ACISBase_EntityVisitor& visitor) const;
  // Every pointer field with the kind of record it may name, the head's
  // included.
  virtual void Pointers(ACISBase_PointerFields& fields);

  ACISBase_Pointer Attribute;
  ACISBase_Pointer Extra;

private:
  std::int32_t myId = -1;
};

}  // namespace ferrox::internal
