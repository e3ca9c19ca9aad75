/*
 * Defines the plane's run-time type and the static string behind its ClassName.
 */
#include "ACISGeom_PlaneSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_PlaneSurface, ferrox::internal::ACISGeom_Surface)

namespace ferrox::internal {

const std::string ACISGeom_PlaneSurface::kClassName = "plane-surface";

}  // namespace ferrox::internal
