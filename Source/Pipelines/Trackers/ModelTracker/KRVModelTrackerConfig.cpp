// The model-tracker configuration record: its setters with their range
// checks and the values derived from it.

#include "ModelTracker/KRVModelTrackerConfig.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV {

namespace {

// Guards writes to the configuration and computes the few values that follow from several members.
// Setters with a range pass the value through checkRange before they assign; the plain ones store
// what they get. Some do more: the render size also records that it was given, the cache switch
// depends on two other members and so is set after them, and the init poses are compared after
// each write. The getters work from the current members, so a later setter call shows up in the
// next read.
constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerConfig";

// Inclusive bounds; the texts are std::to_string's (six decimals for doubles).
// NaN lies in no range.
template <typename T>
void checkRange(T value, T min, T max) {
  // Both comparisons are false for NaN, hence the extra test below, which if constexpr drops for
  // integers. The printed text can hide a small excess: 1.0000001 against [0, 1] is refused, yet
  // the message shows the value as 1.000000.
  bool outside = value < min || value > max;
  if constexpr (std::is_floating_point_v<T>) outside = outside || std::isnan(value);
  if (outside)
    throw AttributeOutOfRangeException(std::to_string(value), std::to_string(min), std::to_string(max));
}

}  // namespace

void ModelTrackerConfig::setLaplaceThreshold(double value) {
  checkRange(value, 0.001, 100000.0);
  laplaceThreshold = value;
}
void ModelTrackerConfig::setNormalThreshold(double value) {
  checkRange(value, 0.001, 1000.0);
  normalThreshold = value;
}
void ModelTrackerConfig::setTextureColorSensitivity(double value) {
  checkRange(value, 0.0, 1.0);
  textureColorSensitivity = value;
}

// A refusal returns normally instead of throwing like the ranged setters, so a caller notices it
// only in the log or by reading deviceOrientation back. The unit is quarter turns: 1 means 90
// degrees, while 90 is refused.
void ModelTrackerConfig::setDeviceOrientation(int32_t value) {
  // Template matching turns images by quarter turns only; any other value
  // would make every later re-initialisation fail.
  if (value < 0 || value > 3) {
    KRV_LOG(LOG_WARNING, kLogSource,
            "ModelTrackerConfig::setDeviceOrientation: %d is no device orientation (0 to 3 quarter turns); keeping "
            "%d\n",
            value, deviceOrientation);
    return;
  }
  deviceOrientation = value;
}

