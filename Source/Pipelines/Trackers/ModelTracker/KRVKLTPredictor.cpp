/*
 * Predicts the model's pose in a new frame from tracked point features, and afterwards gives each
 * camera's feature model new points at a known pose. The prediction tracks the features in each
 * camera, gathers those with a model point into one problem over all cameras, and solves it either
 * freely or under a constraint. The solvers work on a pose without scale, which is taken off
 * before the solve and put back after it. Seeding takes line control points alone, or surface
 * corners first with control points filling the rest of the budget.
 */
#include "ModelTracker/KRVKLTPredictor.h"

#include <cmath>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVPointReprojectionMeasurement.h"
#include "KLTTracker/KRVKLTSurfaceCorners.h"
#include "KLTTracker/KRVSurfaceRaster.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV {

namespace F = PoseParameterFunctions;

namespace {

constexpr const char* kUncalibrated = "KLTPredictor::estimatePose: Intrinsic isn't calibrated";
constexpr const char* kScaledMultiCamera =
    "Optimization with scaling transforms and multiple cameras is not implemented, yet.";
constexpr const char* kNoConstraint =
    "Constraint mode is active but no constraint has been defined through an extrinsic.";
constexpr const char* kUnknownKind = "Could not optimize with constraint type ";

// 1e-6 in single precision.
constexpr double kScaleTolerance = double(1e-6f);

// How the two constrained problems differ.
struct ConstrainedMode {
  // Applies an optimiser step to the pose block; it has to agree with the number of free values,
  // the DIM_P of solveConstrained.
  OptimizationParameter::UpdateFunction update;
  // The number of doubles the derivative writes per camera; constrainedMemorySize counts the same
  // number.
  uint64_t derivativeSize;
  OptimizationIntermediate::ComputeFunction derivative;
  // The derivative reads [intrinsics, camera, constraint] instead of
  // [pose, intrinsics, camera, constraint].
  bool derivativeWithoutPose;
  // The error and its Jacobian for one point; the Jacobian's column count has to equal DIM_P.
  PointReprojectionFunctions functions;
};

// One free value, so each camera's derivative is a single 3-vector.
const ConstrainedMode kAlongDirectionMode{F::updateTranslationAlongDirection, 3, F::directionImageValues, true,
                                          {computePointError, computePointJacobian1}};
// Four free values; here the derivative also depends on the current pose.
const ConstrainedMode kAboutAxisMode{F::updatePoseAboutAxis, 18, F::projectionDerivativesAboutAxis, false,
                                     {computePointError, computePointJacobian4}};

// Builds and runs the same kind of problem as addPoseMeasurements, but with DIM_P free values and
// the constraint frame as a further block. The mode and the kind have to belong together: the mode
// decides what is taken from the pool, the kind how large the pool is.
template <int DIM_P>
PoseOptimizationResult solveConstrained(const ConstrainedMode& mode, int32_t kind, const KLTPoseProblem& problem,
                                        const LMOptimizerSettings& settings) {
  // Tested before the constraint is dereferenced below; the unconstrained solve has no such
  // precondition.
  if (!problem.constraint) throw InternalError(kNoConstraint);
  PseudoContiguousMemoryPool pool;
  pool.reset(KLTPredictor::constrainedMemorySize(problem, kind));
  LMOptimizer2<DIM_P, 2> optimizer;
  std::shared_ptr<OptimizationParameter> parameter =
      PoseParameters::makeExtrinsicParameter(problem.pose.getEuclideanTransform(), pool, DIM_P);
  parameter->setUpdateFunctions(mode.update, F::poseBlockSquaredSize);
  double* constraint = PoseParameters::allocateExtrinsicBlock(*problem.constraint, pool);
  // The parameter is given the constraint block as well, since its update function is one of the
  // constrained ones.
  parameter->addData(constraint);
  optimizer.parameter = parameter;
  optimizer.measurements.reserve(countCorrespondences(problem));
  for (std::size_t i = 0; i < problem.correspondences.size(); ++i) {
    double* K = PoseParameters::allocateIntrinsicBlock(problem.intrinsics.at(i), pool);
    double* C = PoseParameters::allocateExtrinsicBlock(problem.cameraExtrinsics.at(i), pool);
    // The order matters: the projection uses the first three entries, and the derivative without
    // the pose the last three.
    const double* inputs[4] = {parameter->getValues(), K, C, constraint};
    std::pair<std::shared_ptr<OptimizationIntermediate>, std::shared_ptr<OptimizationIntermediate>> pair;
    if (mode.derivativeWithoutPose) {
      // The pair is made one by one here because the two functions take different inputs; inputs +
      // 1 skips the pose and so starts at the intrinsics.
      pair.first = OptimizationIntermediate::create(F::projectionMatrixValues, 12, inputs, 3, pool);
      pair.second = OptimizationIntermediate::create(mode.derivative, mode.derivativeSize, inputs + 1, 3, pool);
    } else {
      // Both functions are handed the same four inputs, the pose first.
      pair = OptimizationIntermediate::createPair(12, F::projectionMatrixValues, mode.derivativeSize,
                                                  mode.derivative, inputs, 4, pool);
    }
    // The projection follows every update, its derivative every iteration.
    optimizer.intermediates.push_back(pair.first);
    optimizer.iterationIntermediates.push_back(pair.second);
    for (const KLTCorrespondency* feature : problem.correspondences[i]) {
      // No second block: the point measurement sets its own.
      optimizer.measurements.emplace_back(parameter, nullptr);
      makePointReprojectionMeasurement(optimizer.measurements.back(), *feature, parameter, nullptr,
                                       pair.first->getOutput(), pair.second->getOutput(), mode.functions, pool);
    }
  }
  // Unlike the full-pose solve, this one leaves the result's covariance empty.
  const LMOptimizerResult run = optimizer.LMOptimize(settings);
  PoseOptimizationResult result;
  result.terminationCode = uint32_t(run.stopCode);
  result.finalError = run.error;
  result.pose = PoseParameters::toExtrinsic(parameter->getValuesConst());
  result.pose.setValid(isConvergedStopCode(run.stopCode));
  return result;
}

Resolution resolutionOf(const ImageGREY& image) { return Resolution(image.getWidth(), image.getHeight()); }

}  // namespace

