/*
 * Refines a six-parameter pose by turning a pose problem into the blocks of a Levenberg-Marquardt
 * optimiser and running it. The pose parameter is shared by all cameras; each camera adds a
 * projection and its derivative, and each of its correspondences a measurement that reads those
 * two outputs. All number blocks come from one pool, which has to be sized before the first block
 * is taken. The result is read back from the pose parameter after the run.
 */
#include "ModelTracker/KRVKLTPoseOptimization.h"

#include "EdgeTracker/KRVPointReprojectionMeasurement.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV {

namespace F = PoseParameterFunctions;

template <typename Correspondence>
void addPoseMeasurements(const PoseProblem<Correspondence>& problem, LMOptimizer2<6, 2>& optimizer,
                         PseudoContiguousMemoryPool& pool) {
  optimizer.clear();
  std::shared_ptr<OptimizationParameter> parameter =
      PoseParameters::makeExtrinsicParameter(problem.pose.getEuclideanTransform(), pool, 6);
  parameter->setUpdateFunctions(F::updatePose6Dof, F::poseBlockSquaredSize);
  optimizer.parameter = parameter;
  // Reserved for the total over all cameras, so that the list does not reallocate while
  // measurements are being added.
  optimizer.measurements.reserve(countCorrespondences(problem));
  const PointReprojectionFunctions functions{computePointError, computePointJacobian6};
  for (std::size_t i = 0; i < problem.correspondences.size(); ++i) {
    // at() throws std::out_of_range when the problem has fewer intrinsics or camera poses than
    // correspondence lists.
    double* K = PoseParameters::allocateIntrinsicBlock(problem.intrinsics.at(i), pool);
    double* C = PoseParameters::allocateExtrinsicBlock(problem.cameraExtrinsics.at(i), pool);
    const double* inputs[3] = {parameter->getValues(), K, C};
    // The two outputs take 12 + 36 = 48 doubles; with the 18 for K and C that makes the 66 per
    // camera in fullPoseMemorySize. A change of either size has to be made there too.
    const auto pair = OptimizationIntermediate::createPair(12, F::projectionMatrixValues, 36,
                                                           F::projectionDerivatives6Dof, inputs, 3, pool);
    // The projection follows every update, its derivative every iteration.
    optimizer.intermediates.push_back(pair.first);
    optimizer.iterationIntermediates.push_back(pair.second);
    for (const HomgPointsCorrespondency* feature : problem.correspondences[i]) {
      // No second block: the point measurement sets its own.
      optimizer.measurements.emplace_back(parameter, nullptr);
      makePointReprojectionMeasurement(optimizer.measurements.back(), *feature, parameter, nullptr,
                                       pair.first->getOutput(), pair.second->getOutput(), functions, pool);
    }
  }
}

template <typename Correspondence>
PoseOptimizationResult optimizePose(const PoseProblem<Correspondence>& problem, const LMOptimizerSettings& settings) {
  // Declared before the optimiser, so it is destroyed after it: the optimiser's parameter and
  // intermediates point into this memory.
  PseudoContiguousMemoryPool pool;
  pool.reset(fullPoseMemorySize(problem));
  LMOptimizer2<6, 2> optimizer;
  optimizer.verbose = false;
  optimizer.computeInformationMatrix = false;
  addPoseMeasurements(problem, optimizer, pool);
  const LMOptimizerResult run = optimizer.LMOptimize(settings);
  PoseOptimizationResult result;
  result.terminationCode = uint32_t(run.stopCode);
  result.finalError = run.error;
  // The fixed-size copy needs a 6 x 6 source, so the size is tested first; otherwise the
  // covariance stays empty.
  if (run.informationMatrix && run.informationMatrix->rows() == 6 && run.informationMatrix->cols() == 6)
    result.covariance = Eigen::Matrix<double, 6, 6>(*run.informationMatrix);
  result.pose = PoseParameters::toExtrinsic(optimizer.parameter->getValuesConst());
  result.pose.setValid(isConvergedStopCode(run.stopCode));
  return result;
}

#define KW_INSTANTIATE_POSE_SOLVE(Correspondence)                                                              \
  template KW_EXPORT void addPoseMeasurements<Correspondence>(const PoseProblem<Correspondence>&,              \
                                                              LMOptimizer2<6, 2>&, PseudoContiguousMemoryPool&); \
  template KW_EXPORT PoseOptimizationResult optimizePose<Correspondence>(const PoseProblem<Correspondence>&,    \
                                                                          const LMOptimizerSettings&);
// The template bodies are in this source file, so a further correspondence type needs its own line
// here to link.
KW_INSTANTIATE_POSE_SOLVE(HomgPointsCorrespondency)
KW_INSTANTIATE_POSE_SOLVE(HomgPointsCovCorrespondency)
KW_INSTANTIATE_POSE_SOLVE(KLTCorrespondency)
#undef KW_INSTANTIATE_POSE_SOLVE

}  // namespace KRV
