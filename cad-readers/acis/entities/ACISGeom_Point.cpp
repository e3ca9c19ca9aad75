/*
 * Defines the point's run-time type and its shared class name.
 */
#include "ACISGeom_Point.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_Point, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISGeom_Point::kClassName = "point";

}  // namespace ferrox::internal
