/*
 * Finds stored line models by how close their camera is to a query camera, and keeps the list in
 * order of use. Every search starts from squaredDistances; nearest then takes the plain minimum,
 * while findAccepted filters by distance and by a caller's predicate. The public methods on top
 * differ in what they do with the entry found: look at it, move it to the front, or remove it. New
 * entries go in at the front and trim drops them from the back, so being moved to the front is
 * what protects an entry. The last distance is written only by lookup, and so by takeHit, and by a
 * successful lookupAccepted.
 */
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

// Compares component by component without tolerance, so q and -q, which are the same rotation,
// count as different keys, and a key holding a NaN is not even equal to itself.
bool CorrespondencyCache::CorrespondencyKey::operator==(const CorrespondencyKey& other) const {
  const auto& q = pose.getRotation();
  const auto& r = other.pose.getRotation();
  return pose.getTranslation() == other.pose.getTranslation() && q.w == r.w && q.x == r.x && q.y == r.y &&
         q.z == r.z && pose.isValid() == other.pose.isValid() && fx == other.fx;
}

// The same value, about 1.34e154, that a lookup on an empty cache stores, so both states read
// alike and lie far above the hit limit.
CorrespondencyCache::CorrespondencyCache() : lastDistance(std::sqrt(std::numeric_limits<double>::max())) {}

// Element i belongs to the i-th list entry; the callers walk vector and list in step and rely on
// this. The metric and the centre depend on the query alone and are therefore built once, before
// the loop.
std::vector<double> CorrespondencyCache::squaredDistances(const Camera& camera,
                                                         const Configuration& configuration) const {
  const CorrespondencyKey query = CorrespondencyKey::of(camera);
  const ViewMetric metric = makePoseDistanceMetric(query.pose, configuration.rotationTolerance,
                                                   configuration.positionTolerance, query.fx,
                                                   configuration.focalLengthTolerance);
  const auto centre = query.pose.getInverseTranslation();
  std::vector<double> distances;
  distances.reserve(entries.size());
  for (const Entry& entry : entries)
    distances.push_back(poseDistance(entry.first.pose, centre, metric, entry.first.fx, query.fx));
  return distances;
}

std::pair<double, std::list<CorrespondencyCache::Entry>::const_iterator> CorrespondencyCache::nearest(
    const Camera& camera, const Configuration& configuration) const {
  const std::vector<double> distances = squaredDistances(camera, configuration);
  double minimum = std::numeric_limits<double>::max();
  auto best = entries.end();
  auto it = entries.begin();
  for (std::size_t i = 0; i < distances.size(); ++i, ++it) {
    // Strictly less, so the first of equal distances stays. A NaN distance is never chosen, and if
    // no entry qualifies the end iterator remains, which callers must test before dereferencing.
    if (distances[i] < minimum) {
      minimum = distances[i];
      best = it;
    }
  }
  return {minimum, best};
}

CorrespondencyCache::LookupResult CorrespondencyCache::lookup(const Camera& camera,
                                                              const Configuration& configuration) {
  const auto [minimum, best] = nearest(camera, configuration);
  LookupResult result;
  if (best != entries.end()) {
    // The nearest entry survives the next trimming, hit or not.
    entries.splice(entries.begin(), entries, best);
    // A copy, filled in even when the entry is too far away; callers have to look at hit before
    // using it.
    result.value = entries.front().second;
  }
  // Rounding can push a squared distance slightly below zero, and its root would be NaN; the clamp
  // turns that into 0. The hit limit is exclusive: a squared distance of 0.81 gives 0.9 and hits,
  // exactly 1 misses.
  lastDistance = std::sqrt(std::max(minimum, 0.0));
  result.hit = lastDistance < 1.0;
  return result;
}

