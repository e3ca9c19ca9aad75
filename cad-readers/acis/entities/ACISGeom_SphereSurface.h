#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Surface.h"

namespace ferrox::internal {

// A sphere; a negative radius means the normal points inward.
class ACISGeom_SphereSurface : public ACISGeom_Surface {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_SphereSurface, ACISGeom_Surface)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Centre;
  double Radius = 0.0;
  gp_XYZ UDirection;
  gp_XYZ Pole;
  bool ReverseV = false;
};

}  // namespace ferrox::internal
