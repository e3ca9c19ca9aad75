#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Curve.h"

namespace ferrox::internal {

// A line Root + t · Direction (the direction need not be of unit length).
class ACISGeom_StraightCurve : public ACISGeom_Curve {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_StraightCurve, ACISGeom_Curve)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Root;
  gp_XYZ Direction;
};

}  // namespace ferrox::internal
