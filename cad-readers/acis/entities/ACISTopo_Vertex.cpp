/*
 * Defines the vertex's run-time type and name, and lists its references to an edge and a point.
 */
#include "ACISTopo_Vertex.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISTopo_Vertex, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISTopo_Vertex::kClassName = "vertex";

void ACISTopo_Vertex::Pointers(ACISBase_PointerFields& fields) {
  // The inherited fields are added before these two.
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Edge, ACISBase_PointerKind::Edge, "edge"});
  fields.push_back({&Point, ACISBase_PointerKind::Point, "point"});
}

}  // namespace ferrox::internal
