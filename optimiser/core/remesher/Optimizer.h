#pragma once
// The background field solver: a thread of its own that, on request, smooths
// the orientation or the position field of a MultiResolutionHierarchy level
// by level from the coarsest down (six sweeps per level), carries each
// level's result to the next finer one, and at the end freezes the integer
// matches and transfers the orientation field up again. It holds the
// hierarchy's accessLock for one iteration at a time, so the owner can read
// a consistent hierarchy between iterations.

#include "remesher/Hierarchy.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>
#include <vector>

namespace instantMeshes {

struct SingularityMoveRequest {
  bool orientation = true;
  std::vector<uint32_t> faces;
};

class Optimizer {
public:
  // Starts the solver thread, which waits for a request at once. The
  // hierarchy must outlive the optimizer; call shutdown() before destroying.
  Optimizer(MultiResolutionHierarchy& mRes, bool liveUpdates = false);
  ~Optimizer();
  Optimizer(const Optimizer&) = delete;
  Optimizer& operator=(const Optimizer&) = delete;

  // level < 0: a hierarchical run from the coarsest level down that ends by
  // itself; level >= 0: repeated iterations at that level.
  void optimizeOrientations(int level);
  void optimizePositions(int level);
  void notify();
  // Blocks until no run is pending. An exception raised inside an iteration
  // (the run then ended) is rethrown here, on the owner's thread.
  void wait();
  void shutdown();

  void save(class Serializer& state) const;
  void load(const class Serializer& state);

  bool isRunning() const { return running; }
  float progressFraction() const { return progress.load(); }

  // Settings, set by the owner before the first request.
  int rosy = -1;
  int posy = -1;
  bool extrinsic = true;

  // State of the run (read between iterations).
  int32_t level = -1;
  int32_t levelIterations = 0;
  bool hierarchical = false;
  bool orientationsRequested = false;
  bool positionsRequested = false;
  std::vector<SingularityMoveRequest> moveRequests;
  double lastUpdate = 0.0;

private:
  void run();
  void iterate(uint32_t& progressCounter);

  MultiResolutionHierarchy& hierarchy;
  bool running = true;
  std::condition_variable_any wakeup;
  bool liveUpdates;
  std::atomic<float> progress{1.0f};
  std::chrono::system_clock::time_point updateTimer;
  std::exception_ptr failure;
  std::thread solverThread;
};

} // namespace instantMeshes
