/*
 * Defines the line's run-time type and the class name shared by all its instances.
 */
#include "ACISGeom_StraightCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_StraightCurve, ferrox::internal::ACISGeom_Curve)

namespace ferrox::internal {

const std::string ACISGeom_StraightCurve::kClassName = "straight-curve";

}  // namespace ferrox::internal
