#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Surface.h"

namespace ferrox::internal {

// A torus; a negative minor radius means the normal points inward.
class ACISGeom_TorusSurface : public ACISGeom_Surface {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_TorusSurface, ACISGeom_Surface)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Centre;
  gp_XYZ Axis;
  double Major = 0.0;
  double Minor = 0.0;
  gp_XYZ UDirection;
  bool ReverseV = false;
};

}  // namespace ferrox::internal
