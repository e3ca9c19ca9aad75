/*
 * Estimates a camera pose by repeated linear solves, starting from a scaled orthographic view and
 * correcting it towards full perspective. init creates the output, and apply fetches the inputs
 * and stores what the static solve returns. Inside solve, the first usable correspondence is the
 * reference: all equations are relative to it, and its depth sets the scale. Each pass solves for
 * two image axes, derives the third and updates one depth correction per remaining point.
 * PointPoseAction calls the same solve for points that are not flat.
 */
#include "TrackingFramework/PoseCalculation/KRVPoseIterAction.h"

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Math/KRVDynamicMatrix.h"
#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"

namespace KRV {

namespace {

constexpr const char* kUseInliersOnlyText =
    "Only inliers are used for pose computation (disabled by default because RANSAC changes the inlier flag "
    "internally)";

}  // namespace

PoseIterAction::PoseIterAction() {
  getAttributes().addPointerAttribute<bool>("UseInliersOnly", &useInliersOnly_, kUseInliersOnlyText);
}

PoseIterAction::~PoseIterAction() = default;

bool PoseIterAction::init(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  // Creates the output entry ahead of the first apply, which would otherwise do so itself.
  scope.dataSet->getOrCreate<ExtrinsicData>(getKey(2));
  return true;
}

bool PoseIterAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  DataSet& data = *scope.dataSet;
  const auto intrinsics = data.getOrThrow<IntrinsicDataPerspective>(getKey(0));
  const auto container = data.getOrThrow<HomgPointsCovCorrespondencyContainer>(getKey(1));
  DataBase::ScopedReadLock containerLock(*container);
  const auto result = data.getOrCreate<ExtrinsicData>(getKey(2));
  result->setTransform(solve(*container, intrinsics->getIntrinsicData(), useInliersOnly_));
  return true;
}

EuclideanTransform PoseIterAction::solve(const HomgPointsCovCorrespondencyContainer& container,
                                         const IntrinsicData& intrinsics, bool useInliersOnly) {
  // This count includes outliers and throws. Too few points after the inlier filter are answered
  // further down by a default transform instead.
  if (container.size() < 4 || !intrinsics.getCalibrated())
    throw RuntimeException(
        "PoseIterAction::solve: missing data or not enough correspondences or intrinsic params not calibrated");

  constexpr double kTiny = 1e-15;
  const auto& kInverse = intrinsics.getInverseK();
  std::vector<Eigen::Vector3d> model;
  std::vector<Eigen::Vector2d> image;
  for (const HomgPointsCovCorrespondency& c : container) {
    if (useInliersOnly && !c.isInlier()) continue;
    const HomgPoint2d& q = c.get2DPoint();
    Eigen::Vector3d m;
    for (int r = 0; r < 3; ++r) m[r] = kInverse(r, 0) * q.x() + kInverse(r, 1) * q.y() + kInverse(r, 2) * q.w();
    // After the inverse intrinsics and this division the coordinates belong to a camera of focal
    // length 1, so the loop needs no intrinsics.
    if (m.z() != 1.0 && std::fabs(m.z()) > kTiny) m /= m.z();
    image.emplace_back(m.x(), m.y());
    const HomgPoint3d& p = c.get3DPoint();
    model.emplace_back(p.x(), p.y(), p.z());
  }
  // Fewer than four points leave the pose undetermined.
  if (model.size() < 4) return EuclideanTransform();

  // One row per point other than the reference: four points give three equations for the three
  // unknowns of each axis.
  const int32_t rows = static_cast<int32_t>(model.size()) - 1;
  DynamicMatrix a(rows, 3);
  for (int32_t i = 0; i < rows; ++i)
    for (int c = 0; c < 3; ++c) a(i, c) = model[static_cast<std::size_t>(i) + 1][c] - model[0][c];
  // A is the same in every iteration: its pseudo-inverse, formed once, gives
  // the minimum-norm solutions of both systems of every iteration.
  const LeastSquaresPseudoInverse pseudoInverse(a);
  // Zero corrections treat all points as equally deep, which is the orthographic start.
  std::vector<double> epsilon(static_cast<std::size_t>(rows), 0.0);
  std::vector<double> xs(static_cast<std::size_t>(rows)), ys(static_cast<std::size_t>(rows));
  const double x0 = image[0].x(), y0 = image[0].y();
  Eigen::Vector3d i, j, k;
  double s = 0.0;
  for (int iteration = 0;; ++iteration) {
    for (int32_t r = 0; r < rows; ++r) {
      const std::size_t n = static_cast<std::size_t>(r);
      // Multiplying by 1 + epsilon turns the perspective coordinate into the one a scaled
      // orthographic camera would see.
      xs[n] = image[n + 1].x() * (1.0 + epsilon[n]) - x0;
      ys[n] = image[n + 1].y() * (1.0 + epsilon[n]) - y0;
    }
    double solutionI[3], solutionJ[3];
    pseudoInverse.solve(xs.data(), solutionI);
    pseudoInverse.solve(ys.data(), solutionJ);
    const Eigen::Vector3d bigI(solutionI[0], solutionI[1], solutionI[2]);
    const Eigen::Vector3d bigJ(solutionJ[0], solutionJ[1], solutionJ[2]);
    const double normI = bigI.norm(), normJ = bigJ.norm();
    // A zero vector has no direction to normalise. This happens in the first pass when all image
    // points share one x or one y.
    if (normI == 0.0 || normJ == 0.0)
      throw RuntimeException("Pose calculation not possible at iteration number " + std::to_string(iteration));
    // Both vectors are an image axis divided by the reference depth. Lengths 0.19 and 0.21 give s
    // = 0.2 and a depth z0 = 5.
    s = (normI + normJ) / 2.0;
    i = bigI / normI;
    j = bigJ / normJ;
    k = i.cross(j);
    const double z0 = 1.0 / s;
    double change = 0.0;
    for (int32_t r = 0; r < rows; ++r) {
      const std::size_t n = static_cast<std::size_t>(r);
      // The correction is the point's depth offset relative to z0: an offset of 0.5 at depth 5
      // gives 0.1, so the next pass scales its image point by 1.1.
      const double updated = (model[n + 1] - model[0]).dot(k) / z0;
      const double delta = std::fabs(updated - epsilon[n]);
      change += delta * delta;
      epsilon[n] = updated;
    }
    // Runs at most 50 passes and ends early once the corrections move by 1e-10 or less in norm; a
    // NaN change ends it too.
    if (!(iteration < 49 && std::sqrt(change) > 1e-10)) break;
  }
  Eigen::Matrix3d r;
  r.row(0) = i.transpose();
  r.row(1) = j.transpose();
  r.row(2) = k.transpose();
  // i and j are unit vectors but not exactly perpendicular, so the matrix is replaced by the
  // nearest orthonormal one. As k = i x j, its determinant is not negative, and no sign correction
  // follows.
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(r, Eigen::ComputeFullU | Eigen::ComputeFullV);
  r = svd.matrixU() * svd.matrixV().transpose();
  // The reference point lies at (x0 / s, y0 / s, 1 / s) in the camera frame, which must equal R
  // model[0] + t. With x0 = 0.1 and s = 0.2, that is x = 0.5 at depth 5.
  const Eigen::Vector3d t = Eigen::Vector3d(x0 / s, y0 / s, 1.0 / s) - r * model[0];

  OXM::Math::MatrixF<double, 3, 3> rotation;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) rotation(row, c) = r(row, c);
  EuclideanTransform pose;
  pose.setRotationMatrix(rotation);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t.x(), t.y(), t.z()));
  pose.setValid(true);
  return pose;
}

}  // namespace KRV