std::optional<std::pair<double, std::list<CorrespondencyCache::Entry>::const_iterator>>
CorrespondencyCache::findAccepted(
    const Camera& camera, const Configuration& configuration, double maxDistance,
    const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) const {
  const std::vector<double> distances = squaredDistances(camera, configuration);
  // Candidates by distance, front first among equal ones; `accept` is asked
  // nearest first, so it runs only as often as needed.
  std::vector<std::pair<double, std::list<Entry>::const_iterator>> candidates;
  auto it = entries.begin();
  // The limit can only be narrowed: a maxDistance of 0.5 admits less than a lookup would, 3 is cut
  // to 1, and 0 or below admits nothing.
  for (std::size_t i = 0; i < distances.size(); ++i, ++it)
    if (std::sqrt(std::max(distances[i], 0.0)) < std::min(maxDistance, 1.0)) candidates.emplace_back(distances[i], it);
  // Stability keeps list order among equal distances, so the more recently used entry is offered
  // first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The candidates hold iterators into the list, so accept must not remove entries while it runs.
  for (const auto& candidate : candidates)
    if (accept(candidate.second->second)) return candidate;
  return std::nullopt;
}

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCache::lookupAccepted(
    const Camera& camera, const Configuration& configuration, double maxDistance,
    const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) {
  const auto found = findAccepted(camera, configuration, maxDistance, accept);
  if (!found) return std::nullopt;
  // Splicing relinks the node without copying the line model. It comes after the early return, so
  // a failed search leaves order and last distance alone.
  entries.splice(entries.begin(), entries, found->second);
  lastDistance = std::sqrt(std::max(found->first, 0.0));
  return entries.front().second;
}

bool CorrespondencyCache::holdsAccepted(
    const Camera& camera, const Configuration& configuration, double maxDistance,
    const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) const {
  return findAccepted(camera, configuration, maxDistance, accept).has_value();
}

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCache::takeAccepted(
    const Camera& camera, const Configuration& configuration, double maxDistance,
    const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) {
  const auto found = findAccepted(camera, configuration, maxDistance, accept);
  if (!found) return std::nullopt;
  // Copied out before the erase destroys the entry; the iterator is a const one, so the value
  // cannot be moved. The last distance is not updated even on success.
  CorrespondencyCreator::TrackingCorrespondencies taken = found->second->second;
  entries.erase(found->second);
  return taken;
}

double CorrespondencyCache::nearestDistance(const Camera& camera, const Configuration& configuration) const {
  return std::sqrt(std::max(nearest(camera, configuration).first, 0.0));
}

// The pointer refers into the list itself. It survives reordering, as list nodes do not move, but
// not the removal of that entry by a take, trim, clear or file load.
const CorrespondencyCreator::TrackingCorrespondencies* CorrespondencyCache::nearestHit(
    const Camera& camera, const Configuration& configuration) const {
  const auto [minimum, best] = nearest(camera, configuration);
  return best != entries.end() && std::sqrt(std::max(minimum, 0.0)) < 1.0 ? &best->second : nullptr;
}

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCache::takeHit(
    const Camera& camera, const Configuration& configuration) {
  // A hit leaves the matching entry at the front, which is why the next lines can move from
  // front() and pop it. The last distance changes here, hit or miss.
  if (!lookup(camera, configuration).hit) return std::nullopt;
  CorrespondencyCreator::TrackingCorrespondencies taken = std::move(entries.front().second);
  entries.pop_front();
  return taken;
}

// Neither looks for an equal key nor trims: inserting the same camera twice keeps both entries,
// and the newer one wins ties because it is nearer the front.
void CorrespondencyCache::insert(const CorrespondencyCreator::TrackingCorrespondencies& correspondencies) {
  entries.emplace_front(CorrespondencyKey::of(correspondencies.camera), correspondencies);
}

// Widening with the sign first turns -1 into 2^64 - 1, which no list reaches; 0 empties the cache.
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
  // 0 is not reported as a model: ids 0 and 3 give just 3. Erasing an absent 0 does nothing.
  ids.erase(0);
  return ids;
}

}  // namespace KRV::EdgeAndDepthTracking
