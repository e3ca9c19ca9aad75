#pragma once

// The step-control arithmetic the two sparse Levenberg-Marquardt optimisers
// share: the damping factor after an accepted step and the length of the
// three-point line search along a rejected undamped step.

#include <algorithm>

namespace KRV {

/// The factor that shrinks the damping after an accepted step, from the
/// error decrease and the decrease the linear model predicted:
/// max(1 / dampFacRatio, 1 - (2 rho - 1)^3) with the gain ratio
/// rho = decrease / (predicted / 2). A factor that is not a number gives
/// 1 / dampFacRatio.
inline double dampingFactorAfterSuccess(double errorDecrease, double predictedDecrease, double dampFacRatio) {
  const double t = 4.0 * errorDecrease / predictedDecrease - 1.0;
  return std::max(1.0 / dampFacRatio, 1.0 - t * t * t);
}

/// The minimum of the parabola through the errors at step lengths 0, 1/2
/// and 1, as a multiple of the full step. Not finite when the three errors
/// lie on a line.
inline double lineSearchStepLength(double error0, double errorHalf, double error1) {
  return (3.0 * error0 - 4.0 * errorHalf + error1) / (2.0 * error0 - 4.0 * errorHalf + 2.0 * error1);
}

}  // namespace KRV
