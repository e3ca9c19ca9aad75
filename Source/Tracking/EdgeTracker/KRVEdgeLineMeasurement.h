#pragma once

// The edge measurement of the edge-tracking pose optimisation under a 3x4
// projection matrix P = [M | p]: the signed distance of an edge hypothesis
// from the projected model edge line through the control point, with one
// robust candidate per hypothesis (the optimiser follows the nearest one).
//
// Measurement data: [projection values (12), derivative values, control
// block (X then D, 6 values)].

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVOptimizationIntermediate.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::PoseLMOptimizer::EdgeTracking {

/// Writes the residual of one candidate (x, y).
KW_EXPORT void lineDistanceError(const double* values1, const double* values2, void** data, const double* candidate,
                                 double* out);

/// lineDistanceError for candidates[0 .. count), the control point projected
/// once; each value equals lineDistanceError's for that candidate.
KW_EXPORT void lineDistanceErrors(const double* values1, const double* values2, void** data,
                                  const double* const* candidates, std::size_t count, double* out);

/// The derivatives of the residual by the twelve values of P (M row by row,
/// then p), the candidate held fixed.
KW_EXPORT std::array<double, 12> lineDistanceGradient(const double* P, const double* control,
                                                      const double* candidate);

/// True when the control point lies in front of the camera of P (w > 0) and
/// its edge projects to a direction of non-zero finite length.
KW_EXPORT bool isMeasurable(const double* P, const double* control);

/// Builds the measurement of `point` in place: its hypotheses as candidates
/// (with their weights), the control block copied into the pool. `errors`,
/// when given, is `error` for all candidates at once (lineDistanceErrors for
/// lineDistanceError).
KW_EXPORT void makeLineMeasurement(OptimizationMeasurementT<1>& measurement, const LineControlPointCorrespondency& point,
                                   const std::shared_ptr<OptimizationParameter>& parameter, double* projection,
                                   double* derivative, PseudoContiguousMemoryPool& pool,
                                   OptimizationMeasurementBase::RobustErrorFunction error,
                                   OptimizationMeasurementBase::RobustJacobianFunction jacobian,
                                   OptimizationMeasurementBase::RobustErrorsFunction errors = nullptr);

/// Appends the projection to the optimiser's per-parameter-change list and
/// the derivative to its per-iteration list.
template <int DIM_P>
void addIntermediates(LMOptimizer2<DIM_P, 1>& optimizer,
                      const std::pair<std::shared_ptr<OptimizationIntermediate>,
                                      std::shared_ptr<OptimizationIntermediate>>& pair) {
  optimizer.intermediates.push_back(pair.first);
  optimizer.iterationIntermediates.push_back(pair.second);
}

}  // namespace KRV::PoseLMOptimizer::EdgeTracking