void ModelTrackerConfig::setMinStdDeviation(double value) { minStdDeviation = value; }
void ModelTrackerConfig::setMinInitQuality(double value) {
  checkRange(value, 0.0, 1.0);
  minInitQuality = value;
}
void ModelTrackerConfig::setMinTrackingQuality(double value) {
  checkRange(value, 0.0, 1.0);
  minTrackingQuality = value;
}
void ModelTrackerConfig::setMaxReinitQuality(double value) {
  // The default -1 has to pass, so the range starts below zero, unlike that of the two qualities
  // above.
  checkRange(value, -1.0, 1.0);
  maxReinitQuality = value;
}
void ModelTrackerConfig::setMinQualityPerCam(double value) {
  checkRange(value, -1.0, 1.0);
  minQualityPerCam = value;
}
void ModelTrackerConfig::setMinNumOfCorrespondences(int32_t value) {
  checkRange(value, 5, 100000);
  minNumOfCorrespondences = value;
}
void ModelTrackerConfig::setLineGradientThreshold(double value) {
  checkRange(value, 0.0, 765.0);
  lineGradientThreshold = value;
}
void ModelTrackerConfig::setLineSearchLengthInitRelative(double value) {
  checkRange(value, 0.0, 1.0);
  lineSearchLengthInitRelative = value;
}
void ModelTrackerConfig::setLineSearchLengthTrackingRelative(double value) {
  checkRange(value, 0.0, 1.0);
  lineSearchLengthTrackingRelative = value;
}
void ModelTrackerConfig::setKeyFrameDistance(double value) {
  checkRange(value, 0.001, 100000.0);
  keyFrameDistance = value;
}
void ModelTrackerConfig::setKeyFrameRotation(double value) {
  checkRange(value, 1.0, 360.0);
  keyFrameRotation = value;
}
void ModelTrackerConfig::setFrameCounterThreshold(int32_t value) {
  checkRange(value, 1, 1000);
  frameCounterThreshold = value;
}
void ModelTrackerConfig::setMaxInvalidFrames(int32_t value) { maxInvalidFrames = value; }
void ModelTrackerConfig::setUseDepthTracking(bool value) { useDepthTracking = value; }
void ModelTrackerConfig::setLineModelBufferSize(int32_t value) { lineModelBufferSize = value; }
void ModelTrackerConfig::setLineModelGeneration(bool value) { lineModelGeneration = value; }
void ModelTrackerConfig::setPoseSingularValueRatioMin(double value) { poseSingularValueRatioMin = value; }
void ModelTrackerConfig::setPoseInverseConditionNumberMin(double value) { poseInverseConditionNumberMin = value; }
void ModelTrackerConfig::setLineModelRenderSize(int32_t value) {
  checkRange(value, 0, 4096);
  lineModelRenderSize = value;
  // Reached only after the range check passed, so a refused size leaves the flag as it was. Giving
  // the default 1024 changes no number but still sets the flag and thereby fixes the render size.
  lineModelRenderSizeGiven = true;
}
void ModelTrackerConfig::setEnableEdgeFilter(bool value) { enableEdgeFilter = value; }
void ModelTrackerConfig::setVerifyLaplaceResult(bool value) { verifyLaplaceResult = value; }
void ModelTrackerConfig::setMaxNumOfCorrespondences(int32_t value) { maxNumOfCorrespondences = value; }
void ModelTrackerConfig::setUseClustering(bool value) { useClustering = value; }
void ModelTrackerConfig::setLearnTemplates(bool value) { learnTemplates = value; }
void ModelTrackerConfig::setDisablePoseEstimation(bool value) { disablePoseEstimation = value; }
void ModelTrackerConfig::setUseColor(bool value) { useColor = value; }
void ModelTrackerConfig::setUseKLTPrediction(bool value) { useKLTPrediction = value; }
void ModelTrackerConfig::setMaxErrorFeaturePrediction(double value) { maxErrorFeaturePrediction = value; }
void ModelTrackerConfig::setMaxKLTPredictionFeatures(int32_t value) { maxKLTPredictionFeatures = value; }
void ModelTrackerConfig::setMaxFramesFeaturePrediction(int32_t value) {
  checkRange(value, 0, 5000);
  maxFramesFeaturePrediction = value;
}
void ModelTrackerConfig::setMaxOrientationUpdate(double value) { maxOrientationUpdate = value; }
void ModelTrackerConfig::setMaxPositionUpdate(double value) { maxPositionUpdate = value; }
void ModelTrackerConfig::setUseExternalEdgeShader(bool value) { useExternalEdgeShader = value; }

void ModelTrackerConfig::setDisableCorrespondencyCaching(bool value) {
  // Without a cache the line model must be made inline, every frame.
  if (value && !synchronous)
    throw LoadingException("correspondencyCaching can not be disbaled while synchronous is disabled.");
  if (value && !lineModelGeneration)
    throw LoadingException("correspondencyCaching can not be disbaled while lineModelGeneration is disabled.");
  disableCorrespondencyCaching = value;
}

void ModelTrackerConfig::setDebugLevel(int32_t value) {
  checkRange(value, 0, 2);
  debugLevel = value;
}
void ModelTrackerConfig::setStaticScene(bool value) { staticScene = value; }
void ModelTrackerConfig::setSynchronous(bool value) { synchronous = value; }
void ModelTrackerConfig::setPoseFilteringSmoothness(double value) {
  checkRange(value, 0.0, 1000.0);
  poseFilteringSmoothness = value;
}
void ModelTrackerConfig::setPerCameraPreRefinement(bool value) { perCameraPreRefinement = value; }
void ModelTrackerConfig::setInitDataURI(const std::string& value) { initDataURI = value; }
void ModelTrackerConfig::setLineModelDataURI(const std::string& value) { lineModelDataURI = value; }
void ModelTrackerConfig::setLineModelPersistence(bool value) { lineModelPersistence = value; }
void ModelTrackerConfig::setTextureMappingEnabled(bool value) { textureMappingEnabled = value; }
// Ends the derivation in getSampleDensity: from then on this number is returned as it is, without
// the lower limit of 5, and no longer follows the render size.
void ModelTrackerConfig::setSampleDensity(int32_t value) { sampleDensity = value; }

