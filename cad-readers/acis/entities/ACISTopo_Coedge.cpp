/*
 * Defines the coedge's run-time type and name, and lists its references to the ring, partner,
 * edge, owner and pcurve.
 */
#include "ACISTopo_Coedge.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Coedge, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Coedge::kClassName = "coedge";

void ACISTopo_Coedge::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Next, ACISBase_PointerKind::Coedge, "next"});
  fields.push_back({&Previous, ACISBase_PointerKind::Coedge, "previous"});
  fields.push_back({&Partner, ACISBase_PointerKind::Coedge, "partner"});
  fields.push_back({&Edge, ACISBase_PointerKind::Edge, "edge"});
  // A coedge can belong to a loop or to a wire, so this kind covers both.
  fields.push_back({&Owner, ACISBase_PointerKind::LoopOrWire, "owner"});
  fields.push_back({&PCurve, ACISBase_PointerKind::PCurve, "pcurve"});
}

}  // namespace ferrox::internal
