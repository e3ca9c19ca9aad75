/*
 * Defines the loop's run-time type and name, and lists its references to the next loop, first
 * coedge and face.
 */
#include "ACISTopo_Loop.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Loop, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Loop::kClassName = "loop";

void ACISTopo_Loop::Pointers(ACISBase_PointerFields& fields) {
  // The base entity's fields come first in the list.
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Next, ACISBase_PointerKind::Loop, "next"});
  fields.push_back({&Coedge, ACISBase_PointerKind::Coedge, "coedge"});
  fields.push_back({&Face, ACISBase_PointerKind::Face, "face"});
}

}  // namespace ferrox::internal
