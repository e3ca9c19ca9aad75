#pragma once

#include "ACISGeom_Interval.h"
#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// The base of the surfaces: their u and v ranges.
class ACISGeom_Surface : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_Surface, ACISBase_Entity)
public:
  ACISGeom_Interval U;
  ACISGeom_Interval V;
};

}  // namespace ferrox::internal
