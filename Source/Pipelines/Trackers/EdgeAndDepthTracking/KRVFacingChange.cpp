#include "EdgeAndDepthTracking/KRVFacingChange.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"

namespace KRV::EdgeAndDepthTracking {
namespace {

Eigen::Vector3d toEigen(const OXM::Math::VectorF<double, 3>& v) { return {v[0], v[1], v[2]}; }

}  // namespace

double facingChangeArea(const ModelMap& sceneModels, const EuclideanTransform& rendered,
                        const EuclideanTransform& current, const IntrinsicData& intrinsics) {
  if (!rendered.isValid() || !current.isValid()) return 0.0;
  const Eigen::Vector3d renderedCentre = toEigen(rendered.getInverseTranslation());
  const Eigen::Vector3d currentCentre = toEigen(current.getInverseTranslation());
  const double focalArea = intrinsics.getFx() * intrinsics.getFy();

  double area = 0.0;
  for (const auto& [name, entry] : sceneModels) {
    if (!entry.enabled || entry.occluder) continue;
    const Eigen::Affine3d root = entry.model.getMatrix().cast<double>();
    for (const std::shared_ptr<ARE::Mesh>& mesh : entry.model.children) {
      if (!mesh || !mesh->shape) continue;
      const std::vector<float>& vertices = mesh->shape->getVertices();
      const std::vector<uint32_t>& indices = mesh->shape->getTriangleIndices();
      const std::size_t vertexCount = vertices.size() / 3;
      // Sidedness is invariant under the mesh's affine transform, so both
      // centres go into the mesh's own frame and the triangles stay as they
      // are; only the triangles that change sides are transformed out.
      const Eigen::Affine3d toScene = root * mesh->transform.cast<double>();
      const Eigen::Affine3d toMesh = toScene.inverse();
      const Eigen::Vector3d a0 = toMesh * renderedCentre;
      const Eigen::Vector3d b0 = toMesh * currentCentre;
      const Eigen::Vector3f ra = a0.cast<float>();
      const Eigen::Vector3f rb = b0.cast<float>();
      for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Eigen::Vector3f p0 = Eigen::Vector3f::Map(&vertices[3 * i0]);
        const Eigen::Vector3f n = (Eigen::Vector3f::Map(&vertices[3 * i1]) - p0)
                                      .cross(Eigen::Vector3f::Map(&vertices[3 * i2]) - p0);
        const float sideRendered = n.dot(ra - p0);
        const float sideCurrent = n.dot(rb - p0);
        if ((sideRendered > 0.0f) == (sideCurrent > 0.0f)) continue;
        // Area in the image at the current pose: f^2 |n . (c - p)| / (2 d^3),
        // with n twice the triangle's area vector, in the scene frame.
        const Eigen::Vector3d q0 = toScene * p0.cast<double>();
        const Eigen::Vector3d q1 = toScene * Eigen::Vector3f::Map(&vertices[3 * i1]).cast<double>();
        const Eigen::Vector3d q2 = toScene * Eigen::Vector3f::Map(&vertices[3 * i2]).cast<double>();
        const Eigen::Vector3d sceneNormal = (q1 - q0).cross(q2 - q0);
        const Eigen::Vector3d toCamera = currentCentre - (q0 + q1 + q2) / 3.0;
        const double distance = toCamera.norm();
        if (!(distance > 0.0)) continue;
        area += focalArea * std::abs(sceneNormal.dot(toCamera)) / (2.0 * distance * distance * distance);
      }
    }
  }
  return area;
}

}  // namespace KRV::EdgeAndDepthTracking