uint64_t KLTPredictor::constrainedMemorySize(const KLTPoseProblem& problem, int32_t kind) {
  // Each camera takes 18 doubles for intrinsics and camera pose, 12 for the projection and 3 or 18
  // for the derivative: 33 or 48.
  const uint64_t perCamera = kind == kAlongDirection ? 33 : 48;
  // The 36 doubles of the pose and its two backups, and 12 for the constraint. One camera with 10
  // correspondences needs 48 + 33 + 50 = 131 along a direction and 48 + 48 + 50 = 146 about an
  // axis.
  uint64_t size = 48;
  for (const auto& list : problem.correspondences) size += perCamera + 5 * uint64_t(list.size());
  return size;
}

PoseOptimizationResult KLTPredictor::optimizeAlongDirection(const KLTPoseProblem& problem,
                                                            const LMOptimizerSettings& settings) {
  return solveConstrained<1>(kAlongDirectionMode, kAlongDirection, problem, settings);
}

PoseOptimizationResult KLTPredictor::optimizeAboutAxis(const KLTPoseProblem& problem,
                                                       const LMOptimizerSettings& settings) {
  return solveConstrained<4>(kAboutAxisMode, kAboutAxis, problem, settings);
}

// Chooses the solver by kind and then judges its result by the final error. A pose that fails the
// error test is still returned, marked invalid, so callers have to check validity.
EuclideanTransform KLTPredictor::optimizeConstrained(float maxError, const KLTPoseProblem& problem,
                                                     const LMOptimizerSettings& settings, int32_t kind) {
  // Too few points over all cameras together end here without a solve, and before the kind is
  // looked at.
  if (countCorrespondences(problem) < 6) return EuclideanTransform();
  PoseOptimizationResult solved;
  switch (kind) {
    case kAboutAxis:
      solved = optimizeAboutAxis(problem, settings);
      break;
    case kAlongDirection:
      solved = optimizeAlongDirection(problem, settings);
      break;
    case kFullPose:
      // The qualification is needed: inside the class, the member optimizePose hides the free
      // function template of that name.
      solved = KRV::optimizePose(problem, settings);
      break;
    default:
      throw InternalError(kUnknownKind + std::to_string(kind));
  }
  // A negative maximum disables the error test; a final error that is not a
  // number never passes it.
  if (maxError >= 0.0f && !(double(maxError) >= solved.finalError)) solved.pose.setValid(false);
  return solved.pose;
}

