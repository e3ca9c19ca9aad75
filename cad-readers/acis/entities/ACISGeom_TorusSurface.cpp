/*
 * Defines the torus's run-time type and the static string that ClassName refers to.
 */
#include "ACISGeom_TorusSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_TorusSurface, ferrox::internal::ACISGeom_Surface)

namespace ferrox::internal {

const std::string ACISGeom_TorusSurface::kClassName = "torus-surface";

}  // namespace ferrox::internal
