#pragma once

#include "ACISGeom_Interval.h"
#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// The base of the curves: their parameter range.
class ACISGeom_Curve : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_Curve, ACISBase_Entity)
public:
  ACISGeom_Interval Range;
};

}  // namespace ferrox::internal
