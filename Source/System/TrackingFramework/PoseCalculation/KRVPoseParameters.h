#pragma once

// Pose and camera parameter blocks of the least-squares optimisers. The
// optimisers work on flat runs of doubles taken from one memory pool; these
// functions write poses and intrinsics into such runs in fixed layouts and
// turn optimised runs back into poses and intrinsics.
//
//   pose block (12):          R row-major (0-8), t (9-11)
//   camera matrix block (6):  fx, s, cx, fy, cy, 1
//   intrinsic block (14):     fx, fy, cx, cy, k1, k2, p1, p2, k3, k4, k5, k6, width, height
//   camera block (26):        pose block, intrinsic block
//
// Stateless; a pool or parameter must not be shared between threads.

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "LMOptimization/KRVOptimizationParameter.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace KRV::PoseParameters {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

KW_EXPORT void writeRotationTranslation(const Matrix3& rotation, const Vector3& translation, double* destination);
KW_EXPORT void writeExtrinsic(const EuclideanTransform& pose, double* destination);
/// (t, R) of a pose block.
KW_EXPORT std::pair<Vector3, Matrix3> readRotationTranslation(const double* block);
KW_EXPORT std::vector<double> toVector(const EuclideanTransform& pose);
/// The pose of a block, marked valid; the quaternion of R is normalised
/// unless its norm is exactly 1.
KW_EXPORT EuclideanTransform toExtrinsic(const double* block);
KW_EXPORT double* allocateExtrinsicBlock(const EuclideanTransform& pose, PseudoContiguousMemoryPool& pool);
KW_EXPORT std::shared_ptr<OptimizationParameter> makeExtrinsicParameter(const EuclideanTransform& pose,
                                                                        PseudoContiguousMemoryPool& pool,
                                                                        uint64_t freeDimension);
KW_EXPORT double* allocateIntrinsicBlock(const IntrinsicData& intrinsics, PseudoContiguousMemoryPool& pool);
KW_EXPORT void writeIntrinsic(const IntrinsicData& intrinsics, double* destination);
/// Sets normalised focal lengths and principal point (divided by the block's
/// width and height), the eight distortion coefficients and the resolution
/// (truncated). Every value is checked first: a throwing call leaves the
/// intrinsics unchanged.
KW_EXPORT void toIntrinsic(const double* block, IntrinsicData& intrinsics);
KW_EXPORT double* allocateCameraBlock(const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                                      PseudoContiguousMemoryPool& pool);
KW_EXPORT std::shared_ptr<OptimizationParameter> makeCameraParameter(const EuclideanTransform& pose,
                                                                     const IntrinsicData& intrinsics,
                                                                     PseudoContiguousMemoryPool& pool,
                                                                     uint64_t freeDimension);
KW_EXPORT void readCameraParameter(const OptimizationParameter& parameter, EuclideanTransform& pose,
                                   IntrinsicData& intrinsics);
/// The inverse of S with its first and last three rows and columns swapped.
KW_EXPORT std::array<double, 36> invertSwappedHalves(const double* matrix);

}  // namespace KRV::PoseParameters
