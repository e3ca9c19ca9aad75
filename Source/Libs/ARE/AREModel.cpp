/*
 * Derives a model root's matrix, its bounding box and whether it is textured. The box combines the
 * root's matrix with each child's transform; null children and missing parts are skipped.
 */
#include "ARE/AREModel.h"

#include <algorithm>

namespace ARE {

bool Model::hasTexture() const {
  return std::any_of(children.begin(), children.end(), [](const std::shared_ptr<Mesh>& child) {
    return child && child->appearance && child->appearance->hasTexture();
  });
}

Eigen::Matrix3f rotationMatrixOf(const Eigen::Quaternionf& q) {
  const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
  Eigen::Matrix3f r;
  // Off unit length the result is no pure rotation: (0, 0, 1, 1) sends the x axis to (-1, 2, 0).
  r.col(0) << 1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w);
  r.col(1) << 2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w);
  r.col(2) << 2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y);
  return r;
}

Eigen::Affine3f Model::getMatrix() const {
  Eigen::Affine3f m = Eigen::Affine3f::Identity();
  // Scale acts first, along the model's own axes; the translation is neither scaled nor rotated.
  m.linear() = rotationMatrixOf(rotation) * scale.asDiagonal();
  m.translation() = translation;
  return m;
}

BoundingBox computeBoundingBox(const Model& model) {
  BoundingBox box = emptyBoundingBox();
  const Eigen::Affine3f n = model.getMatrix();
  for (const std::shared_ptr<Mesh>& child : model.children) {
    if (!child || !child->shape) continue;
    const BoundingBox& shapeBox = child->shape->getBoundingBox();
    if (!isValidBoundingBox(shapeBox)) continue;
    const Eigen::Affine3f m = n * child->transform;
    const Eigen::Vector3f lo(shapeBox[0], shapeBox[1], shapeBox[2]);
    const Eigen::Vector3f hi(shapeBox[3], shapeBox[4], shapeBox[5]);
    const Eigen::Vector3f centre = m * ((lo + hi) * 0.5f);
    // Absolute matrix entries give the half-size of the axis-aligned box around the transformed
    // box without visiting its eight corners: half-size (1, 1, 1) turned 45 degrees about z
    // becomes about (1.41, 1.41, 1).
    const Eigen::Vector3f extent = m.linear().cwiseAbs() * ((hi - lo) * 0.5f);
    for (int axis = 0; axis < 3; ++axis) {
      box[axis] = std::min(box[axis], centre[axis] - extent[axis]);
      box[axis + 3] = std::max(box[axis + 3], centre[axis] + extent[axis]);
    }
  }
  return box;
}

}  // namespace ARE
