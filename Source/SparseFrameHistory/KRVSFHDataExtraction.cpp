/*
 * Looks up stored frames by camera pose and fits a transform to stored camera pairs. The pose
 * lookup scans the frames for the smallest distance, may renumber the winner to the current frame
 * id, and then collects the requested objects from that frame's additional data. Since it can
 * change frame ids, it takes the history by non-const reference, while the anchor fit only reads.
 * Both walk the frames filed under the container-item type id of SFHFrame.
 */
#include "SparseFrameHistory/KRVSFHDataExtraction.h"

#include <cmath>
#include <limits>

#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {

namespace {

// Creates an object by its factory name, or returns null when the factory throws a
// RuntimeException or the object is not a DataBase. Callers can therefore find null entries in
// their result.
std::shared_ptr<DataBase> createDataBase(const std::string& name) {
  std::unique_ptr<Base> object;
  try {
    object = TypeFactory::create("DataBase", name);
  } catch (const RuntimeException&) {
    return nullptr;
  }
  auto* typed = dynamic_cast<DataBase*>(object.get());
  if (!typed) return nullptr;
  // Ownership leaves the unique_ptr only after the cast has succeeded, so an object of another
  // type is still destroyed on the early return.
  object.release();
  return std::shared_ptr<DataBase>(typed);
}

}  // namespace

FrameDataMatch getFrameDataNearPose(SparseFrameHistory& history, const EuclideanTransform& reference,
                                    const std::vector<std::string>& sfhDataKeys,
                                    const std::vector<std::string>& sfhDataTypes, double angleToleranceDegrees,
                                    double positionTolerance, double referenceFocalLength,
                                    double relativeFocalTolerance) {
  if (sfhDataKeys.size() != sfhDataTypes.size())
    throw InternalError("Number of sfhDataKeys (" + std::to_string(sfhDataKeys.size()) + ") and sfhDataTypes (" +
                        std::to_string(sfhDataTypes.size()) + ") does not match");
  const ViewMetric metric = makePoseDistanceMetric(reference, angleToleranceDegrees, positionTolerance,
                                                   referenceFocalLength, relativeFocalTolerance);
  const OXM::Math::VectorF<double, 3> position = reference.getInverseTranslation();
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  double smallest = std::numeric_limits<double>::max();
  SparseFrameHistory::FramePosition best = history.framesEnd(frameClass);
  bool found = false;
  for (auto f = history.framesBegin(frameClass); f != history.framesEnd(frameClass); ++f) {
    const Camera& camera = f->second.item->getCamera();
    const double d = poseDistance(camera.getExtrinsicData(), position, metric, camera.getIntrinsicData().getFx(),
                                  referenceFocalLength);
    // The strict comparison keeps the first of several equally near frames.
    if (d < smallest) {
      best = f;
      found = true;
    }
    smallest = std::min(d, smallest);
  }
  FrameDataMatch result;
  // poseDistance yields a squared measure, hence the root: 0.25 becomes 0.5 and matches, 1.0 stays
  // 1.0 and does not. With no frames the value is the root of the largest double, so matched is
  // false.
  result.distance = std::sqrt(std::max(smallest, 0.0));
  result.matched = result.distance < 1.0;
  if (found && result.matched) {
    const int32_t current = history.getCurrentFrameID(0);
    auto atCurrent = history.findFrame(frameClass, current);
    const bool hasCurrent = atCurrent != history.framesEnd(frameClass);
    if (!hasCurrent || atCurrent != best) {
      // The subtraction is done unsigned because current - 1 would overflow for the smallest
      // int32_t.
      const int32_t previous = static_cast<int32_t>(static_cast<uint32_t>(current) - 1u);
      const bool hasPrevious = history.findFrame(frameClass, previous) != history.framesEnd(frameClass);
      // With current id 7 and best frame 3: if 7 is free, 3 becomes 7. If 7 is taken and 6 is
      // free, 7 first moves to 6 to make room, then 3 becomes 7. If 6 is taken too, all ids stay
      // as they are.
      if (!hasCurrent) {
        best = history.changeFrameID(best, current).first;
      } else if (!hasPrevious) {
        if (history.changeFrameID(atCurrent, previous).second) best = history.changeFrameID(best, current).first;
      }
    }
  }
  if (!found) {
    for (const std::string& type : sfhDataTypes) result.data.push_back(createDataBase(type));
    return result;
  }
  // The data comes from the nearest frame even when it lies outside the tolerances, so callers
  // must look at matched. The checks below run after the renumbering, so an exception leaves the
  // new ids in place.
  const SFHAdditionalData& data = *best->second.additionalData;
  for (std::size_t i = 0; i < sfhDataKeys.size(); ++i) {
    auto it = data.find(sfhDataKeys[i]);
    if (it == data.end()) throw InternalError("Key \"" + sfhDataKeys[i] + "\" not found in SFH");
    const std::string& type = it->second->getType().getName();
    // Type names are compared exactly; an object of a class derived from the requested type is
    // rejected.
    if (type != sfhDataTypes[i])
      throw InternalError("target type " + sfhDataTypes[i] + " inconsistent with found type " + type);
    result.data.push_back(it->second);
  }
  return result;
}

std::optional<SimilarityTransform> estimateAnchorTransform(const SparseFrameHistory& history) {
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Vector3 = OXM::Math::VectorF<double, 3>;
  std::vector<Matrix3> frameRotations, anchorRotations;
  std::vector<Vector3> frameTranslations, anchorTranslations;
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  for (auto f = history.framesBegin(frameClass); f != history.framesEnd(frameClass); ++f) {
    const SFHFrame& frame = *f->second.item;
    // Frames without an anchor are skipped in all four lists together, so equal indices keep
    // describing the same frame.
    if (!frame.hasAnchor()) continue;
    frameRotations.push_back(frame.getCamera().getExtrinsicData().getRotationMatrix());
    frameTranslations.push_back(frame.getCamera().getExtrinsicData().getTranslation());
    anchorRotations.push_back(frame.getAnchor().getExtrinsicData().getRotationMatrix());
    anchorTranslations.push_back(frame.getAnchor().getExtrinsicData().getTranslation());
  }
  if (frameRotations.empty()) return std::nullopt;
  Matrix3 rotation;
  Vector3 translation;
  double scale = 1.0;
  TransformationOfPointCorrespondences::calculateTransformation_Iterative(
      frameRotations, anchorRotations, frameTranslations, anchorTranslations, rotation, translation, scale, false,
      false);
  return SimilarityTransform(rotation, translation, scale, true);
}

}  // namespace KRV
