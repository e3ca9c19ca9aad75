/*
 * Supplies the planar pose problem to the generic search: a homography yields two candidate poses
 * per sample, the reprojection distance is the error, and sampleSpread ranks the samples. solve
 * ties these together, then marks the inliers on the caller's correspondences and returns the best
 * pose with its runner-up. The points are brought out of homogeneous form by the small helpers
 * before they are used for poses.
 */
#include "PosterTracker/KRVRansacPosePlanar.h"

#include <cmath>

#include <Eigen/Dense>

#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"

namespace KRV::Ransac {

namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

// Divides by w: (4, 6, 2, 2) becomes (2, 3, 1).
Vector3 modelPoint(const HomgPointsCorrespondency& c) {
  const HomgPoint3d& p = c.get3DPoint();
  // Exact comparison: NaN also takes the division.
  if (p.w() != 1.0) return Vector3(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
  return Vector3(p.x(), p.y(), p.z());
}

// Scales to a third coordinate of 1, so (6, 4, 2) becomes (3, 2, 1). A w close to zero is kept as
// it is, which avoids a huge quotient and leaves the point homogeneous.
Vector3 imagePoint(const HomgPointsCorrespondency& c) {
  const HomgPoint2d& p = c.get2DPoint();
  constexpr double kTiny = double(1e-15f);
  if (p.w() != 1.0 && std::fabs(p.w()) > kTiny) return Vector3(p.x() / p.w(), p.y() / p.w(), 1.0);
  return Vector3(p.x(), p.y(), p.w());
}

EuclideanTransform invalidIdentity() {
  EuclideanTransform pose;
  pose.setValid(false);
  return pose;
}

}  // namespace

// Both poses start invalid, which is what solve returns when the search fails.
OptimizationResult::OptimizationResult() : best(invalidIdentity()), alternative(invalidIdentity()) {}

namespace PosePlanar {

// Both lists are filled in the same pass, so equal indices belong to the same correspondence even
// when outliers are skipped.
std::pair<std::vector<Vector3>, std::vector<Vector3>> collectPoints(
    const std::vector<CorrespondenceRef>& correspondences, bool onlyInliers) {
  std::pair<std::vector<Vector3>, std::vector<Vector3>> points;
  points.first.reserve(correspondences.size());
  points.second.reserve(correspondences.size());
  for (CorrespondenceRef c : correspondences) {
    if (onlyInliers && !c->isInlier()) continue;
    points.first.push_back(modelPoint(*c));
    points.second.push_back(imagePoint(*c));
  }
  return points;
}

PoseSolutions computePoses(const std::vector<CorrespondenceRef>& correspondences, const IntrinsicData& intrinsics,
                           bool onlyInliers, double scale) {
  auto [model, image] = collectPoints(correspondences, onlyInliers);
  return computePoseFromHomography(model, image, intrinsics, scale);
}

// Moves the model point into the camera, projects it with the row-major K and measures the
// distance: a projection at (103, 204) for a measured (100, 200) gives 5. A zero d leads to
// infinity or NaN, which estimate counts as an outlier.
double reprojectionError(const EuclideanTransform& pose, const HomgPointsCorrespondency& correspondence,
                         const IntrinsicData& intrinsics) {
  const IntrinsicData::Matrix3& K = intrinsics.getK();
  const Vector3 c = pose * modelPoint(correspondence);
  const double d = K[6] * c[0] + K[7] * c[1] + K[8] * c[2];
  const double u = (K[0] * c[0] + K[1] * c[1] + K[2] * c[2]) / d;
  const double v = (K[3] * c[0] + K[4] * c[1] + K[5] * c[2]) / d;
  const HomgPoint2d& p = correspondence.get2DPoint();
  const double dx = p.x() - u, dy = p.y() - v;
  return std::sqrt(dx * dx + dy * dy);
}

OptimizationResult solve(const std::vector<HomgPointsCorrespondency*>& correspondences,
                         const IntrinsicData& intrinsics, const Parameters& parameters) {
  const std::vector<CorrespondenceRef> refs(correspondences.begin(), correspondences.end());
  SampleSet samples;
  const ModelGenerator generator = [&intrinsics](const Sample& sample, std::vector<EuclideanTransform>& models) {
    // All sample points are used, because inlier flags are not set until the search has succeeded.
    PoseSolutions poses = computePoses(sample, intrinsics, false, 1000.0);
    // The size checks allow modelsPerSample below 2; slots after the second would stay invalid
    // identities.
    if (models.size() > 0) models[0] = poses.first;
    if (models.size() > 1) models[1] = poses.second;
  };
  const ErrorFunction error = [&intrinsics](const EuclideanTransform* pose, const HomgPointsCorrespondency& c) {
    return reprojectionError(*pose, c, intrinsics);
  };
  const EstimateResult found = estimate(samples, refs, parameters, generator, error, sampleSpread);

  OptimizationResult result;
  // Leaves before the flags are touched, so a failed search keeps the earlier ones.
  if (!found.found || found.ranking.empty()) return result;
  const std::size_t bestIndex = found.ranking[0].modelIndex;
  result.best = found.models[bestIndex];
  result.best.setValid(true);
  // The flags are written through the caller's own (non-const) objects.
  for (HomgPointsCorrespondency* c : correspondences) {
    // Every flag is cleared first, so marks from an earlier search cannot survive beside the new
    // ones.
    c->setInlier(false);
  }
  for (CorrespondenceRef c : found.inliers[bestIndex]) const_cast<HomgPointsCorrespondency*>(c)->setInlier(true);
  if (found.ranking.size() > 1) {
    const std::size_t other = found.ranking[1].modelIndex;
    result.alternative = found.models[other];
    const double in = double(found.inliers[other].size());
    const double ratio = in / (in + double(found.outliers[other].size()));
    // The runner-up gets a slightly lower limit: 0.9 * 0.6 = 0.54, so 11 of 20 inliers pass and 10
    // do not. Its pose is filled in either way.
    result.alternative.setValid(ratio > 0.9 * parameters.minInlierRatio);
  }
  return result;
}

}  // namespace PosePlanar

// The second largest singular value of the centred points tells how far they spread away from a
// single line. Corners at (±1, ±1, 0) score 2, while collinear points, which cannot fix a
// homography, score about 0.
double sampleSpread(const Sample& sample) {
  if (sample.empty()) return 0.0;
  Eigen::Matrix3Xd points(3, Eigen::Index(sample.size()));
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const Vector3 p = modelPoint(*sample[i]);
    points.col(Eigen::Index(i)) = Eigen::Vector3d(p[0], p[1], p[2]);
  }
  const Eigen::Vector3d mean = points.rowwise().mean();
  points.colwise() -= mean;
  Eigen::JacobiSVD<Eigen::Matrix3Xd> svd(points);
  const auto& values = svd.singularValues();
  // Eigen sorts singular values in decreasing order. A single point yields just one value and so
  // scores 0.
  return values.size() > 1 ? values[1] : 0.0;
}

}  // namespace KRV::Ransac
