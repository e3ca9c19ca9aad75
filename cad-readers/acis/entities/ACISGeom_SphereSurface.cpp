/*
 * Defines the sphere's run-time type and the name string that all its instances share.
 */
#include "ACISGeom_SphereSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_SphereSurface, ferrox::internal::ACISGeom_Surface)

namespace ferrox::internal {

const std::string ACISGeom_SphereSurface::kClassName = "sphere-surface";

}  // namespace ferrox::internal
