/*
 * Transfers the markers detected in a world's tracked objects into the current frame of a frame
 * history. Each usable marker gets one entity feature, filed under its marker id and reused on
 * later runs, and a relation feature that ties it to the frame. The relation receives the measured
 * corners, a state number and up to two pose solutions, which are combined with the marker's own
 * placement when that is valid.
 */
#include "Actions/KRVMarkerWorldToSFHAction.h"

#include <iostream>

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVSimilarityTransform.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace KRV {

namespace {
const char* const kSource = "Source/SparseFrameHistory/Actions/KRVMarkerWorldToSFHAction";
}

MarkerWorldToSFHAction::MarkerWorldToSFHAction() {
  getAttributes().addPointerAttribute<bool>("Verbose", &verbose_, "Display couts in console");
  initKey(0, "FrameHistory", "SparseFrameHistory, out", KeyOut, "");
  initKey(1, "World", "World, in", KeyIn, "");
}

MarkerWorldToSFHAction::~MarkerWorldToSFHAction() = default;

bool MarkerWorldToSFHAction::init(const ActionScope&) { return true; }

bool MarkerWorldToSFHAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  auto world = data.get<World>(getKey(1));
  // A missing world is reported but does not count as failure. The return comes before the history
  // is fetched, so none is created in that case.
  if (!world) {
    KRV_LOG(LOG_WARNING, kSource, "MarkerWorldToSFHAction::apply(): no input World with key: %s.\n",
            getKey(1).c_str());
    std::cout << "MarkerWorldToSFHAction::apply(): no input World with key: " << getKey(1) << std::endl;
    return true;
  }
  auto history = data.getOrCreate<SparseFrameHistory>(getKey(0));
  SparseFrameHistory::FramePosition frame;
  // If camera 0 has no current frame, one is made under its current frame id, so the relations
  // below have a frame to link to.
  if (!history->getCurrentFrame(frame, 0)) frame = history->createFrame<SFHFrame>(history->getCurrentFrameID(0));
  if (verbose_) std::cout << std::endl << "      ***" << std::endl;

  const int32_t markerClass = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
  for (const auto& [objectKey, object] : entriesOfType<TrackedObject>(*world)) {
    (void)objectKey;
    for (const auto& [markerKey, marker] : entriesOfType<Marker>(*object)) {
      (void)markerKey;
      auto solutions = marker->getSolutions();
      // Needs a detected marker with a valid first solution; the second solution stays optional.
      if (!marker->isDetected() || !solutions.first.isValid()) continue;
      if (verbose_) std::cout << "valid Marker found: ID=" << marker->getId() << std::endl;
      SparseFrameHistory::EntityPosition entity = history->findEntityFeature(markerClass, marker->getId());
      const bool created = entity == history->entityFeaturesEnd(markerClass);
      // The key-feature flag and the link to the marker are set only on creation, so a feature
      // found by id keeps what it had.
      if (created) {
        if (verbose_) std::cout << "creating new marker-EF in SFH" << std::endl;
        entity = history->createEntityFeature<SFHMarkerEntityFeature>(marker->getId());
        entity->second.item->setKeyFeature(true);
      } else if (verbose_) {
        std::cout << "EF in SFH found with ID=" << entity->first << std::endl;
      }
      bool ok = false;
      SFHContainerItem<SFHMarkerEntityFeature> typed = typedItem<SFHMarkerEntityFeature>(entity, ok);
      // A failed cast only skips linking the marker; the relation feature is still created below.
      if (!ok) {
        if (verbose_) std::cout << "Casting failed" << std::endl;
      } else if (created) {
        typed.item->setEntity(marker);
      }
      auto links = history->createRelationFeature<SFHMarkerRelationFeature>(frame, entity);
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.second->second.relationFeature);
      if (!relation) continue;
      // Refreshes outdated correspondences before they are read, or the relation would store old
      // corners.
      if (marker->isCorrespondencesDirty()) marker->updateCorrespondencies();
      relation->setMeasurements(marker->getCorrespondences());
      if (marker->isInlier()) {
        marker->isFixed();
        // An inlier gets state 1 when its alignment state id is 0 or less, and 0 when it is
        // positive; a marker that is no inlier gets 2. So id 0 gives 1 and id 3 gives 0.
        relation->setMarkerState(marker->getAlignmentState().getId() <= 0 ? 1 : 0);
      } else {
        relation->setMarkerState(2);
      }
      // In the products below sRt acts first and the solution second, and the result is reduced to
      // a Euclidean pose. Without a valid sRt the solutions are stored as they are, so the stored
      // pose then starts from the marker's own coordinates.
      const SimilarityTransform sRt = marker->getSRt().getSimilarityTransform();
      if (sRt.isValid()) {
        if (solutions.first.isValid())
          relation->setSolution1((solutions.first.getTransform() * sRt).getEuclideanTransform());
        if (solutions.second.isValid())
          relation->setSolution2((solutions.second.getTransform() * sRt).getEuclideanTransform());
      } else {
        if (solutions.first.isValid()) relation->setSolution1(solutions.first.getTransform());
        if (solutions.second.isValid()) relation->setSolution2(solutions.second.getTransform());
      }
    }
  }
  return true;
}

}  // namespace KRV
