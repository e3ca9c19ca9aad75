// One calibration run and the frame screening.

#include "CameraCalibration/KRVCalibrationRun.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"
#include "CameraCalibration/KRVCalibrationModelSFH.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "LMOptimization/KRVMEstimatorSettings.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/CameraCalibration/KRVCalibrationProcess";

// The steps depend on each other: the settings and the model go into the optimiser, LMOptimize
// changes the model's blocks in place, and only a successful status lets them reach the frames.
template <typename Model>
IntrinsicData runModel(Model& model, const CalibrationRunSettings& settings, const IntrinsicData& initial,
                       const std::shared_ptr<SparseFrameHistory>& sfh, const Resolution& resolution,
                       const std::atomic<bool>* stopFlag) {
  SparseLMOptimizer optimizer;
  optimizer.MaxLMIter = static_cast<int32_t>(settings.maxIterations);
  optimizer.InitDampFac = 0.0;
  optimizer.DampFacRatio = 3.0;
  optimizer.DampFacIncr = 2.0;
  optimizer.MinErrDiff = 1e-9;
  optimizer.MinParameterUpdateRatio = 1e-20;
  optimizer.InversionMethod.set(INVERSION_BUNCH_KAUFMAN);
  optimizer.RobustifierThres = settings.robustifierThreshold;
  optimizer.MaxFailureCnt = static_cast<double>(settings.maxFailureCount);
  optimizer.Verbose = false;
  // The robustifier is chosen before its estimator is touched, and the null check covers a choice
  // that leaves none.
  optimizer.setRobustifier(static_cast<uint32_t>(settings.robustifierType.getId()));
  if (optimizer.robustEstimator) optimizer.robustEstimator->useExactHessian = false;

  // The model counts in int32; a larger minimum still leaves every frame out.
  model.minNumFeatures = static_cast<int32_t>(
      std::min<uint32_t>(settings.minNbFeatures, static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
  // The minimum has to be in the model by now, because the set-up filters frames with it. It is
  // capped at 2147483647 since a plain cast of 3000000000 would turn negative and let nearly all
  // frames in.
  model.setSFHData(sfh, initial);
  optimizer.model = &model;
  optimizer.stopFlag = stopFlag;
  const int32_t status = optimizer.LMOptimize();
  if (status >= 1 && status <= 3) {
    IntrinsicData result;
    // This assigns the whole of result, so the calibration error and the flag have to be set after
    // it or they would be lost.
    writeResultsToSFH(result, model, sfh, resolution);
    result.setCalibrationError(std::sqrt(optimizer.meanError));
    result.calibrated(true);
    return result;
  }
  // The caller can tell failure only by the cleared flag; CalibrationProcess::calibrate tests it
  // after the robust run and throws.
  IntrinsicData failed = initial;
  failed.setResolution(resolution);
  failed.calibrated(false);
  return failed;
}

}  // namespace

CalibrationRunSettings::CalibrationRunSettings() {
  // The enum's entries have to be created before one can be selected by name.
  createRobustifierEnum(robustifierType);
  robustifierType.set("LEASTSQUARES");
}

// Starting from the default settings keeps the failure limit of 15.
CalibrationRunSettings CalibrationRunSettings::robust(uint32_t minNbFeatures) {
  CalibrationRunSettings s;
  s.maxIterations = 20;
  s.robustifierType.set("PSEUDOHUBERSYMFACHESS");
  s.robustifierThreshold = 0.5;
  s.minNbFeatures = minNbFeatures;
  return s;
}

IntrinsicData runCalibrationWithDistortion(const CalibrationRunSettings& settings, const IntrinsicData& initial,
                                           const std::shared_ptr<SparseFrameHistory>& sfh,
                                           const Resolution& resolution, const std::atomic<bool>* stopFlag) {
  SLMOMCameraCalibrationLH model;
  model.dimA = 9;
  model.dimB = 6;
  return runModel(model, settings, initial, sfh, resolution, stopFlag);
}

IntrinsicData runCalibrationWithoutDistortion(const CalibrationRunSettings& settings, const IntrinsicData& initial,
                                              const std::shared_ptr<SparseFrameHistory>& sfh,
                                              const Resolution& resolution, const std::atomic<bool>* stopFlag) {
  SLMOMCameraCalibrationLH_NoDist model;
  // Only the first four values of the A block are free. The block still holds all nine, so the
  // distortion coefficients take part in the projection at their initial values.
  model.dimA = 4;
  model.dimB = 6;
  return runModel(model, settings, initial, sfh, resolution, stopFlag);
}

bool screenCalibrationFrames(SparseFrameHistory& sfh, uint32_t minNbFeatures, const std::atomic<bool>& stopFlag) {
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t observationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  auto next = sfh.framesBegin(frameClass);
  while (next != sfh.framesEnd(frameClass)) {
    // next moves on before the frame is examined, because eraseFrame may remove the entry that
    // frame refers to.
    auto frame = next++;
    Camera& camera = frame->second.item->getCamera();
    if (!camera.isValid()) continue;
    auto& relations = *frame->second.relationMap;
    // Both sides are widened to 64 bits so that a large unsigned minimum neither wraps to a
    // negative number nor changes the signed count. Frames with too few observations are not
    // judged and stay.
    if (static_cast<int64_t>(relations.count(observationClass)) <= static_cast<int64_t>(minNbFeatures)) continue;
    double sum = 0.0;
    int inliers = 0;
    for (auto r = relations.begin(observationClass); r != relations.end(observationClass); ++r) {
      // Frames erased before the stop stay erased; the frame being summed is left in place.
      if (stopFlag.load(std::memory_order_relaxed)) {
        Log::the().logMessage("CalibrationProcess has been stopped from outside!", LOG_DEBUG, kSource, __LINE__);
        return false;
      }
      bool ok = false;
      auto observation = typedItem<SFHHomgPointRelationFeature>(r, ok);
      if (!ok || !observation.relationFeature->Inlier) continue;
      bool isPoint = false;
      auto entity = typedItem<SFHHomgPointEntityFeature>(r->second.entityPosition, isPoint);
      if (!isPoint) continue;
      HomgPoint2T<double> projected = camera.project(entity.item->getPoint(), true);
      const HomgPoint2T<double>& measured = observation.relationFeature->imagePoint;
      double px = projected.x(), py = projected.y(), mx = measured.x(), my = measured.y();
      if (projected.w() != 1.0) {
        px /= projected.w();
        py /= projected.w();
      }
      if (measured.w() != 1.0) {
        mx /= measured.w();
        my /= measured.w();
      }
      sum += (px - mx) * (px - mx) + (py - my) * (py - my);
      ++inliers;
    }
    // Without an inlier there is no mean to form, and the division below would be 0 / 0.
    if (inliers == 0) continue;
    // Inlier errors of 1 and 2 px give sqrt(5 / 2) = 1.58 and the frame goes; 1 and 1.5 px give
    // 1.27 and it stays.
    if (std::sqrt(sum / inliers) >= 1.5) sfh.eraseFrame(frame, true);
  }
  return true;
}

}  // namespace KRV
