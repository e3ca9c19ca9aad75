/*
 * Defines the cone's run-time type and the static name that ClassName returns by reference.
 */
#include "ACISGeom_ConeSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_ConeSurface, ferrox::internal::ACISGeom_Surface)

namespace ferrox::internal {

const std::string ACISGeom_ConeSurface::kClassName = "cone-surface";

}  // namespace ferrox::internal
