/*
 * Defines the pcurve's run-time type and name, and adds its single curve reference to the base
 * entity's pointer fields.
 */
#include "ACISGeom_PCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_PCurve, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISGeom_PCurve::kClassName = "pcurve";

void ACISGeom_PCurve::Pointers(ACISBase_PointerFields& fields) {
  ACISBase_Entity::Pointers(fields);
  fields.push_back({&Curve, ACISBase_PointerKind::Curve, "curve"});
}

}  // namespace ferrox::internal
