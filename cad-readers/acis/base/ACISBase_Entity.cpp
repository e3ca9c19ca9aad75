/*
 * Supplies the defaults for derived entities: a visit that does nothing and the two pointer fields
 * of the head.
 */
#include "ACISBase_Entity.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISBase_Entity, Standard_Transient)

namespace ferrox::internal {

void ACISBase_Entity::Accept(ACISBase_EntityVisitor&) const {}

void ACISBase_Entity::Pointers(ACISBase_PointerFields& fields) {
  // Hands out addresses of the members themselves, so the list must not outlive the entity.
  fields.push_back({&Attribute, ACISBase_PointerKind::Attribute, "attribute"});
  fields.push_back({&Extra, ACISBase_PointerKind::Any, "head"});
}

}  // namespace ferrox::internal
