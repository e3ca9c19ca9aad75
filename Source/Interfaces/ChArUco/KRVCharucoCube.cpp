/*
 * Both functions walk a data set under its entry mutex and select entries by dynamic type, so
 * entries of other types are skipped rather than treated as errors.
 */
#include "ChArUco/KRVCharucoCube.h"

#include <mutex>

namespace KRV {

CharucoCube::CharucoCube() = default;

CharucoCube::~CharucoCube() = default;

// The pointers outlive the lock, so they hold only while the set keeps those entries.
std::vector<CharucoBoard*> getCharucoBoards(const DataSet& cube) {
  std::vector<CharucoBoard*> boards;
  std::lock_guard<boost::recursive_mutex> lock(cube.getEntriesMutex());
  for (const auto& [key, object] : cube)
    if (auto* board = dynamic_cast<CharucoBoard*>(object.get())) boards.push_back(board);
  return boards;
}

Marker::CorrespondenceContainer collectCorrespondencies(const DataSet& cube) {
  Marker::CorrespondenceContainer all;
  std::lock_guard<boost::recursive_mutex> lock(cube.getEntriesMutex());
  for (const auto& [key, object] : cube) {
    auto* marker = dynamic_cast<Marker*>(object.get());
    if (!marker || !marker->isDetected() || !marker->isInlier()) continue;
    // Copying before this update would hand out stale points.
    if (marker->isCorrespondencesDirty()) marker->updateCorrespondencies();
    for (const HomgPointsCovCorrespondency& c : marker->getCorrespondences()->elements()) all.elements().push_back(c);
  }
  return all;
}

}  // namespace KRV
