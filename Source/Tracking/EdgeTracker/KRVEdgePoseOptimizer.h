#pragma once

// The edge-tracking pose optimisation: a robust Levenberg-Marquardt fit of
// the object pose so that the projected model edges pass through the edge
// hypotheses of the line control points, under one of the constraint modes:
//
//   0 NoCstr            6 parameters, rotation about the model origin
//   1 DirectionCstr     1: displacement along the constraint's translation
//   2 PlanarCstr        2: translation along the constraint's x and y axes
//   3 PlanarRotationCstr 3: turn about the constraint's z axis and in-plane translation
//   4 CameraCentered    6, increment applied in the camera frame
//   5 MultiCamera       6 over all cameras, image normals fixed at the start pose
//   6 OneDRotationCstr  4: angle about the constraint's third axis, translation
//   8 Monocular         6, first camera only, pinhole, nearest hypothesis in the image
//
// Every run owns its optimiser and memory pool; the correspondences are only
// read. The returned pose is valid exactly when the optimiser converged
// (status 1, 2 or 3).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV::PoseLMOptimizer::EdgeTracking {

enum ConstraintMode : uint32_t {
  NO_CONSTRAINT = 0,
  DIRECTION_CONSTRAINT = 1,
  PLANAR_CONSTRAINT = 2,
  PLANAR_ROTATION_CONSTRAINT = 3,
  CAMERA_CENTERED = 4,
  MULTI_CAMERA = 5,
  ONE_D_ROTATION_CONSTRAINT = 6,
  MONOCULAR = 8,
};

template <typename Pose>
struct InputT {
  std::vector<IntrinsicData> intrinsics;
  /// Per camera, the control points it sees with their hypotheses.
  std::vector<LineControlPointList> correspondences;
  /// Per camera, the transform from the pose's reference frame into it.
  std::vector<EuclideanTransform> cameraTransforms;
  std::optional<EuclideanTransform> constraint;
  Pose pose;
};
using Input = InputT<SimilarityTransform>;
using EuclideanInput = InputT<EuclideanTransform>;

struct Result {
  SimilarityTransform pose;
  std::optional<Eigen::MatrixXd> informationMatrix;
};

struct EuclideanResult {
  EuclideanTransform pose;
  std::optional<Eigen::MatrixXd> informationMatrix;
};

struct ModeResult {
  LMOptimizerResult optimizer;
  EuclideanTransform pose;
};

/// The entry. A scaled pose is optimised at scale 1 only with one camera
/// whose transform is exactly the identity; otherwise InternalError
/// "Optimization with scaling transforms and multiple cameras is not
/// implemented, yet.". Modes 7 and above 8 throw "Could not optimize with
/// constraint type <mode>"; constrained modes without a constraint throw.
KW_EXPORT Result optimize(const Input& input, const LMOptimizerSettingsT<1>& settings, uint32_t mode,
                          bool computeInformationMatrix);
/// The same with two-component settings, converted for scalar residuals.
KW_EXPORT Result optimize(const Input& input, const LMOptimizerSettings& settings, uint32_t mode,
                          bool computeInformationMatrix);
/// The dispatcher by constraint mode.
KW_EXPORT EuclideanResult optimizeEuclidean(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                                            uint32_t mode, bool computeInformationMatrix);

/// The pose held by the optimiser's parameter, valid for status 1, 2 and 3.
template <int DIM_P>
EuclideanTransform poseFromParameter(const LMOptimizer2<DIM_P, 1>& optimizer, int32_t status);

namespace NoCstr {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                              bool computeInformationMatrix);
namespace Details {
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
/// The derivatives of lineDistanceError by the mode's free parameters.
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace NoCstr

namespace CameraCentered {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                              bool computeInformationMatrix);
namespace Details {
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
/// The derivatives of lineDistanceError by the mode's free parameters.
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace CameraCentered

namespace DirectionCstr {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                              bool computeInformationMatrix);
namespace Details {
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<1, 1>& optimizer, PseudoContiguousMemoryPool& pool);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
/// The derivatives of lineDistanceError by the mode's free parameters.
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace DirectionCstr

namespace OneDRotationCstr {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                              bool computeInformationMatrix);
namespace Details {
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<4, 1>& optimizer, PseudoContiguousMemoryPool& pool);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
/// The derivatives of lineDistanceError by the mode's free parameters.
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace OneDRotationCstr

namespace PlanarCstr {
/// The dispatcher passes false for inliersOnly and verbose; verbose prints
/// the fraction of accepted correspondences.
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                              bool computeInformationMatrix, bool verbose);
namespace Details {
/// inliersOnly: only correspondences flagged as inliers get measurements.
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<2, 1>& optimizer, PseudoContiguousMemoryPool& pool,
                       bool inliersOnly);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace PlanarCstr

namespace PlanarRotationCstr {
/// The dispatcher passes false for inliersOnly and verbose; verbose prints
/// the fraction of accepted correspondences.
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                              bool computeInformationMatrix, bool verbose);
namespace Details {
/// inliersOnly: only correspondences flagged as inliers get measurements.
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<3, 1>& optimizer, PseudoContiguousMemoryPool& pool,
                       bool inliersOnly);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
KW_EXPORT void jacobian(const double* values1, const double* values2, void** data, const double* candidate,
                        double* jacobian1, double* jacobian2);
}  // namespace Details
}  // namespace PlanarRotationCstr

namespace MultiCamera {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                              bool computeInformationMatrix, bool verbose);
/// The unit left normal of the control point's projected edge under K and
/// the start transform (camera after pose).
KW_EXPORT std::array<double, 2> computeEdgeNormal(const LineControlPointCorrespondency& point,
                                                  const IntrinsicData& intrinsics, const EuclideanTransform& start);
/// Displacement of the projected control point from the candidate along the
/// fixed normal; data [P, derivatives (45), point and normal (5)].
KW_EXPORT void computeError(const double* values1, const double* values2, void** data, const double* candidate,
                            double* out);
KW_EXPORT void computeJacobian(const double* values1, const double* values2, void** data, const double* candidate,
                               double* jacobian1, double* jacobian2);
/// computeJacobian of `count` points at once (data[k], candidates[k] to
/// jacobians1[k]); each Jacobian equals computeJacobian's.
KW_EXPORT void computeJacobians(const double* values1, const double* values2, void** const* data,
                                const double* const* candidates, std::size_t count, double* const* jacobians1);
namespace Details {
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool,
                       bool inliersOnly);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
}  // namespace Details
}  // namespace MultiCamera

namespace Monocular {
KW_EXPORT ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                              bool computeInformationMatrix);
/// Line distance of the selected hypothesis under the pose alone and the
/// first camera's pinhole; data [control block, intrinsics (14), selected
/// position, pose values].
KW_EXPORT void error(const double* values, const double* values2, double* out, void** data);
/// Its derivatives by the camera-frame increments.
KW_EXPORT void jacobian(const double* values, const double* values2, double* jacobian1, double* jacobian2,
                        void** data);
KW_EXPORT void errorAndJacobian(const double* values, const double* values2, double* out, double* jacobian1,
                                double* jacobian2, void** data);
/// Copies the hypothesis nearest to the projected control point (the first
/// on ties) into `selected`; always true.
KW_EXPORT bool selectNearestHypothesis(const double* hypotheses, const uint64_t* counts, void** data,
                                       double* selected);
namespace Details {
/// Throws the camera-count text without a first camera.
KW_EXPORT void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool);
KW_EXPORT uint64_t memorySize(const EuclideanInput& input);
}  // namespace Details
}  // namespace Monocular

}  // namespace KRV::PoseLMOptimizer::EdgeTracking
