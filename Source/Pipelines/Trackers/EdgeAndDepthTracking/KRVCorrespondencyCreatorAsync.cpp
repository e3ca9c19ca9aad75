/*
 * Answers requests for line models from the cheapest source first: the pose-keyed cache, then
 * models held in standby, then a run of the creator on the calling thread or on a background task.
 * Results of a background run come back only through harvest, which puts them in the cache or in
 * standby according to a flag kept beside the task. The single task slot is shared by most
 * methods: it stays occupied until harvest or reset empties it, and no second task starts
 * meanwhile. A creator must be set before the first request.
 */
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Base/KRVException.h"

namespace KRV::EdgeAndDepthTracking {

std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies> CorrespondencyCreatorAsync::createCorrespondencies(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration) {
  if (!creator) throw InternalError("Creator is not defined.");
  // Trimming only here, before this request's own insertions: the cache may
  // hold more entries until the next request.
  cache.trim(configuration.cache.maxEntries);
  return configuration.synchronous ? createSynchronously(scene, configuration)
                                   : createAsynchronously(scene, configuration);
}

// Tries the sources per camera in a fixed order: cache, results of a running task, standby,
// creator. The result keeps one entry per camera even where nothing could be made.
std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies> CorrespondencyCreatorAsync::createSynchronously(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration) {
  // The creator serves one call at a time: a background creation still
  // running is waited for (and its line models are kept) before anything is
  // made here. A request the cache answers does not wait, so that a frame
  // whose line models are made pays nothing for a creation started for
  // later frames.
  if (pendingTask && pendingTask->isValid()) harvest(false);
  // The wait matters here although the harvested models are not used for the answer: the creator
  // is about to run on this thread and must not still be running on the task.
  if (configuration.disableCorrespondencyCaching) {
    if (pendingTask && pendingTask->isValid()) harvest(true);
    return createUncached(scene, configuration);
  }

  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  for (const Camera& camera : scene.cameras) {
    CorrespondencyCache::LookupResult found = cache.lookup(camera, configuration.cache);
    // With generation off, a miss is answered with the value the lookup returned, so that
    // positions in the result still match positions in the camera list.
    if (found.hit || !configuration.lineModelGeneration) {
      result.push_back(std::move(found.value));
      continue;
    }
    // Happens at most once per request, because harvest empties the slot or raises. The second
    // lookup serves tasks whose models go to the cache; those of a standby task are found by the
    // standby step below.
    if (pendingTask && pendingTask->isValid()) {
      harvest(true);
      found = cache.lookup(camera, configuration.cache);
      if (found.hit) {
        result.push_back(std::move(found.value));
        continue;
      }
    }
    if (std::optional<TrackingCorrespondencies> ahead = standby.takeHit(camera, configuration.cache)) {
      // Inserted before the move on the next line: in the opposite order the cache would receive a
      // moved-from line model.
      cache.insert(*ahead);
      result.push_back(std::move(*ahead));
      continue;
    }
    std::optional<TrackingCorrespondencies> made =
        creator->createCorrespondencies(scene, camera, configuration.creator);
    // A creator that answers nothing does not fail the request here, unlike the uncached path,
    // which throws, and recreateCorrespondencies, which returns an empty vector.
    if (!made) {
      result.push_back(std::move(found.value));
      continue;
    }
    // Cached at once rather than after the loop, so a later camera of the same request with a
    // nearby pose can be answered by this line model.
    cache.insert(*made);
    result.push_back(std::move(*made));
  }
  return result;
}

std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies> CorrespondencyCreatorAsync::recreateCorrespondencies(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration) {
  if (!creator) throw InternalError("Creator is not defined.");
  if (!configuration.lineModelGeneration) return {};
  if (pendingTask && pendingTask->isValid()) harvest(true);
  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  for (const Camera& camera : scene.cameras) {
    std::optional<TrackingCorrespondencies> made =
        creator->createCorrespondencies(scene, camera, configuration.creator);
    // All or nothing: if the second of three cameras fails, the model already made for the first
    // is dropped and none of this call's models reaches the cache.
    if (!made) return {};
    result.push_back(std::move(*made));
  }
  if (!configuration.disableCorrespondencyCaching) {
    // Trimmed before the insertions so that the new models are not the ones removed. With
    // maxEntries 10 and three cameras, the cache can hold up to 13 entries until the next trim.
    cache.trim(configuration.cache.maxEntries);
    for (const TrackingCorrespondencies& made : result) cache.insert(made);
  }
  return result;
}

// Expects the caller to have waited for a running task, since it calls the creator without looking
// at the slot.
std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies> CorrespondencyCreatorAsync::createUncached(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration) {
  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  for (const Camera& camera : scene.cameras) {
    std::optional<TrackingCorrespondencies> made =
        creator->createCorrespondencies(scene, camera, configuration.creator);
    if (!made)
      throw std::runtime_error("Correspondency cache is disabled and no correspondencies have been created.");
    result.push_back(std::move(*made));
  }
  return result;
}

std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies> CorrespondencyCreatorAsync::createAsynchronously(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration) {
  // Asynchronous requests (after a change of configuration) take whatever
  // has finished: a standby task's line models go to the cache.
  pendingIsStandby = false;
  // Called without the isValid check of the synchronous path, which is why a failed run keeps
  // raising here while synchronous requests pass over it and make their models themselves.
  harvest(false);
  // The answer always comes from the cache; what it lacks is made in the
  // background for later requests.
  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  std::vector<Camera> missing;
  for (const Camera& camera : scene.cameras) {
    CorrespondencyCache::LookupResult found = cache.lookup(camera, configuration.cache);
    if (configuration.lineModelGeneration && !found.hit) missing.push_back(camera);
    result.push_back(std::move(found.value));
  }
  // Views missed while a task runs are not remembered; later requests look
  // them up again.
  if (!pendingTask) startTask(scene, std::move(missing), configuration.creator);
  return result;
}

std::optional<std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies>>
CorrespondencyCreatorAsync::cachedCorrespondencies(const CorrespondencyCreator::SceneView& scene,
                                                   const Configuration& configuration) {
  if (!creator) throw InternalError("Creator is not defined.");
  cache.trim(configuration.cache.maxEntries);
  harvest(false);
  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  std::vector<Camera> missing;
  for (const Camera& camera : scene.cameras) {
    CorrespondencyCache::LookupResult found = configuration.disableCorrespondencyCaching
                                                  ? CorrespondencyCache::LookupResult{}
                                                  : cache.lookup(camera, configuration.cache);
    if (!found.hit) missing.push_back(camera);
    result.push_back(std::move(found.value));
  }
  // Also true for a scene without cameras, which yields an empty vector rather than nothing.
  if (missing.empty()) return result;
  // Only the missing views are made. If B alone is missing among A, B and C, the task makes B, and
  // a later call can answer all three once it has been harvested.
  if (configuration.lineModelGeneration && !configuration.disableCorrespondencyCaching && !pendingTask)
    startTask(scene, std::move(missing), configuration.creator);
  return std::nullopt;
}

std::optional<std::vector<CorrespondencyCreatorAsync::TrackingCorrespondencies>>
CorrespondencyCreatorAsync::cachedAccepted(
    const CorrespondencyCreator::SceneView& scene, const Configuration& configuration, double maxDistance,
    const std::function<bool(std::size_t, const TrackingCorrespondencies&)>& accept) {
  if (!creator) throw InternalError("Creator is not defined.");
  if (configuration.disableCorrespondencyCaching) return std::nullopt;
  // The isValid check lets a task whose run failed be passed over instead of raising here.
  if (pendingTask && pendingTask->isValid()) harvest(false);
  std::vector<TrackingCorrespondencies> result;
  result.reserve(scene.cameras.size());
  for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
    const auto accepted = [&](const TrackingCorrespondencies& candidate) { return accept(i, candidate); };
    std::optional<TrackingCorrespondencies> found =
        cache.lookupAccepted(scene.cameras[i], configuration.cache, maxDistance, accepted);
    // What a running creation makes (for standby or the cache) is waited
    // for, so that the answer never depends on how fast it ran.
    if (!found && pendingTask && pendingTask->isValid()) {
      // After this wait the models are in the cache or in standby, depending on the task, so both
      // are searched again. The accept function may therefore be asked twice about the same cached
      // candidate.
      harvest(true);
      found = cache.lookupAccepted(scene.cameras[i], configuration.cache, maxDistance, accepted);
    }
    if (!found) {
      found = standby.takeAccepted(scene.cameras[i], configuration.cache, maxDistance, accepted);
      if (found) cache.insert(*found);
    }
    // Models that earlier cameras moved from standby into the cache stay there, although the call
    // as a whole answers nothing.
    if (!found) return std::nullopt;
    result.push_back(std::move(*found));
  }
  return result;
}

