#pragma once

// The recent inlier history of every line control point across tracking
// steps: per correspondence id the counts of inlier and outlier results
// among its last 10 flags.

#include <array>
#include <cstdint>
#include <map>

#include "Base/KRVExport.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

struct KW_EXPORT CorrespondencyStatistics {
  static constexpr std::size_t kCapacity = 10;

  /// Counts the flag; when 10 flags are held, the oldest leaves first.
  void add(bool inlier);
  std::size_t size() const { return count; }
  /// Flag i, oldest first.
  bool flag(std::size_t i) const { return history[(start + i) % kCapacity] != 0; }

  uint32_t outlierCount = 0;
  uint32_t inlierCount = 0;

 private:
  std::array<uint8_t, kCapacity> history{};
  std::size_t start = 0;
  std::size_t count = 0;
};

class KW_EXPORT CorrespondencyStatisticsStore {
 public:
  /// Adds one tracking step: the inlier flag of every correspondence, in
  /// order. An element with the invalid id is logged and ends the update;
  /// the elements before it stay counted.
  void updateStatistics(const LineControlPointCorrespondencyContainer& container);
  /// Null for an id that was never recorded.
  const CorrespondencyStatistics* find(uint32_t id) const;
  void clear() { entries.clear(); }
  std::size_t size() const { return entries.size(); }

 private:
  std::map<uint32_t, CorrespondencyStatistics> entries;
};

}  // namespace KRV
