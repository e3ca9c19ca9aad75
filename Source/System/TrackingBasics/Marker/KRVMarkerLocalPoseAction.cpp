/*
 * Turns the corner correspondences of detected markers into two candidate camera poses per marker.
 * Key 1 is resolved to a marker, a tracked object or a world, and all three cases end in one flat
 * marker list that a single loop processes. The results go into the markers themselves, where the
 * pose selection reads them later. It therefore has to run after the detection has set image
 * points and detected flags, and before that selection.
 */
#include "Marker/KRVMarkerLocalPoseAction.h"

#include <memory>
#include <vector>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/Marker/KRVMarkerLocalPoseAction";

}  // namespace

MarkerLocalPoseAction::MarkerLocalPoseAction() {
  initKey(0, "", "IntrinsicDataPerspective, in", KeyIn, "");
  initKey(1, "", "World, TrackedObject or Marker, in", KeyInOut, "");
  getAttributes().addPointerAttribute<bool>(
      "UseInliersOnly", &useInliersOnly_,
      "Only inliers are used for pose computation (applies only to markers with more than four points)");
}

MarkerLocalPoseAction::~MarkerLocalPoseAction() = default;

void MarkerLocalPoseAction::write(XMLSupport& xml) const { xml.setAttribute("val", "MarkerLocalPoseAction"); }

void MarkerLocalPoseAction::read(XMLSupport&) {}

bool MarkerLocalPoseAction::init(const ActionScope&) { return true; }

bool MarkerLocalPoseAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return true;
  DataSet& data = *scope.dataSet;
  const std::string& targetKey = getKey(1);
  std::vector<std::shared_ptr<Marker>> markers;
  std::vector<std::shared_ptr<TrackedObject>> objects;
  // The three types are tried in this order and the first match decides. Only the tracked object
  // and world cases fill the object list, so for a single marker the loop that expands objects
  // adds nothing.
  if (auto marker = data.get<Marker>(targetKey)) {
    KRV_LOG(LOG_DEBUG, kSource, "MarkerLocalPoseAction::apply(): Single Marker found, %s", targetKey.c_str());
    markers.push_back(marker);
  } else if (auto object = data.get<TrackedObject>(targetKey)) {
    KRV_LOG(LOG_DEBUG, kSource, "MarkerLocalPoseAction::apply(): Single TrackedObject found, %s", targetKey.c_str());
    objects.push_back(object);
  } else if (auto world = data.get<World>(targetKey)) {
    KRV_LOG(LOG_DEBUG, kSource, "MarkerLocalPoseAction::apply(): World found, %s", targetKey.c_str());
    for (auto& [key, tracked] : entriesOfType<TrackedObject>(*world)) objects.push_back(tracked);
  } else {
    KRV_LOG(LOG_WARNING, kSource, "MarkerLocalPoseAction::apply(): no adequate input data found for key %s",
            targetKey.c_str());
    return true;
  }
  for (const auto& object : objects)
    for (auto& [key, marker] : entriesOfType<Marker>(*object)) markers.push_back(marker);

  const auto intrinsics = data.get<IntrinsicDataPerspective>(getKey(0));
  // Checked only after the target is resolved, so a bad key 1 is reported first and a missing
  // camera leaves the markers untouched.
  if (!intrinsics) {
    KRV_LOG(LOG_WARNING, kSource, "MarkerLocalPoseAction::apply(): no Intrinsic given, %s\n", getKey(0).c_str());
    return true;
  }
  for (const auto& marker : markers) {
    // A skipped marker keeps the solutions of an earlier run, so readers have to test the detected
    // flag before using them.
    if (!marker->isDetected()) continue;
    // This must come before the correspondences are handed over: the rebuild refreshes the model
    // points and may recreate the elements.
    if (marker->isCorrespondencesDirty()) marker->updateCorrespondencies();
    const PoseSolutions solutions = computePoseFromCorrespondencies(
        correspondencePointers(*marker->getCorrespondences()), intrinsics->getIntrinsicData(), useInliersOnly_, 1000.0);
    // Going through getSolutions() respects an earlier swap: if the order is switched, the first
    // result lands in the second array slot and is still returned as first.
    auto [first, second] = marker->getSolutions();
    first.setTransform(solutions.first);
    second.setTransform(solutions.second);
    // Only the first solution decides. Both transforms have been stored by then, so the cleared
    // flag is what keeps later steps from using them.
    if (!solutions.first.isValid()) marker->setDetected(false);
  }
  return true;
}

}  // namespace KRV
