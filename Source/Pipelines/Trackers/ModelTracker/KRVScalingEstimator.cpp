/*
 * Collects pairs of camera poses from distinct views and fits one similarity transform to all of
 * them. addFrame first searches the stored views for one close to the new frame; a match is only
 * moved to the front, while a new view is stored there and triggers a fresh estimate. The list
 * order therefore doubles as the record of use that decides which view is dropped.
 */
#include "ModelTracker/KRVScalingEstimator.h"

#include <algorithm>

#include "DataBases/Camera/KRVPoseHelpers.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {
namespace {

// Position tolerance in millimetres and the angle whose sine scales the
// direction term (sin 200° = sin 20° up to the sign).
constexpr double kPositionToleranceMillimetres = 30.0;
constexpr double kAngleToleranceDegrees = 200.0;
constexpr double kSameViewLimit = 1.0;

}  // namespace

ScalingEstimator::ScalingEstimator(uint64_t maxFrames) : maxFrames(maxFrames) {}

ScalingEstimator::DistanceFunction ScalingEstimator::getDistanceFunction(const ScalingFrame& frame,
                                                                         ScaleFactor scaleFactor) {
  // Converts the millimetre tolerance to model units: for a model in metres the factor is 1000,
  // giving 30 / 1000 = 0.03 units.
  const double tolerance = kPositionToleranceMillimetres / static_cast<double>(scaleFactor);
  const ViewMetric metric = makePoseDistanceMetric(frame.cameraFromModel, kAngleToleranceDegrees, tolerance, 0.0, 0.0);
  // The translation of the inverse pose is the camera's position in model coordinates.
  const OXM::Math::VectorF<double, 3> position = frame.cameraFromModel.getInverseTranslation();
  // Captured by value, so the returned function stays usable after the frame it was built from is
  // gone.
  return [metric, position](const ScalingFrame& stored) {
    return poseDistance(stored.cameraFromModel, position, metric, 0.0, 0.0);
  };
}

std::optional<SimilarityTransform> ScalingEstimator::addFrame(ScaleFactor scaleFactor, const ScalingFrame& frame) {
  // The search also reorders the list, so a repeated view refreshes its stored match even though
  // the new frame itself is discarded.
  if (findClosestFrame(kSameViewLimit, getDistanceFunction(frame, scaleFactor))) return std::nullopt;
  // Inserting at the front keeps the least recently used view at the back, where the trimming
  // removes it. With a maximum of 0 the new frame is dropped as well and the estimate is empty.
  frames.insert(frames.begin(), frame);
  while (frames.size() > maxFrames) frames.pop_back();
  return estimate();
}

std::optional<ScalingEstimator::ScalingFrame> ScalingEstimator::findClosestFrame(double limit,
                                                                                 const DistanceFunction& distance) {
  if (frames.empty()) return std::nullopt;
  std::size_t best = 0;
  double bestDistance = distance(frames[0]);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double d = distance(frames[i]);
    // Strictly smaller, so among equal distances the frame nearer the front wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // Written as a negation so that a NaN distance is rejected too.
  if (!(bestDistance <= limit)) return std::nullopt;
  // Move to the front; the frames before it keep their order behind it.
  std::rotate(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(best),
              frames.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  return frames.front();
}

std::optional<SimilarityTransform> ScalingEstimator::estimate() const {
  if (frames.empty()) return std::nullopt;
  using Matrix3 = TransformationOfPointCorrespondences::Matrix3;
  using Vector3 = TransformationOfPointCorrespondences::Vector3;
  std::vector<Matrix3> modelRotations, worldRotations;
  std::vector<Vector3> modelTranslations, worldTranslations;
  // The four lists run in parallel: entry i of each must come from the same frame.
  for (const ScalingFrame& frame : frames) {
    modelRotations.push_back(frame.cameraFromModel.getRotationMatrix());
    worldRotations.push_back(frame.cameraFromWorld.getRotationMatrix());
    modelTranslations.push_back(frame.cameraFromModel.getTranslation());
    worldTranslations.push_back(frame.cameraFromWorld.getTranslation());
  }
  Matrix3 rotation = Matrix3::identity();
  Vector3 translation(0.0, 0.0, 0.0);
  double scale = 1.0;
  TransformationOfPointCorrespondences::calculateTransformation_Iterative(
      modelRotations, worldRotations, modelTranslations, worldTranslations, rotation, translation, scale, false, false);
  return SimilarityTransform(rotation, translation, scale, true);
}

}  // namespace KRV
