/*
 * Computes a camera pose from point correspondences, choosing the solver by how flat the model
 * points are. apply fetches the inputs and the output from the data set, takes the locks and hands
 * the work to the static computePose, which needs no action object. That method measures flatness
 * and passes the points either to the planar solver or to PoseIterAction::solve.
 */
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"

#include <Eigen/Dense>
#include <algorithm>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"
#include "TrackingFramework/PoseCalculation/KRVPoseIterAction.h"

namespace KRV {

PointPoseAction::PointPoseAction() {
  useInliersOnly_ = false;
  planarityThreshold_ = 0.018;
  getAttributes().addPointerAttribute<double>(
      "PlanarityThreshold", &planarityThreshold_,
      "Threshold on Singular-Value-Ratio of 3d-Model points for choosing PosePlanar or PoseIter");
  getAttributes().addPointerAttribute<bool>(
      "UseInliersOnly", &useInliersOnly_,
      "Only inliers are used for pose computation (disabled by default because RANSAC changes the inlier flag "
      "internally)");
}

PointPoseAction::~PointPoseAction() = default;

bool PointPoseAction::init(const ActionScope&) { return true; }

bool PointPoseAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  DataSet& data = *scope.dataSet;
  const auto intrinsics = data.getOrThrow<IntrinsicDataPerspective>(getKey(0));
  const auto container = data.getOrThrow<HomgPointsCovCorrespondencyContainer>(getKey(1));
  // The result is requested only after both inputs were found, so a missing input throws before
  // this point.
  const auto result = data.getOrCreate<ExtrinsicData>(getKey(2));
  DataBase::ScopedWriteLock resultLock(*result);
  DataBase::ScopedReadLock containerLock(*container);
  result->setTransform(computePose(*container, intrinsics->getIntrinsicData(), useInliersOnly_, planarityThreshold_));
  return true;
}

EuclideanTransform PointPoseAction::computePose(const HomgPointsCovCorrespondencyContainer& container,
                                                const IntrinsicData& intrinsics, bool useInliersOnly,
                                                double planarityThreshold) {
  const std::size_t n = container.size();
  // Comes before the calibration check, so too few points never throw. The count includes
  // outliers; filtering is left to the solvers.
  if (n < 4) return EuclideanTransform();
  if (!intrinsics.getCalibrated()) throw RuntimeException("PointPoseAction::apply() intrinsic params not calibrated.");

  const HomgPoint3d& p0 = container[0].get3DPoint();
  Eigen::MatrixX3d relative(static_cast<Eigen::Index>(n), 3);
  for (std::size_t i = 0; i < n; ++i) {
    const HomgPoint3d& p = container[i].get3DPoint();
    relative.row(static_cast<Eigen::Index>(i)) << p.x() - p0.x(), p.y() - p0.y(), p.z() - p0.z();
  }
  Eigen::Vector3d sigma = Eigen::JacobiSVD<Eigen::MatrixX3d>(relative).singularValues();
  // Ascending order puts the spread across the plane first.
  std::sort(sigma.data(), sigma.data() + 3);
  // Singular values 10, 5 and 0.05 give 0.01, below 0.018, hence planar; 10, 5 and 0.5 give 0.1,
  // hence iterative. If both smaller values are 0, the ratio is NaN, the comparison fails and the
  // iterative solver runs.
  const double ratio = sigma[0] / sigma[1];
  if (planarityThreshold > ratio)
    return computePoseFromCorrespondencies(correspondencePointers(container), intrinsics, useInliersOnly, 1000.0).first;
  return PoseIterAction::solve(container, intrinsics, useInliersOnly);
}

}  // namespace KRV
