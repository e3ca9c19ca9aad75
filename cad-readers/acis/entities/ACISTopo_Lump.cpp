/*
 * Defines the lump's run-time type and name, and lists its references to the next lump, first
 * shell and body.
 */
#include "ACISTopo_Lump.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Lump, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Lump::kClassName = "lump";

void ACISTopo_Lump::Pointers(ACISBase_PointerFields& fields) {
  // Fields of the base entity precede the lump's own.
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Next, ACISBase_PointerKind::Lump, "next"});
  fields.push_back({&Shell, ACISBase_PointerKind::Shell, "shell"});
  fields.push_back({&Body, ACISBase_PointerKind::Body, "body"});
}

}  // namespace ferrox::internal