void CorrespondencyCreatorAsync::createInBackground(const CorrespondencyCreator::SceneView& scene,
                                                    const Configuration& configuration) {
  if (!creator) throw InternalError("Creator is not defined.");
  // Frees the slot if an ordinary task has finished. A standby task is left alone even when
  // finished, so it keeps a new one from starting below.
  harvest(false);
  if (configuration.lineModelGeneration && !configuration.disableCorrespondencyCaching && !pendingTask &&
      !scene.cameras.empty())
    startTask(scene, scene.cameras, configuration.creator);
}

void CorrespondencyCreatorAsync::harvest(bool wait) {
  if (!pendingTask) return;
  // Tested before isReady, so a finished standby task stays invisible to callers that do not wait.
  // Taking it early would make the cache's content depend on the speed of the task.
  if (!wait && pendingIsStandby) return;
  // Both raise "Future is not valid." once a failed run has been taken.
  if (!wait && !pendingTask->isReady()) return;
  // Copied first because the flag is cleared before get, which may raise. With the flag cleared, a
  // failed standby task raises in later non-waiting harvests instead of being skipped as standby.
  const bool toStandby = pendingIsStandby;
  pendingIsStandby = false;
  // A failed run raises here and leaves the task pending without a future.
  std::vector<std::optional<TrackingCorrespondencies>> made = pendingTask->get();
  // Reached only when get succeeded. After a failure the slot stays occupied, which also keeps
  // createStandby and createAhead from starting anything until reset.
  pendingTask.reset();
  // Standby holds the line models of the latest task only.
  if (toStandby) standby.clear();
  // Views for which the creator answered nothing are skipped, so they simply count as missing
  // again at the next lookup.
  for (const std::optional<TrackingCorrespondencies>& correspondencies : made)
    if (correspondencies) (toStandby ? standby : cache).insert(*correspondencies);
}

