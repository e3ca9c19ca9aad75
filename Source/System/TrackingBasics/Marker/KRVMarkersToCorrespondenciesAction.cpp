/*
 * The constructor names the keys, init puts the container into the data set, and apply looks it up
 * again on each run and refills it, so init has to come first. Markers are visited in the order in
 * which the tracked object yields them, which fixes the order of the output.
 */
#include "Marker/KRVMarkersToCorrespondenciesAction.h"

#include "DataBases/KRVDataSet.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

namespace KRV {

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

MarkersToCorrespondenciesAction::MarkersToCorrespondenciesAction() {
  initKey(0, "TrackedObject", "tracked object, in", KeyIn, "");
  initKey(1, "MarkerSquares", "marker squares, used for dependency graph, in", KeyIn, "");
  initKey(2, "MarkerCorrespondencies", "HomgPointsCovCorrespondencyContainer, out", KeyOut, "");
  getAttributes().addPointerAttribute<bool>("InvalidatePose", &invalidatePose_,
                                            "Reset Pose in TrackedObject to invalid");
}

MarkersToCorrespondenciesAction::~MarkersToCorrespondenciesAction() = default;

bool MarkersToCorrespondenciesAction::init(const ActionScope& scope) {
  if (scope.dataSet) scope.dataSet->getOrCreate<Container>(getKey(2));
  return true;
}

// Without a data set or tracked object it returns before touching anything, so the container keeps
// its earlier content.
bool MarkersToCorrespondenciesAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return true;
  DataSet& data = *scope.dataSet;
  const auto object = data.get<TrackedObject>(getKey(0));
  if (!object) return true;
  const auto container = data.getOrThrow<Container>(getKey(2));
  if (invalidatePose_) object->getExtrinsicData()->setValid(false);
  DataBase::ScopedWriteLock lock(*container);
  container->clear();
  // With no entry under key 1 the container's earlier time stamp stays.
  if (const auto squares = data.get<DataBase>(getKey(1))) container->setTimeStamp(squares->getTimeStamp());
  for (auto& [key, marker] : entriesOfType<Marker>(*object)) {
    if (!marker->isDetected() || !marker->isInlier()) continue;
    // A marker moved since its last update would otherwise contribute outdated model points.
    if (marker->isCorrespondencesDirty()) marker->updateCorrespondencies();
    for (const HomgPointsCovCorrespondency& c : *marker->getCorrespondences()) container->push_back(c);
  }
  return true;
}

}  // namespace KRV
