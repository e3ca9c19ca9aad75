#pragma once

// The tracking step's source of line models: a creator, the pose-keyed cache
// of line models made for earlier camera poses, and at most one background
// creation. A request answers one line model per camera of the scene view,
// either synchronously (what the cache lacks is made now, unless a line model
// made ahead in standby serves) or asynchronously (answered from the cache at
// once; the missing views are made on a background task whose results enter
// the cache at a later request).
//
// Used by the tracking thread alone: requests, reset, setCreator and the
// cache operations have no lock of their own. The background task touches
// only its own copies and the creator it was started with.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "PlatformUtils/KRVTask.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT CorrespondencyCreatorAsync {
 public:
  struct Configuration {
    CorrespondencyCreator::Configuration creator;
    CorrespondencyCache::Configuration cache;
    /// True: missing line models are made during the request; false: on a
    /// background task, answered by later requests.
    bool synchronous = false;
    /// Whether missing line models may be made at all.
    bool lineModelGeneration = true;
    /// Bypasses the cache entirely (synchronous requests only).
    bool disableCorrespondencyCaching = false;
  };

  using TrackingCorrespondencies = CorrespondencyCreator::TrackingCorrespondencies;

  CorrespondencyCreatorAsync() = default;
  CorrespondencyCreatorAsync(const CorrespondencyCreatorAsync&) = delete;
  CorrespondencyCreatorAsync& operator=(const CorrespondencyCreatorAsync&) = delete;
  /// Waits for a pending background creation.
  ~CorrespondencyCreatorAsync() = default;

  /// One line model per camera of `scene`, in the cameras' order. Trims the
  /// cache to `maxEntries` first.
  /// - InternalError "Creator is not defined." when no creator is set.
  /// - Synchronous and uncached: std::runtime_error "Correspondency cache is
  ///   disabled and no correspondencies have been created." when the creator
  ///   answers nothing for a camera.
  /// - Asynchronous: the exception of a failed background creation is raised
  ///   by the request that takes its results; every later asynchronous
  ///   request then raises InternalError "Future is not valid." until reset.
  /// A synchronous request takes the results of a finished background
  /// creation first; before it makes a line model itself it waits for a
  /// running one (and takes its results), so the creator never runs on two
  /// threads. A synchronous request the cache answers does not wait.
  std::vector<TrackingCorrespondencies> createCorrespondencies(const CorrespondencyCreator::SceneView& scene,
                                                               const Configuration& configuration);

  /// Makes the line models of every camera of `scene` now, whatever the
  /// cache holds (after waiting for a running background creation), and
  /// keeps them in the cache unless caching is disabled. Empty when
  /// generation is off or the creator answers nothing for a camera.
  /// InternalError "Creator is not defined." when no creator is set.
  std::vector<TrackingCorrespondencies> recreateCorrespondencies(const CorrespondencyCreator::SceneView& scene,
                                                                 const Configuration& configuration);

  /// The cached line models of every camera of `scene` when the cache holds
  /// one near enough for each (after taking the results of a finished
  /// background creation). Otherwise nothing, and the missing ones are made
  /// on a background task unless one is running or generation is off. Never
  /// makes a line model on the calling thread.
  /// InternalError "Creator is not defined." when no creator is set.
  std::optional<std::vector<TrackingCorrespondencies>> cachedCorrespondencies(
      const CorrespondencyCreator::SceneView& scene, const Configuration& configuration);

  /// For every camera of `scene`, the nearest cached line model closer than
  /// `maxDistance` (see CorrespondencyCache::lookupAccepted) that `accept`
  /// takes (given the camera's index and the line model); where the cache
  /// has none, after waiting for a running background creation, the nearest
  /// such one held in standby, which moves into the cache. Nothing unless
  /// every camera has one. Takes the results of a finished background
  /// creation first; never makes a line model. Nothing when caching is
  /// disabled. InternalError "Creator is not defined." when no creator is
  /// set.
  std::optional<std::vector<TrackingCorrespondencies>> cachedAccepted(
      const CorrespondencyCreator::SceneView& scene, const Configuration& configuration, double maxDistance,
      const std::function<bool(std::size_t, const TrackingCorrespondencies&)>& accept);

  /// Starts making the line models of every camera of `scene` on a
  /// background task, whatever the cache holds, unless a creation is running
  /// or generation is off; a later request takes them into the cache.
  /// InternalError "Creator is not defined." when no creator is set.
  void createInBackground(const CorrespondencyCreator::SceneView& scene, const Configuration& configuration);

  /// Synchronous requests only: when some camera of `scene` is at least
  /// `distance` from the nearest line model cached or held in standby,
  /// starts making the line models of every camera on a background task
  /// (unless one is running, generation is off or caching is disabled). They
  /// are held in standby, apart from the cache, until a request the cache
  /// cannot answer for a camera finds one near enough there: it takes that
  /// one into the cache instead of making a line model itself. Such a
  /// request waits for the task if it has not finished (as does any
  /// creation on the calling thread), so what a request answers never
  /// depends on how fast the task ran. InternalError "Creator is not
  /// defined." when no creator is set.
  void createStandby(const CorrespondencyCreator::SceneView& scene, const Configuration& configuration,
                     double distance);

  /// Synchronous requests only: unless every camera of `scene` has a line
  /// model that `accept` takes (given the camera's index and the line model)
  /// among those a request would answer (the cache's hit) or cachedAccepted
  /// would (cached or held in standby, closer than `maxDistance`), starts
  /// making the line models of every camera of `renderAt` on a background
  /// task and holds them in standby, as createStandby does (nothing while a
  /// creation is running, generation is off or caching is disabled).
  /// InternalError "Creator is not defined." when no creator is set.
  void createAhead(const CorrespondencyCreator::SceneView& scene, const CorrespondencyCreator::SceneView& renderAt,
                   const Configuration& configuration, double maxDistance,
                   const std::function<bool(std::size_t, const TrackingCorrespondencies&)>& accept);

  /// The creator's one-time work for the scene's models (see
  /// CorrespondencyCreator::prepare), on the calling thread after waiting
  /// for a running background creation; nothing enters the cache. Nothing
  /// without a creator or when generation is off.
  void prepare(const ModelMap& models, const Configuration& configuration);

  /// Replaces the creator; a running background creation keeps the one it
  /// started with.
  void setCreator(std::unique_ptr<CorrespondencyCreator> creator);

  /// Waits for a pending background creation and drops it with its results,
  /// then empties the cache and the standby line models.
  void reset();

  int32_t getCacheSize() const { return static_cast<int32_t>(cache.size()); }
  double getLastCacheDistance() const { return cache.getLastDistance(); }
  /// The model ids over all cached line models, 0 removed.
  std::set<uint32_t> getModelIDs() const { return cache.getModelIDs(); }

  /// Saves the cache; a pending background creation is not touched.
  void writeCache(const std::string& uri) const;
  /// Replaces the cache by the file's entries when their model ids are all
  /// among `loadedModelIDs`; on any failure the cache stays as it was. A
  /// pending background creation is not touched: its results enter the
  /// loaded cache when they are taken.
  void readCache(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs);

 private:
  using CreationTask = Task<std::vector<std::optional<TrackingCorrespondencies>>>;

  std::vector<TrackingCorrespondencies> createSynchronously(const CorrespondencyCreator::SceneView& scene,
                                                            const Configuration& configuration);
  std::vector<TrackingCorrespondencies> createUncached(const CorrespondencyCreator::SceneView& scene,
                                                       const Configuration& configuration);
  std::vector<TrackingCorrespondencies> createAsynchronously(const CorrespondencyCreator::SceneView& scene,
                                                             const Configuration& configuration);
  /// Takes the results of the pending task into the cache (or, for a
  /// standby task, into standby) when it has finished (never a standby
  /// task), or (`wait`) after waiting for it. A task whose run failed
  /// stays pending without a future, so later harvests raise.
  void harvest(bool wait);
  void startTask(const CorrespondencyCreator::SceneView& scene, std::vector<Camera> missing,
                 const CorrespondencyCreator::Configuration& settings);

  std::optional<CreationTask> pendingTask;
  /// Whether the pending task's line models go to standby; only waiting
  /// harvests take such a task.
  bool pendingIsStandby = false;
  /// Line models made ahead for poses the tracking may reach.
  CorrespondencyCache standby;
  CorrespondencyCache cache;
  std::shared_ptr<CorrespondencyCreator> creator;
};

}  // namespace KRV::EdgeAndDepthTracking
