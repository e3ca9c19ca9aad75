/*
 * Turns a depth buffer and a matching normal image into world points with normals, and offers the
 * same two steps for single pixels. The batch function and the single-pixel functions share the
 * helpers below, so they agree on which pixels count as empty and on how a normal is oriented. A
 * normal is normalised and flipped in camera coordinates first and rotated into the world last,
 * because the facing test relies on the camera's z axis.
 */
#include "Reconstruction/KRVOrientedPointsFromDepth.h"

#include <cmath>
#include <limits>

#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"

namespace KRV {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// The unit normal facing the camera, in camera coordinates; false when the
/// normal is too short.
bool cameraNormal(const Image3Df& normals, uint64_t index, double* n) {
  const Pixel3Df& p = normals.getPixels()[index];
  n[0] = p.x, n[1] = p.y, n[2] = p.z;
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Rejects a zero normal before the division below.
  if (length <= kEpsilon) return false;
  for (int k = 0; k < 3; ++k) n[k] /= length;
  // The camera looks along +z, so a normal facing it has negative z: (0, 0, 2) becomes (0, 0, 1)
  // and then (0, 0, -1). A normal with z = 0 is flipped too.
  if (n[2] >= 0)
    for (int k = 0; k < 3; ++k) n[k] = -n[k];
  return true;
}

/// The normal rotated with the rotation that carries the camera's points into
/// the world: the rotation of the inverse camera pose (R^T). Rotating with R
/// itself would put normals and points into different frames whenever the
/// rotation is not symmetric.
void toWorld(const OXM::Math::MatrixF<double, 3, 3>& worldFromCamera, const double* n, double* out) {
  const OXM::Math::VectorF<double, 3> v = worldFromCamera * OXM::Math::VectorF<double, 3>(n[0], n[1], n[2]);
  for (int k = 0; k < 3; ++k) out[k] = v[std::size_t(k)];
}

bool depthPoint(const ImageZBuffer& zBuffer, uint64_t x, uint64_t y, double* point) {
  const double depth = zBuffer.getDepth(static_cast<unsigned int>(x + zBuffer.getWidth() * y));
  // Written as a negated comparison so that a NaN depth also counts as no depth.
  if (!(depth > kEpsilon)) {
    point[0] = point[1] = point[2] = 0.0;
    return false;
  }
  const HomgPoint3T<double> p = zBuffer.getCamera().unproject(HomgPoint2T<double>(double(x), double(y), 1.0), depth, false);
  point[0] = p.x(), point[1] = p.y(), point[2] = p.z();
  return true;
}

}  // namespace

std::vector<OrientedPoint3D> computeOrientedPoints(const ImageZBuffer& zBuffer, const Image3Df& normalImage) {
  // The loop uses one x, y pair to index both images, so unequal sizes would pair wrong pixels or
  // read past the end.
  if (normalImage.getHeight() != zBuffer.getHeight() || normalImage.getWidth() != zBuffer.getWidth())
    throw InternalError("normalImage and zBuffer have different sizes.");
  const OXM::Math::MatrixF<double, 3, 3> worldFromCamera =
      zBuffer.getCamera().getExtrinsicData().inverse().getRotationMatrix();
  std::vector<OrientedPoint3D> points;
  const uint64_t width = zBuffer.getWidth(), height = zBuffer.getHeight();
  for (uint64_t y = 0; y < height; ++y)
    for (uint64_t x = 0; x < width; ++x) {
      double p[3], n[3], world[3];
      // Skipped pixels leave no placeholder, so an index into the result is not a pixel index.
      if (!depthPoint(zBuffer, x, y, p)) continue;
      if (!cameraNormal(normalImage, normalImage.getWidth() * y + x, n)) continue;
      toWorld(worldFromCamera, n, world);
      points.emplace_back(OXM::Math::VectorF<double, 3>(p[0], p[1], p[2]),
                          OXM::Math::VectorF<double, 3>(world[0], world[1], world[2]));
    }
  return points;
}

bool getDepthPoint(const ImageZBuffer& zBuffer, unsigned int row, unsigned int column, double* point) {
  // The helper takes x before y, hence column before row.
  return depthPoint(zBuffer, column, row, point);
}

bool getOrientedNormal(const Image3Df& normalImage, const EuclideanTransform& pose, unsigned int row,
                       unsigned int column, double* normal) {
  double n[3];
  if (!cameraNormal(normalImage, normalImage.getWidth() * row + column, n)) return false;
  // Only the rotation is applied, since a normal is a direction and does not move with the
  // translation.
  toWorld(pose.inverse().getRotationMatrix(), n, normal);
  return true;
}

}  // namespace KRV
