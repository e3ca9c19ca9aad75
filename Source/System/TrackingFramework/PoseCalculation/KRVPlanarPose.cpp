/*
 * Recovers two candidate camera poses from model points on a plane and their image points.
 * computePoseFromHomography drives the chain: the model points are normalised, a homography is
 * fitted to them, the inverse intrinsics are applied, and the result is split into two
 * rotation-translation pairs. The similarity found by the normalisation is kept and folded back
 * into both poses at the end. No state is held between calls, and one shared flag marks both poses
 * as valid or not.
 */
#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"

#include <Eigen/Dense>
#include <cmath>

#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/PoseCalculation/KRVPlanarPose";

using Vector3 = OXM::Math::VectorF<double, 3>;
using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;

// Copying element by element keeps the conversion independent of how either library orders its
// storage.
Matrix3 fromEigen(const Eigen::Matrix3d& e) {
  Matrix3 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = e(r, c);
  return m;
}

Eigen::Matrix3d toEigen(const Matrix3& m) {
  Eigen::Matrix3d e;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = m(r, c);
  return e;
}

bool allFinite(const Eigen::Matrix3d& m) { return m.allFinite(); }

// The pose after T, reduced to its Euclidean part.
EuclideanTransform composeWithNormalisation(const EuclideanTransform& pose, const SimilarityTransform& t, bool valid) {
  const Eigen::Matrix3d r = toEigen(pose.getRotationMatrix());
  const Eigen::Matrix3d rt = toEigen(t.getRotationMatrix());
  const Vector3& tt = t.getTranslation();
  const Vector3 tp = pose.getTranslation();
  // The normalised point is q = s Rt p + tt, so R q + tp = s R Rt p + (R tt + tp). Dividing by s
  // leaves the projection unchanged and gives a pose in model units.
  const Eigen::Vector3d translation =
      (r * Eigen::Vector3d(tt[0], tt[1], tt[2]) + Eigen::Vector3d(tp[0], tp[1], tp[2])) / t.getScale();
  EuclideanTransform out;
  out.setRotationMatrix(fromEigen(r * rt));
  out.setTranslation(Vector3(translation.x(), translation.y(), translation.z()));
  out.setValid(valid);
  return out;
}

}  // namespace

namespace PoseAlgorithms::Planar {

// Needs at least one point, since the centroid divides by n; computePoseFromHomography calls it
// with four or more.
void normalizePlanePoints(const std::vector<Vector3>& points3D, SimilarityTransform& transform,
                          std::vector<Vector3>& planePoints, double normalisationScale) {
  planePoints.clear();
  const std::size_t n = points3D.size();
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  for (const Vector3& p : points3D) c += Eigen::Vector3d(p[0], p[1], p[2]);
  c /= static_cast<double>(n);
  Eigen::Matrix3Xd m(3, n);
  for (std::size_t i = 0; i < n; ++i)
    m.col(static_cast<Eigen::Index>(i)) = Eigen::Vector3d(points3D[i][0], points3D[i][1], points3D[i][2]) - c;
  // The left singular vectors are sorted by falling spread: the first two span the plane, the
  // third is its normal.
  const Eigen::JacobiSVD<Eigen::Matrix3Xd> svd(m, Eigen::ComputeFullU);
  Eigen::Matrix3d u = svd.matrixU();
  const Eigen::Vector3d sigma = svd.singularValues();
  // Brings the mean of the two in-plane singular values to normalisationScale: with 1000 and
  // singular values 3 and 1, s = 2000 / 4 = 500.
  const double s = 2.0 * normalisationScale / (sigma[0] + sigma[1]);
  // Turns a reflection into a proper rotation. It has to happen before the points and the
  // transform are formed, as both use u.
  if (u.determinant() < 0.0) u.col(2) = -u.col(2);
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector3d d = m.col(static_cast<Eigen::Index>(i));
    planePoints.emplace_back(s * u.col(0).dot(d), s * u.col(1).dot(d), s * u.col(2).dot(d) + 1.0);
  }
  transform.setRotationMatrix(fromEigen(u.transpose()));
  // This is -s U^T c + (0, 0, 1), so the transform maps each model point to the plane point
  // computed above.
  transform.setTranslation(Vector3(-s * u.col(0).dot(c), -s * u.col(1).dot(c), 1.0 - s * u.col(2).dot(c)));
  transform.setScale(s);
}

Collineation estimateHomography(const std::vector<Vector3>& planePoints, const std::vector<Vector3>& points2D) {
  Eigen::Matrix<double, 9, 9> normal = Eigen::Matrix<double, 9, 9>::Zero();
  // Pairs are matched by index, and surplus entries of the longer list are ignored.
  const std::size_t n = std::min(planePoints.size(), points2D.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double x = planePoints[i][0], y = planePoints[i][1];
    const double u = points2D[i][0], v = points2D[i][1];
    Eigen::Matrix<double, 9, 1> a1, a2;
    // Both rows come from u = (h1 q) / (h3 q) and v = (h2 q) / (h3 q) multiplied out, which makes
    // them linear in the nine entries of H.
    a1 << 0, 0, 0, -x, -y, -1, v * x, v * y, v;
    a2 << x, y, 1, 0, 0, 0, -u * x, -u * y, -u;
    normal.noalias() += a1 * a1.transpose() + a2 * a2.transpose();
  }
  const Eigen::JacobiSVD<Eigen::Matrix<double, 9, 9>> svd(normal, Eigen::ComputeFullV);
  // Singular values fall from first to last, so the last column is the unit vector with the
  // smallest squared error.
  Eigen::Matrix<double, 9, 1> h = svd.matrixV().col(8);
  // H is found only up to sign. A positive H33 fixes it, as H33 is the third coordinate of the
  // image of the plane's origin.
  if (!(h[8] > 0.0)) h = -h;
  Matrix3 m;
  for (int i = 0; i < 9; ++i) m[i] = h[i];
  return Collineation(m);
}