void CorrespondencyCreatorAsync::createStandby(const CorrespondencyCreator::SceneView& scene,
                                               const Configuration& configuration, double distance) {
  if (!creator) throw InternalError("Creator is not defined.");
  if (!configuration.synchronous || !configuration.lineModelGeneration || configuration.disableCorrespondencyCaching ||
      pendingTask || scene.cameras.empty())
    return;
  bool far = false;
  // The nearer of the two stores decides. With distance 10, a cached model at 14 and a standby one
  // at 12 give 12, so the task starts; a standby one at 6 would prevent it. One far camera is
  // enough to have all views made.
  for (const Camera& camera : scene.cameras)
    far = far || std::min(cache.nearestDistance(camera, configuration.cache),
                          standby.nearestDistance(camera, configuration.cache)) >= distance;
  if (!far) return;
  startTask(scene, scene.cameras, configuration.creator);
  // Without the flag the next non-waiting harvest would put the models into the cache as soon as
  // they were finished. The task never reads it, so setting it after the start is no race.
  pendingIsStandby = true;
}

// Checks the poses of one view but renders those of another. The two camera lists may differ in
// length; the index given to accept refers to the first.
void CorrespondencyCreatorAsync::createAhead(
    const CorrespondencyCreator::SceneView& scene, const CorrespondencyCreator::SceneView& renderAt,
    const Configuration& configuration, double maxDistance,
    const std::function<bool(std::size_t, const TrackingCorrespondencies&)>& accept) {
  if (!creator) throw InternalError("Creator is not defined.");
  if (!configuration.synchronous || !configuration.lineModelGeneration || configuration.disableCorrespondencyCaching ||
      pendingTask || scene.cameras.empty() || renderAt.cameras.empty())
    return;
  for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
    const auto accepted = [&](const TrackingCorrespondencies& candidate) { return accept(i, candidate); };
    const TrackingCorrespondencies* hit = cache.nearestHit(scene.cameras[i], configuration.cache);
    // The cache's plain hit is tested separately because an ordinary request would answer with it
    // regardless of maxDistance. The first camera without an acceptable model starts the task and
    // ends the search.
    if (!(hit && accepted(*hit)) && !cache.holdsAccepted(scene.cameras[i], configuration.cache, maxDistance, accepted) &&
        !standby.holdsAccepted(scene.cameras[i], configuration.cache, maxDistance, accepted)) {
      startTask(renderAt, renderAt.cameras, configuration.creator);
      pendingIsStandby = true;
      return;
    }
  }
}