// Takes the problem by value because it replaces the start pose with one of scale 1 before
// solving.
SimilarityTransform KLTPredictor::optimizePose(float maxError, KLTPoseProblem problem,
                                               const LMOptimizerSettings& settings, int32_t kind) {
  const double s = problem.pose.getScale();
  // With one camera at the reference the projections do not depend on the
  // scale; with any other camera set the scale would change the geometry.
  const bool oneReferenceCamera =
      problem.cameraExtrinsics.size() == 1 && problem.cameraExtrinsics[0] == EuclideanTransform::identity();
  // The negated comparison also refuses a scale that is NaN. With two cameras a scale of 1.001
  // throws, as 0.001 is above the tolerance; with one camera at the identity it is accepted.
  if (!oneReferenceCamera && !(std::fabs(s - 1.0) < kScaleTolerance)) throw InternalError(kScaledMultiCamera);
  problem.pose = SimilarityTransform(problem.pose.getEuclideanTransform(), 1.0);
  const EuclideanTransform solved = optimizeConstrained(maxError, problem, settings, kind);
  // The solve changes only rotation and translation; the scale of the start pose is returned as it
  // came.
  return SimilarityTransform(solved, s);
}

// Runs in two stages: first every camera's features are tracked in the new image, then one pose is
// solved from all of them. The feature models are changed on the way, whether or not the solve
// succeeds.
SimilarityTransform KLTPredictor::estimatePose(KLTReacquiringTracker& trackers,
                                               const std::vector<KLTCameraInput>& cameras,
                                               const SimilarityTransform& prior, int32_t kind,
                                               const std::optional<EuclideanTransform>& constraint,
                                               double maxError) {
  KLTPoseProblem problem;
  problem.intrinsics.reserve(cameras.size());
  problem.correspondences.reserve(cameras.size());
  for (const KLTCameraInput& camera : cameras) {
    const std::shared_ptr<ImageGREY> level0 = camera.pyramid->getLevel(0);
    // The points are measured in pyramid level 0, so the intrinsics have to be brought to that
    // image's size; the same scaled intrinsics go into the problem.
    const IntrinsicData intrinsics = IntrinsicDataHelper::getScaledIntrinsic(camera.intrinsics, resolutionOf(*level0));
    // When this throws, the models of the cameras before this one have already been updated.
    if (!intrinsics.getCalibrated()) throw InternalError(kUncalibrated);
    // Camera from reference times reference from model: the prior as seen by this camera.
    const EuclideanTransform predicted = (camera.cameraExtrinsic * prior).getEuclideanTransform();
    KLTModel& model = *camera.model;
    // Visibility is brought up to date at the predicted pose before the loop below reads the
    // feature states.
    model.updateVisibility(*level0, predicted, intrinsics, true);
    KLTCorrespondencyContainer& features = model.getCorrespondences();
    features.setTimeStamp(camera.pyramid->getTimeStamp());
    for (KLTCorrespondency& feature : features)
      if (feature.kltState <= KLTCorrespondency::LOST) trackers.trackCorrespondence(*camera.pyramid, feature);
    // Has to follow the tracking and precede the request for the tracked correspondences below,
    // which are to reflect this frame.
    model.updateLists();
    problem.intrinsics.push_back(intrinsics);
    // These are pointers to features the model owns, so the model has to stay unchanged until the
    // solve is done.
    problem.correspondences.push_back(model.getTrackedThreeDCorrespondences());
  }
  problem.cameraExtrinsics.reserve(cameras.size());
  // Same camera order as in the loop above, because the solvers match the lists by index.
  for (const KLTCameraInput& camera : cameras) problem.cameraExtrinsics.push_back(camera.cameraExtrinsic);
  problem.constraint = constraint;
  problem.pose = prior;
  return optimizePose(float(maxError), std::move(problem), LMOptimizerSettings::makeRobust(), kind);
}

