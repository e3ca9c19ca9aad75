/*
 * Keeps a sliding window of recent inlier results for each correspondence id. updateStatistics
 * adds one result per element of a container, and find looks an id up without creating an entry.
 */
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"

#include "Base/KRVLog.h"

namespace KRV {

void CorrespondencyStatistics::add(bool inlier) {
  // When the window is full, start marks the oldest result. Its count is taken back before it is
  // overwritten, so inlierCount + outlierCount stays equal to count.
  if (count == kCapacity) {
    if (history[start])
      --inlierCount;
    else
      --outlierCount;
    history[start] = inlier ? 1 : 0;
    start = (start + 1) % kCapacity;
  } else {
    history[(start + count) % kCapacity] = inlier ? 1 : 0;
    ++count;
  }
  if (inlier)
    ++inlierCount;
  else
    ++outlierCount;
}

void CorrespondencyStatisticsStore::updateStatistics(const LineControlPointCorrespondencyContainer& container) {
  for (const LineControlPointCorrespondency& c : container) {
    if (c.getID() == Correspondency::kInvalidID) {
      Log::the().logMessage(
          "Correspondency::updateStatistics() the correspondency container contains an element with an invalid ID. "
          "The statistical evaluation will not be calculated!\n",
          LOG_WARNING, "Source/System/TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore", 69);
      return;
    }
    // An id seen for the first time gets its entry here.
    entries[c.getID()].add(c.isInlier());
  }
}

const CorrespondencyStatistics* CorrespondencyStatisticsStore::find(uint32_t id) const {
  const auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

}  // namespace KRV
