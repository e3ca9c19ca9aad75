#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Subtype.h"
#include "ACISGeom_Surface.h"

namespace ferrox::internal {

// A spline surface: its subtype block with the stored B-spline.
class ACISGeom_SplineSurface : public ACISGeom_Surface {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_SplineSurface, ACISGeom_Surface)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  bool ReverseV = false;
  ACISGeom_Subtype Subtype;
};

}  // namespace ferrox::internal