namespace {

// Only warns and changes neither pose. It has to run after the assignment because it judges the
// resulting state: setting the second pose warns, clearing one does not.
void warnIfBothInitPoses(const ModelTrackerConfig& config) {
  if (config.initPose && config.relativeInitPose)
    KRV_LOG(LOG_WARNING, kLogSource,
            "ModelTrackerConfig: Both `initPose` and `relativeInitPose` are set. `relativeInitPose` only affects "
            "child anchors and `initPose` only affects root anchors. Depending on the kind of anchor you are using, "
            "one parameter will be ignored.\n");
}

}  // namespace

void ModelTrackerConfig::setInitPose(const std::optional<EuclideanTransform>& pose) {
  initPose = pose;
  warnIfBothInitPoses(*this);
}

void ModelTrackerConfig::setRelativeInitPose(const std::optional<EuclideanTransform>& pose) {
  relativeInitPose = pose;
  warnIfBothInitPoses(*this);
}

int32_t ModelTrackerConfig::getSampleDensity() const {
  if (sampleDensity) return *sampleDensity;
  // The default size 1024 gives 8, and 800 gives 6.25, cut to 6. Sizes below 768 stay under 6 and
  // end at 5, even size 0; the largest size 4096 gives 32.
  const auto derived = static_cast<int32_t>(static_cast<double>(lineModelRenderSize) * 5.0 / 640.0);
  return derived < 6 ? 5 : derived;
}

bool ModelTrackerConfig::isStaticSceneActive() const { return staticScene && slam.extendibleTracking; }

// The default NoConstraint has no case of its own but falls through to 5, as would a new
// alternative of the variant until it gets a case here.
int32_t ModelTrackerConfig::getConstraintTypeId() const {
  if (std::holds_alternative<OneDRotationConstraint>(constraint)) return 6;
  if (std::holds_alternative<NoConstraintLegacy>(constraint)) return 4;
  return 5;
}

int32_t ModelTrackerConfig::getRotationConstraintId() const {
  return std::holds_alternative<OneDRotationConstraint>(constraint) ? 6 : 0;
}

EdgeRenderParameters ModelTrackerConfig::getEdgeRenderParameters() const {
  // Filled by position: the first three values are all doubles, so a swapped pair would compile
  // unnoticed.
  return EdgeRenderParameters{laplaceThreshold, normalThreshold, textureColorSensitivity, metric};
}

EuclideanTransform ModelTrackerConfig::makeUpAlignment(const OXM::Math::Vector3d& upWorld) {
  const OXM::Math::Vector3d& u = upWorld;
  // The single-precision 1e-6 widened to double decides when u is too close
  // to the x axis to build the frame from it.
  constexpr double kAxisTolerance = static_cast<double>(1e-6f);
  // The cross product with an axis almost parallel to u is close to zero and gives no usable
  // direction, so the y axis steps in near both ends of the x axis. The test reads u[0] as a
  // cosine, which presumes a unit vector; nothing is normalised here. For u = (0, 0, 1) a is (0,
  // 1, 0); for u = (1, 0, 0) it is (0, 0, 1), from the y axis.
  const OXM::Math::Vector3d a = 1.0 - std::abs(u[0]) > kAxisTolerance ? u.cross(OXM::Math::Vector3d(1.0, 0.0, 0.0))
                                                                      : u.cross(OXM::Math::Vector3d(0.0, 1.0, 0.0));
  // This order makes a, b, u right-handed; a x u would mirror the frame. For u = (0, 0, 1) b is
  // (-1, 0, 0).
  const OXM::Math::Vector3d b = u.cross(a);
  OXM::Math::MatrixF<double, 3, 3> rotation;
  // The vectors are columns, so the matrix takes (0, 0, 1) to u; as rows they would form the
  // transpose.
  for (std::size_t row = 0; row < 3; ++row) {
    rotation(row, 0) = a[row];
    rotation(row, 1) = b[row];
    rotation(row, 2) = u[row];
  }
  return EuclideanTransform(OXM::Math::Vector3d(0.0, 0.0, 0.0), rotationMatrixToQuaternion(rotation), true);
}

}  // namespace KRV
