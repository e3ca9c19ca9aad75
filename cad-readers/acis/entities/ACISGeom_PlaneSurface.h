#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Surface.h"

namespace ferrox::internal {

// A plane through Root with its normal and u direction.
class ACISGeom_PlaneSurface : public ACISGeom_Surface {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_PlaneSurface, ACISGeom_Surface)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Root;
  gp_XYZ Normal;
  gp_XYZ UDirection;
  bool ReverseV = false;
};

}  // namespace ferrox::internal
