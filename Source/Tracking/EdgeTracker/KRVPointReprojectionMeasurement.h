#pragma once

// The measurement of a reprojected model point shared by the point-based
// pose optimisers: residual (u - h_x, v - h_y) of the projection (u, v) of X
// under P = [M | p] against the image point h, with the derivatives for
// parameterisations of 1, 4 and 6 free values.
//
// Measurement data: [projection values P (12), derivative values D, X (3)].
//   1 value:  D = dP[9 + r]/dq (3)
//   4 values: D[e] = dP[e]/dtheta (9), D[9 + 3r + c] = dP[9 + r]/dtau_c (9)
//   6 values: D[3e + j] = dP[e]/domega_j (27), D[27 + 3r + c] = dP[9 + r]/dtau_c (9)

#include <memory>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

struct PointReprojectionFunctions {
  OptimizationMeasurementBase::RobustErrorFunction error;
  OptimizationMeasurementBase::RobustJacobianFunction jacobian;
};

KW_EXPORT void computePointError(const double* values1, const double* values2, void** data, const double* candidate,
                                 double* out);
KW_EXPORT void computePointJacobian1(const double* values1, const double* values2, void** data,
                                     const double* candidate, double* jacobian1, double* jacobian2);
KW_EXPORT void computePointJacobian4(const double* values1, const double* values2, void** data,
                                     const double* candidate, double* jacobian1, double* jacobian2);
KW_EXPORT void computePointJacobian6(const double* values1, const double* values2, void** data,
                                     const double* candidate, double* jacobian1, double* jacobian2);

/// A 3-value pool block with the correspondence's model point.
KW_EXPORT double* makePointBlock(const HomgPointsCorrespondency& correspondence, PseudoContiguousMemoryPool& pool);

/// Builds the measurement in `storage`: the image point as the only
/// candidate (weight 1), data [projection, derivative, model point].
KW_EXPORT OptimizationMeasurementT<2>& makePointReprojectionMeasurement(
    OptimizationMeasurementT<2>& storage, const HomgPointsCorrespondency& correspondence,
    const std::shared_ptr<OptimizationParameter>& first, const std::shared_ptr<OptimizationParameter>& second,
    double* projection, double* derivative, const PointReprojectionFunctions& functions,
    PseudoContiguousMemoryPool& pool);

}  // namespace KRV
