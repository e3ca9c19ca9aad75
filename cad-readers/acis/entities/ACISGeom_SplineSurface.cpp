/*
 * Defines the run-time type of the spline surface and the static string ClassName returns.
 */
#include "ACISGeom_SplineSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_SplineSurface, ferrox::internal::ACISGeom_Surface)

namespace ferrox::internal {

const std::string ACISGeom_SplineSurface::kClassName = "spline-surface";

}  // namespace ferrox::internal
