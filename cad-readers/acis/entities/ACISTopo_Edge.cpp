/*
 * Defines the edge's run-time type and name, and lists its references to vertices, coedge and
 * curve.
 */
#include "ACISTopo_Edge.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Edge, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Edge::kClassName = "edge";

void ACISTopo_Edge::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  // Both ends have the same kind; only the label tells them apart.
  fields.push_back({&Start, ACISBase_PointerKind::Vertex, "start"});
  fields.push_back({&End, ACISBase_PointerKind::Vertex, "end"});
  fields.push_back({&Coedge, ACISBase_PointerKind::Coedge, "coedge"});
  fields.push_back({&Curve, ACISBase_PointerKind::Curve, "curve"});
}

}  // namespace ferrox::internal