// Seeds each camera's model from the control points found as inliers, at most budget of them per
// camera.
void KLTPredictor::updateModels(const std::vector<KLTCameraUpdate>& cameras, const SimilarityTransform& pose,
                                int32_t budget) {
  for (const KLTCameraUpdate& update : cameras) {
    const EuclideanTransform predicted = (update.cameraExtrinsic * pose).getEuclideanTransform();
    const IntrinsicData intrinsics =
        IntrinsicDataHelper::getScaledIntrinsic(update.intrinsics, resolutionOf(*update.pyramid->getLevel(0)));
    Camera camera(intrinsics, predicted);
    if (!camera.isValid()) {
      // Without a valid camera no new points can be placed, so the model gives up its
      // non-persistent features and the other cameras carry on.
      update.model->removeNonPersistent();
      continue;
    }
    // A negative budget converts to a count above any list size: every inlier.
    const LineControlPointList selected = subsampleInliers(update.controlPoints, uint32_t(budget));
    update.model->seedFromModelPoints(collectControlPoints(selected), *update.pyramid, camera);
  }
}

// Does the work of updateModels with corners on the rendered model surface as the preferred
// points; control points only fill what the corners leave of the budget.
void KLTPredictor::updateModelsOnSurface(const std::vector<KLTCameraUpdate>& cameras, const ModelMap& models,
                                         const SimilarityTransform& pose, int32_t budget) {
  for (const KLTCameraUpdate& update : cameras) {
    const EuclideanTransform predicted = (update.cameraExtrinsic * pose).getEuclideanTransform();
    const std::shared_ptr<ImageGREY> level0 = update.pyramid->getLevel(0);
    const IntrinsicData intrinsics = IntrinsicDataHelper::getScaledIntrinsic(update.intrinsics, resolutionOf(*level0));
    Camera camera(intrinsics, predicted);
    if (!camera.isValid()) {
      update.model->removeNonPersistent();
      continue;
    }
    // The raster's buffers are kept between the frames a thread tracks.
    thread_local SurfaceRaster surface;
    // Rendered at the size of level 0, the image the corners are searched in, so that raster and
    // image pixels correspond.
    surface.render(models, camera, uint32_t(level0->getWidth()), uint32_t(level0->getHeight()));
    SurfaceCornerSettings settings;
    // A negative budget means no limit.
    settings.maxCorners = budget < 0 ? UINT32_MAX : uint32_t(budget);
    const std::vector<SurfaceCorner> corners = findSurfaceCorners(*level0, surface, settings);
    std::vector<std::array<double, 3>> points;
    points.reserve(corners.size());
    for (const SurfaceCorner& corner : corners) points.push_back(corner.point);
    // The rest of the budget goes to the control points: they keep the
    // prediction going where the texture is hidden (a hand over the object)
    // or missing.
    if (budget < 0 || uint64_t(budget) > corners.size()) {
      // A budget of 100 with 30 corners leaves 70 control points; a negative budget converts to
      // 4294967295 and so takes every inlier. When the corners use up the budget, this block is
      // skipped.
      const uint32_t rest = budget < 0 ? uint32_t(budget) : uint32_t(uint64_t(budget) - corners.size());
      for (const std::array<double, 3>& point : collectControlPoints(subsampleInliers(update.controlPoints, rest)))
        points.push_back(point);
    }
    // Corners and control points are passed in a single call, corners first.
    update.model->seedFromModelPoints(points, *update.pyramid, camera);
  }
}

}  // namespace KRV
