#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Subtype.h"
#include "ACISGeom_Curve.h"

namespace ferrox::internal {

// A procedural curve with its stored B-spline; Reversed: it runs against the B-spline,
// curve(t) = B-spline(−t).
class ACISGeom_IntCurve : public ACISGeom_Curve {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_IntCurve, ACISGeom_Curve)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  bool Reversed = false;
  ACISGeom_Subtype Subtype;
};

}  // namespace ferrox::internal
