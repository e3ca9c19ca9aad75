/*
 * Defines the ellipse's run-time type and the one name string its instances share.
 */
#include "ACISGeom_EllipseCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_EllipseCurve, ferrox::internal::ACISGeom_Curve)

namespace ferrox::internal {

const std::string ACISGeom_EllipseCurve::kClassName = "ellipse-curve";

}  // namespace ferrox::internal