// Call only with an empty slot: emplace destroys a task already there, which waits for its run and
// loses its results.
void CorrespondencyCreatorAsync::startTask(const CorrespondencyCreator::SceneView& scene, std::vector<Camera> missing,
                                           const CorrespondencyCreator::Configuration& settings) {
  // The task owns copies of everything but the creator, which it shares: a
  // later setCreator does not take it away.
  pendingTask.emplace([creator = creator, view = CorrespondencyCreator::SceneView{scene.renderModels, std::move(missing)},
                       settings]() {
    // Empty answers keep their place in the list. An exception from the creator ends the run,
    // discards the models made so far and surfaces in harvest.
    std::vector<std::optional<TrackingCorrespondencies>> made;
    made.reserve(view.cameras.size());
    for (const Camera& camera : view.cameras) made.push_back(creator->createCorrespondencies(view, camera, settings));
    return made;
  });
}

void CorrespondencyCreatorAsync::prepare(const ModelMap& models, const Configuration& configuration) {
  // Unlike the requests, a missing creator is passed over silently here, so preparing before one
  // is set does no harm but also no work.
  if (!creator || !configuration.lineModelGeneration) return;
  // The creator serves one call at a time.
  if (pendingTask && pendingTask->isValid()) harvest(true);
  creator->prepare(models, configuration.creator);
}

// Cached and standby models of the previous creator are kept and still answer requests; call reset
// as well when they must not. The previous creator lives on while a task shares it.
void CorrespondencyCreatorAsync::setCreator(std::unique_ptr<CorrespondencyCreator> newCreator) {
  creator = std::move(newCreator);
}

// The results are never asked for, so the exception of a failed run is dropped too and
// asynchronous requests work again. The creator stays set.
void CorrespondencyCreatorAsync::reset() {
  // Destroying the task waits for its run.
  pendingTask.reset();
  pendingIsStandby = false;
  standby.clear();
  cache.clear();
}

void CorrespondencyCreatorAsync::writeCache(const std::string& uri) const { cache.writeFile(uri); }

// Standby is left as it is, so models made ahead before the load can still move into the loaded
// cache.
void CorrespondencyCreatorAsync::readCache(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs) {
  cache.readFile(uri, loadedModelIDs);
}

}  // namespace KRV::EdgeAndDepthTracking
