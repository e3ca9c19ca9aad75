#pragma once

// Point-to-plane refinement of an object pose against the 3-D point image of
// a depth camera: every oriented model point becomes one scalar measurement
// whose target point is looked up (bilinearly) in the point image at the
// projection of the model point; the lookup is the measurement's validity
// check, so it runs again after every accepted step and the correspondences
// follow the pose. Solved with LMOptimizer2<6, 1>.

#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "Math/KRVOrientedPoint3D.h"

namespace KRV {

class IntrinsicData;
template <typename P>
class ImageT;
struct Pixel3Dd;

/// A point image: width x height pixels row by row, three doubles (x, y, z)
/// each, in the depth camera frame; z <= 0 marks a pixel without a point.
struct DepthPointImageView {
  const double* pixels = nullptr;
  uint64_t width = 0;
  uint64_t height = 0;
};

struct DepthRefinementResult {
  int32_t stopCode = 0;
  double error = -1.0;
  std::optional<Eigen::MatrixXd> informationMatrix;
  /// Valid exactly when the stop code is 1, 2 or 3.
  EuclideanTransform refinedPose;
};

/// Refines `pose` (model into colour camera) with a fresh optimiser.
/// `depthFromCamera` maps the colour camera frame into the depth camera frame.
KW_EXPORT DepthRefinementResult refinePoseWithDepth(const EuclideanTransform& pose,
                                                    const std::vector<OrientedPoint3D>& modelPoints,
                                                    const DepthPointImageView& depthImage,
                                                    const IntrinsicData& depthIntrinsics,
                                                    const EuclideanTransform& depthFromCamera,
                                                    const LMOptimizerSettingsT<1>& settings, bool verbose);

/// The same on a point image of the data model.
KW_EXPORT DepthRefinementResult refinePoseWithDepth(const EuclideanTransform& pose,
                                                    const std::vector<OrientedPoint3D>& modelPoints,
                                                    const ImageT<Pixel3Dd>& depthImage,
                                                    const IntrinsicData& depthIntrinsics,
                                                    const EuclideanTransform& depthFromCamera,
                                                    const LMOptimizerSettingsT<1>& settings, bool verbose);

/// The same with a caller's optimiser, which is cleared and refilled; on
/// return it holds no measurements and no parameter (their values lived in
/// the call's memory pool).
KW_EXPORT DepthRefinementResult runDepthPoseRefinement(const EuclideanTransform& pose,
                                                       const std::vector<OrientedPoint3D>& modelPoints,
                                                       const DepthPointImageView& depthImage,
                                                       const IntrinsicData& depthIntrinsics,
                                                       const EuclideanTransform& depthFromCamera,
                                                       const LMOptimizerSettingsT<1>& settings,
                                                       LMOptimizer2<6, 1>& optimizer, bool verbose);

/// 4 N + 57 doubles: the pose and its backups, the depth extrinsics, K and
/// per point the candidate and the target point.
inline uint64_t depthPoolSize(uint64_t pointCount) { return 4 * pointCount + 57; }

/// The validity check: projects the model point into the point image and
/// interpolates the target point q into `out`. data: model point record,
/// depth extrinsic block, K block, pose values; counts: width, height.
KW_EXPORT bool depthPointLookup(const double* pixels, const uint64_t* counts, void** data, double* out);
/// Bilinear interpolation of four cells (x, y, z each, in the order (u0,v0),
/// (u0+1,v0), (u0,v0+1), (u0+1,v0+1)) over the cells with z > 0, valid when
/// their weights sum to at least 0.5; an invalid result has z = 0 and the
/// weighted sums of x and y over all four cells.
KW_EXPORT bool interpolatePointImage(const double* const* cells, double* out, double fu, double fv);
/// e = n' . (p' - q) with p' = R_A (R p + t) + a and n' = R_A R n.
KW_EXPORT void pointToPlaneError(const double* pose, const double* unused, double* error, void** data);
/// de/d(omega, dt) at the rotation-vector increment 0.
KW_EXPORT void pointToPlaneJacobian(const double* pose, const double* unused, double* jacobian, double* unusedJacobian,
                                    void** data);
/// Writes 0 to the error and to the six Jacobian values.
KW_EXPORT void zeroErrorAndJacobian(const double* pose, const double* unused, double* error, double* jacobian);
/// The pose of the optimiser's parameter values, valid for stop codes 1-3.
KW_EXPORT EuclideanTransform makeRefinedPose(const LMOptimizer2<6, 1>& optimizer, int32_t stopCode);

}  // namespace KRV
