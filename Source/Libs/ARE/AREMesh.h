#pragma once

// One mesh of a model: a shape and its appearance (either may be null) under
// an affine transform into the model root's frame. Meshes may share shapes
// and appearances; they are always held by shared pointer.

#include <memory>

#include <Eigen/Geometry>

#include "ARE/AREAppearance.h"
#include "ARE/AREShape.h"

namespace ARE {

struct Mesh {
  std::shared_ptr<Appearance> appearance;
  std::shared_ptr<Shape> shape;
  Eigen::Affine3f transform = Eigen::Affine3f::Identity();
};

}  // namespace ARE
