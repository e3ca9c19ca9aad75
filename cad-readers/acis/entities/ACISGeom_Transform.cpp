/*
 * Defines the transform's run-time type and the class name its instances share.
 */
#include "ACISGeom_Transform.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_Transform, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISGeom_Transform::kClassName = "transform";

}  // namespace ferrox::internal
