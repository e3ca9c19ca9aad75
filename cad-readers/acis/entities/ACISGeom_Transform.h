#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A body's transform: the images of the x, y and z axes, a translation and a uniform
// scale, with the flags that say whether it rotates, reflects or shears.
class ACISGeom_Transform : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_Transform, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ XAxis{1, 0, 0};
  gp_XYZ YAxis{0, 1, 0};
  gp_XYZ ZAxis{0, 0, 1};
  gp_XYZ Translation;
  double Scale = 1.0;
  bool Rotation = false;
  bool Reflection = false;
  bool Shear = false;
};

}  // namespace ferrox::internal
