#include "Marker/KRVCollectAlignedMarkersAction.h"

#include <iostream>
#include <memory>

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/Marker/KRVCollectAlignedMarkersAction";

// The output tracked object under `key`, created (with a new World as its
// parent when only the parent is missing) when there is none; null, with a
// warning, when the grandparent data set is missing as well.
std::shared_ptr<TrackedObject> outputObject(DataSet& data, const std::string& key) {
  if (auto existing = data.get<TrackedObject>(key)) return existing;
  auto created = std::make_shared<TrackedObject>();
  const std::string parent = Action::getKeyPrefix(key);
  if (parent.empty() || data.get<DataSet>(parent)) {
    data.set(key, created);
    return created;
  }
  const std::string grandparent = Action::getKeyPrefix(parent);
  if (grandparent.empty() || data.get<DataSet>(grandparent)) {
    data.set(parent, std::make_shared<World>());
    data.set(key, created);
    return created;
  }
  KRV_LOG(LOG_WARNING, kSource, "CollectAlignedMarkersAction::apply(): Parent Dataset %s does not exist. Create it first!\n",
          grandparent.c_str());
  return nullptr;
}

}  // namespace

CollectAlignedMarkersAction::CollectAlignedMarkersAction() {
  initKey(0, "World", "World with Markers in distinct TrackedObjects, out", KeyIn, "");
  initKey(1, "World_Aligned.TrackedObject", "TrackedObject with all aligned Markers together, out", KeyOut, "");
  getAttributes().addPointerAttribute<bool>("Verbose", &verbose_, "Display debugging couts in console");
}

CollectAlignedMarkersAction::~CollectAlignedMarkersAction() = default;

bool CollectAlignedMarkersAction::init(const ActionScope&) { return true; }

bool CollectAlignedMarkersAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return true;
  DataSet& data = *scope.dataSet;
  const std::string& worldKey = getKey(0);
  const auto world = data.get<World>(worldKey);
  if (!world) {
    KRV_LOG(LOG_WARNING, kSource, "CollectAlignedMarkersAction::apply(): no input World with key: %s.\n",
            worldKey.c_str());
    std::cout << "CollectAlignedMarkersAction::apply(): no input World with key: " << worldKey << std::endl;
    return true;
  }
  const auto output = outputObject(data, getKey(1));
  if (!output) return true;

  // Only what earlier runs collected goes: the output's own pose and
  // correspondences stay, which the later marker actions work on.
  for (auto& [key, marker] : entriesOfType<Marker>(*output)) output->erase(key);
  if (output->hasAlternativeSolution() || output->get<DataBase>("ExtrinsicDataAlternative"))
    output->removeAlternativeSolution();

  for (auto& [objectKey, tracked] : entriesOfType<TrackedObject>(*world)) {
    if (tracked == output) continue;
    for (auto& [markerKey, marker] : entriesOfType<Marker>(*tracked)) {
      marker->isFixed();
      if (marker->getAlignmentState().getId() >= Marker::ALIGNED) output->add(markerKey, marker);
    }
  }
  return true;
}

}  // namespace KRV
