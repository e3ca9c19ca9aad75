#pragma once

// A model root: translation, rotation quaternion (x, y, z, w, used without
// normalisation) and scale, and a flat list of meshes. Its matrix is T x R x S.

#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREMesh.h"
#include "ARE/AREShape.h"
#include "Base/KRVExport.h"

namespace ARE {

struct KW_EXPORT Model {
  Eigen::Vector3f translation = Eigen::Vector3f::Zero();
  Eigen::Quaternionf rotation = Eigen::Quaternionf::Identity();
  Eigen::Vector3f scale = Eigen::Vector3f::Ones();
  std::vector<std::shared_ptr<Mesh>> children;

  void addChild(std::shared_ptr<Mesh> mesh) { children.push_back(std::move(mesh)); }
  void clearChildren() { children.clear(); }
  /// True when any child's appearance has a texture.
  bool hasTexture() const;
  /// T x R x S, the rotation taken from the quaternion as it is.
  Eigen::Affine3f getMatrix() const;
};

/// The rotation matrix of the quaternion (x, y, z, w) without normalising it.
KW_EXPORT Eigen::Matrix3f rotationMatrixOf(const Eigen::Quaternionf& q);

/// The box of the model's valid child boxes in the frame in which the model's
/// own transform is expressed; the empty box without any.
KW_EXPORT BoundingBox computeBoundingBox(const Model& model);

}  // namespace ARE
