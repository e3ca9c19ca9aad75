#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "DataBases/Camera/KRVPoseHelpers.h"

namespace KRV::EdgeAndDepthTracking {

CorrespondencyCache::CorrespondencyKey CorrespondencyCache::CorrespondencyKey::of(const Camera& camera) {
  return {camera.getExtrinsicData(), camera.getIntrinsicData().getK()(0, 0)};
}

bool CorrespondencyCache::CorrespondencyKey::operator==(const CorrespondencyKey& other) const {
  const auto& q = pose.getRotation();
  const auto& r = other.pose.getRotation();
  return pose.getTranslation() == other.pose.getTranslation() && q.w == r.w && q.x == r.x && q.y == r.y &&
         q.z == r.z && pose.isValid() == other.pose.isValid() && fx == other.fx;
}

CorrespondencyCache::CorrespondencyCache() : lastDistance(std::sqrt(std::numeric_limits<double>::max())) {}

CorrespondencyCache::LookupResult CorrespondencyCache::lookup(const Camera& camera,
                                                              const Configuration& configuration) {
  const CorrespondencyKey query = CorrespondencyKey::of(camera);
  const ViewMetric metric = makePoseDistanceMetric(query.pose, configuration.rotationTolerance,
                                                   configuration.positionTolerance, query.fx,
                                                   configuration.focalLengthTolerance);
  const auto centre = query.pose.getInverseTranslation();
  double minimum = std::numeric_limits<double>::max();
  auto best = entries.end();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const double d = poseDistance(it->first.pose, centre, metric, it->first.fx, query.fx);
    if (d < minimum) {
      minimum = d;
      best = it;
    }
  }
  LookupResult result;
  if (best != entries.end()) {
    // The nearest entry survives the next trimming, hit or not.
    entries.splice(entries.begin(), entries, best);
    result.value = entries.front().second;
  }
  lastDistance = std::sqrt(std::max(minimum, 0.0));
  result.hit = lastDistance < 1.0;
  return result;
}

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCache::lookupAccepted(
    const Camera& camera, const Configuration& configuration, double maxDistance,
    const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) {
  const CorrespondencyKey query = CorrespondencyKey::of(camera);
  const ViewMetric metric = makePoseDistanceMetric(query.pose, configuration.rotationTolerance,
                                                   configuration.positionTolerance, query.fx,
                                                   configuration.focalLengthTolerance);
  const auto centre = query.pose.getInverseTranslation();
  // Candidates by distance, front first among equal ones; `accept` is asked
  // nearest first, so it runs only as often as needed.
  std::vector<std::pair<double, std::list<Entry>::iterator>> hits;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const double d = poseDistance(it->first.pose, centre, metric, it->first.fx, query.fx);
    if (std::sqrt(std::max(d, 0.0)) < std::min(maxDistance, 1.0)) hits.emplace_back(d, it);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, it] : hits) {
    if (!accept(it->second)) continue;
    entries.splice(entries.begin(), entries, it);
    lastDistance = std::sqrt(std::max(d, 0.0));
    return entries.front().second;
  }
  return std::nullopt;
}

void CorrespondencyCache::insert(const CorrespondencyCreator::TrackingCorrespondencies& correspondencies) {
  entries.emplace_front(CorrespondencyKey::of(correspondencies.camera), correspondencies);
}

void CorrespondencyCache::trim(int32_t maxEntries) {
  // A negative count compares as a huge unsigned one: no limit.
  const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(maxEntries));
  while (entries.size() > limit) entries.pop_back();
}

std::set<uint32_t> CorrespondencyCache::getModelIDs() const { return collectModelIDs(entries); }

std::set<uint32_t> collectModelIDs(const std::list<CorrespondencyCacheEntry>& entries) {
  std::set<uint32_t> ids;
  for (const CorrespondencyCacheEntry& entry : entries)
    for (const LineControlPointCorrespondency& c : entry.second.correspondences)
      c.modelIDs().forEach([&ids](uint32_t id) { ids.insert(id); });
  ids.erase(0);
  return ids;
}

}  // namespace KRV::EdgeAndDepthTracking
