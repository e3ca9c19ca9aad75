#include "ACISGeom_PCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_PCurve, ferrox::internal::ACISBase_Entity)

namespace ferrox::internal {

const std::string ACISGeom_PCurve::kClassName = "pcurve";

}  // namespace ferrox::internal
