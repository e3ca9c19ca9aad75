#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Surface.h"

namespace ferrox::internal {

// A cone or, when the sine is 0, a cylinder: the base ellipse (centre, axis, major axis
// whose length is the base radius, minor-to-major ratio) and the sine and cosine of
// the half angle. A negative cosine means the normal points inward.
class ACISGeom_ConeSurface : public ACISGeom_Surface {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_ConeSurface, ACISGeom_Surface)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Centre;
  gp_XYZ Axis;
  gp_XYZ MajorAxis;
  double Ratio = 1.0;
  bool FirstFlag = false;
  bool SecondFlag = false;
  double Sine = 0.0;
  double Cosine = 1.0;
  double UScale = 1.0;
  bool ReverseU = false;
};

}  // namespace ferrox::internal
