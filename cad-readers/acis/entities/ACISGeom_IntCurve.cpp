/*
 * Defines the run-time type and the shared class name of the procedural curve.
 */
#include "ACISGeom_IntCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_IntCurve, ferrox::internal::ACISGeom_Curve)

namespace ferrox::internal {

const std::string ACISGeom_IntCurve::kClassName = "intcurve-curve";

}  // namespace ferrox::internal
