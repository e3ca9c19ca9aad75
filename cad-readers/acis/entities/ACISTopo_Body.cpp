/*
 * Defines the body's run-time type and name, and lists its references with the kind of each.
 */
#include "ACISTopo_Body.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Body, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Body::kClassName = "body";

// The entries hold addresses of this object's members, so they must not outlive it.
void ACISTopo_Body::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Lump, ACISBase_PointerKind::Lump, "lump"});
  fields.push_back({&Wire, ACISBase_PointerKind::Wire, "wire"});
  fields.push_back({&Transform, ACISBase_PointerKind::Transform, "transform"});
}

}  // namespace ferrox::internal