bool decomposeHomography(const Collineation& g, EuclideanTransform& first, EuclideanTransform& second) {
  const Eigen::Matrix3d ge = toEigen(g);
  if (!allFinite(ge)) {
    KRV_LOG(LOG_ERROR, kSource, "PoseAlgorithms::Planar::decomposeHomography(): degenerate homography!\n");
    return false;
  }
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(ge, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Vector3d sigma = svd.singularValues();
  // Also guards the divisions by sigma[1] below.
  if (sigma[1] == 0.0) {
    KRV_LOG(LOG_ERROR, kSource, "PoseAlgorithms::Planar::decomposeHomography(): points are colinear!\n");
    return false;
  }
  const Eigen::Matrix3d v = svd.matrixV();
  const Eigen::Vector3d b1 = v.col(0), b2 = v.col(1), b3 = v.col(2);
  // A matrix of the form R + t n^T has middle singular value 1, so this division removes the
  // unknown scale of G.
  const Eigen::Matrix3d h = ge / sigma[1];
  const double d1 = sigma[0] / sigma[1];
  const double d3 = sigma[2] / sigma[1];
  // Since d1 >= 1 >= d3, the roots are real. For d1 = 1.25 and d3 = 0.6, a1 = 0.75 and a3 = 0.8,
  // and a1^2 + a3^2 = r^2 gives both u vectors unit length.
  const double a1 = std::sqrt(d1 * d1 - 1.0);
  const double a3 = std::sqrt(1.0 - d3 * d3);
  const double r = std::sqrt(d1 * d1 - d3 * d3);
  const Eigen::Vector3d u[2] = {(a3 * b1 + a1 * b3) / r, (a3 * b1 - a1 * b3) / r};
  Eigen::Matrix3d rotations[2];
  Eigen::Vector3d translations[2], normals[2];
  for (int k = 0; k < 2; ++k) {
    Eigen::Matrix3d uk, wk;
    uk << b2, u[k], b2.cross(u[k]);
    const Eigen::Vector3d hb2 = h * b2, hu = h * u[k];
    wk << hb2, hu, hb2.cross(hu);
    // h keeps the lengths and the right angle of b2 and u[k], so uk and wk are both orthonormal
    // frames and this product is the rotation between them.
    rotations[k] = wk * uk.transpose();
    normals[k] = b2.cross(u[k]);
    // The normal's sign is free, but it must be settled before the translation is computed from
    // it.
    if (normals[k].z() < 0.0) normals[k] = -normals[k];
    translations[k] = (h - rotations[k]) * normals[k];
    // With three equal singular values r is 0 and the u vectors become NaN, which is caught here
    // before any output is written.
    if (!rotations[k].allFinite() || !translations[k].allFinite()) {
      KRV_LOG(LOG_ERROR, kSource, "PoseAlgorithms::Planar::decomposeHomography(): degenerate homography!\n");
      return false;
    }
  }
  // The normalised plane is z = 1 with normal (0, 0, 1), so the larger |z| wins; a tie puts the
  // second solution first.
  const bool secondFirst = !(std::fabs(normals[0].z()) > std::fabs(normals[1].z()));
  const int order[2] = {secondFirst ? 1 : 0, secondFirst ? 0 : 1};
  EuclideanTransform* outputs[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    const int k = order[i];
    outputs[i]->setRotationMatrix(fromEigen(rotations[k]));
    outputs[i]->setTranslation(Vector3(translations[k].x(), translations[k].y(), translations[k].z()));
    outputs[i]->setValid(true);
  }
  return true;
}

}  // namespace PoseAlgorithms::Planar

PoseSolutions computePoseFromHomography(const std::vector<Vector3>& points3D, const std::vector<Vector3>& points2D,
                                        const IntrinsicData& intrinsics, double normalisationScale) {
  EuclideanTransform first = EuclideanTransform::identity();
  EuclideanTransform second = EuclideanTransform::identity();
  SimilarityTransform t = SimilarityTransform::identity();
  bool ok = false;
  if (points3D.size() >= 4 && points2D.size() < points3D.size()) {
    KRV_LOG(LOG_ERROR, kSource, "KRV::computePoseFromHomography(): %zu image points for %zu model points!\n",
            points2D.size(), points3D.size());
  } else if (points3D.size() >= 4) {
    std::vector<Vector3> planePoints;
    PoseAlgorithms::Planar::normalizePlanePoints(points3D, t, planePoints, normalisationScale);
    const Collineation h = PoseAlgorithms::Planar::estimateHomography(planePoints, points2D);
    const Collineation g(intrinsics.getInverseK() * static_cast<const Matrix3&>(h));
    ok = PoseAlgorithms::Planar::decomposeHomography(g, first, second);
  }
  // If the decomposition fails, t is already set, so the returned poses need not be identity; only
  // the valid flag tells.
  return {composeWithNormalisation(first, t, ok), composeWithNormalisation(second, t, ok)};
}

}  // namespace KRV
