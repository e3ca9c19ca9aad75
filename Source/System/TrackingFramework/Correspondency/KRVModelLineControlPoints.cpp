// Line control points from the line primitives of a tracked object's models:
// every segment is projected without lens distortion and sampled at
// n = max(1, floor(length / 5)) points, at i / (n + 1) of its length, so that
// neighbouring points lie below 5 pixels apart. Each point's drawing segment
// reaches halfway to its neighbours (and to the segment's ends at the ends).

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <Eigen/Geometry>

#include "DataBases/Camera/KRVCamera.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

namespace {

using Vector3 = LineControlPointCorrespondency::Vector3;

Vector3 interpolate(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double t) {
  const Eigen::Vector3d p = (1.0 - t) * a + t * b;
  return {p.x(), p.y(), p.z()};
}

/// Depth of a world point in the camera's frame.
double cameraDepth(const Camera& camera, const Eigen::Vector3d& point) {
  const auto c = camera.getExtrinsicData() * OXM::Math::VectorF<double, 3>(point.x(), point.y(), point.z());
  return c[2];
}

void appendSegment(LineControlPointCorrespondencyContainer& container, Camera& camera, const Eigen::Vector3d& A,
                   const Eigen::Vector3d& B, uint32_t modelID) {
  // A segment with an end on or behind the camera's plane projects through
  // infinity; its image would be meaningless.
  if (cameraDepth(camera, A) <= 0.0 || cameraDepth(camera, B) <= 0.0) return;
  const auto a = camera.project(OXM::Math::VectorF<double, 3>(A.x(), A.y(), A.z()), false);
  const auto b = camera.project(OXM::Math::VectorF<double, 3>(B.x(), B.y(), B.z()), false);
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length >= 1.0)) return;

  int n = static_cast<int>(length / 5.0);
  if (n < 2) n = 1;
  const double D = n + 1;
  const double width = camera.getIntrinsicData().getWidth();
  const double height = camera.getIntrinsicData().getHeight();
  const Vector3 direction{B.x() - A.x(), B.y() - A.y(), B.z() - A.z()};
  const Vector3 start{A.x(), A.y(), A.z()};
  const Vector3 end{B.x(), B.y(), B.z()};
  for (int i = 1; i <= n; ++i) {
    const double t = i / D;
    const double px = (1.0 - t) * a[0] + t * b[0];
    const double py = (1.0 - t) * a[1] + t * b[1];
    if (px < 0.0 || px >= width || py < 0.0 || py >= height) continue;
    LineControlPointCorrespondency point;
    const Vector3 X = interpolate(A, B, t);
    point.setControlPoint(X[0], X[1], X[2]);
    point.setDirection3D(direction[0], direction[1], direction[2]);
    point.setImagePoint(px, py);
    point.setDirection2D(dx, dy);
    point.setModelIDs(ModelIDs(modelID));
    point.setDrawingPoints(i == 1 ? start : interpolate(A, B, (i - 0.5) / D),
                           i == n ? end : interpolate(A, B, (i + 0.5) / D));
    container.push_back(point);
  }
}

}  // namespace

void appendModelLineControlPoints(LineControlPointCorrespondencyContainer& container, const ModelMap& models,
                                  const Camera& camera) {
  Camera projecting = camera;
  for (const auto& [name, entry] : models) {
    if (!entry.enabled || !entry.useLines || entry.occluder) continue;
    const uint32_t modelID = entry.id.getID();
    const Eigen::Affine3f node = entry.model.getMatrix();
    for (const auto& mesh : entry.model.children) {
      if (!mesh || !mesh->shape) continue;
      const std::vector<uint32_t>& indices = mesh->shape->getLineIndices();
      if (indices.size() < 2) continue;
      const std::vector<float>& vertices = mesh->shape->getVertices();
      const std::size_t vertexCount = vertices.size() / 3;
      const Eigen::Affine3f M = node * mesh->transform;
      for (std::size_t k = 0; k + 1 < indices.size(); k += 2) {
        // Indices beyond the vertex list are skipped rather than read.
        if (indices[k] >= vertexCount || indices[k + 1] >= vertexCount) continue;
        const Eigen::Vector3f a = M * Eigen::Map<const Eigen::Vector3f>(&vertices[3 * std::size_t(indices[k])]);
        const Eigen::Vector3f b = M * Eigen::Map<const Eigen::Vector3f>(&vertices[3 * std::size_t(indices[k + 1])]);
        appendSegment(container, projecting, a.cast<double>(), b.cast<double>(), modelID);
      }
    }
  }
}

}  // namespace KRV
