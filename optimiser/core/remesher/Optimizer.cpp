/*
 * Runs the orientation and position smoothing on a background thread, one iteration at a time,
 * from the coarsest level of the hierarchy to level 0 or on a single chosen level. A request sets
 * the level and flags under the hierarchy's accessLock, notify() wakes the solver, and wait()
 * blocks until the flags are cleared or the solver is stopped. The solver holds the same lock for
 * a whole iteration, so other holders see the hierarchy only between iterations. Singularity moves
 * are worked off between iterations on level 0.
 */
#include "remesher/Optimizer.h"

#include "remesher/SingularityMoves.h"
#include "remesher/Smoothing.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <mutex>
#include <stdexcept>

namespace instantMeshes {

namespace {

// The run counters come from saved stores too, so any value may be met:
// they wrap like the unsigned counters they are, never overflow.
void countRun(int32_t& counter) { counter = int32_t(uint32_t(counter) + 1u); }

using Range = tbb::blocked_range<uint32_t>;

// Seeds level i from level i + 1: each coarse direction goes to its one or two fine vertices, less
// its component along the fine normal, which leaves it in the tangent plane for a unit normal. The
// result is not rescaled here.
void transferOrientation(MultiResolutionHierarchy& h, int i) {
  const MatrixXu& up = h.toUpper[i];
  const MatrixXf& N = h.N[i];
  const MatrixXf& coarseQ = h.Q[i + 1];
  MatrixXf& Q = h.Q[i];
  tbb::parallel_for(Range(0u, uint32_t(coarseQ.cols()), 1u), [&](const Range& r) {
    for (uint32_t j = r.begin(); j != r.end(); ++j) {
      const Vector3f q = coarseQ.col(j);
      for (int k = 0; k < 2; ++k) {
        const uint32_t f = up(k, j);
        if (f == INVALID) continue;
        const Vector3f n = N.col(f);
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        Q.col(f) = q - n.dot(q) * n;
        #pragma GCC diagnostic pop
      }
    }
  });
}

// Like transferOrientation, but a position is projected onto the plane through the fine vertex v,
// so only the offset p - v along the normal is removed.
void transferPosition(MultiResolutionHierarchy& h, int i) {
  const MatrixXu& up = h.toUpper[i];
  const MatrixXf& N = h.N[i];
  const MatrixXf& V = h.V[i];
  const MatrixXf& coarseO = h.O[i + 1];
  MatrixXf& O = h.O[i];
  tbb::parallel_for(Range(0u, uint32_t(coarseO.cols()), 1u), [&](const Range& r) {
    for (uint32_t j = r.begin(); j != r.end(); ++j) {
      const Vector3f p = coarseO.col(j);
      for (int k = 0; k < 2; ++k) {
        const uint32_t f = up(k, j);
        if (f == INVALID) continue;
        const Vector3f n = N.col(f), v = V.col(f);
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        O.col(f) = p - n.dot(p - v) * n;
        #pragma GCC diagnostic pop
      }
    }
  });
}

} // namespace

Optimizer::Optimizer(MultiResolutionHierarchy& mRes, bool live)
    : hierarchy(mRes), liveUpdates(live), updateTimer(std::chrono::system_clock::now()) {
  // Started in the body, once all members are initialised, because run() reads them at once.
  solverThread = std::thread(&Optimizer::run, this);
}

Optimizer::~Optimizer() {
  if (solverThread.joinable()) shutdown();
}

// A negative lvl requests the full coarse-to-fine run; otherwise only that level is iterated, with
// no iteration limit. A sleeping solver is not woken here, so notify() has to follow. The lock
// makes the call wait for an iteration in progress.
void Optimizer::optimizeOrientations(int lvl) {
  std::lock_guard<TicketLock> lock(hierarchy.accessLock);
  if (lvl < 0) {
    level = hierarchy.levels() - 1;
    hierarchical = true;
    hierarchy.frozenQ = false;
  } else {
    level = lvl;
    hierarchical = false;
    if (lvl != 0) hierarchy.frozenQ = false;
  }
  levelIterations = 0;
  orientationsRequested = true;
  positionsRequested = false;
  updateTimer = std::chrono::system_clock::now();
}

void Optimizer::optimizePositions(int lvl) {
  std::lock_guard<TicketLock> lock(hierarchy.accessLock);
  if (lvl < 0) {
    level = hierarchy.levels() - 1;
    hierarchical = true;
    hierarchy.frozenO = false;
  } else {
    level = lvl;
    hierarchical = false;
    if (lvl != 0) hierarchy.frozenO = false;
  }
  levelIterations = 0;
  positionsRequested = true;
  orientationsRequested = false;
  updateTimer = std::chrono::system_clock::now();
}

void Optimizer::notify() { wakeup.notify_all(); }

void Optimizer::wait() {
  std::unique_lock<TicketLock> lock(hierarchy.accessLock);
  while (running && (orientationsRequested || positionsRequested)) wakeup.wait(lock);
  // Cleared before the rethrow, so a failure is reported once and a later run starts without it.
  if (failure) {
    std::exception_ptr error = failure;
    failure = nullptr;
    std::rethrow_exception(error);
  }
}

void Optimizer::shutdown() {
  {
    // Changing the flag under the lock keeps it from falling between the solver's test of running
    // and its sleep, where the wakeup would be lost. An iteration in progress still completes
    // before the join.
    std::lock_guard<TicketLock> lock(hierarchy.accessLock);
    running = false;
  }
  notify();
  if (solverThread.joinable()) solverThread.join();
}

void Optimizer::run() {
  tbb::task_arena arena(nprocs >= 1 ? nprocs : tbb::task_arena::automatic);
  uint32_t progressCounter = 0;
  for (;;) {
    // Taken anew for each iteration, which gives requests and waiters a chance to get in between.
    std::unique_lock<TicketLock> lock(hierarchy.accessLock);
    for (;;) {
      if (!running) return;
      // With no levels a request would have set level to -1, so the solver sleeps until there is a
      // hierarchy.
      if (hierarchy.levels() > 0 && (positionsRequested || orientationsRequested)) break;
      wakeup.wait(lock);
    }
    try {
      arena.execute([&] { iterate(progressCounter); });
    } catch (...) {
      // The run ends; the owner's wait() rethrows the failure.
      failure = std::current_exception();
      // Clearing the flags lets the loop in wait() end; the lock is released first so that the
      // woken thread can take it.
      orientationsRequested = positionsRequested = false;
      lock.unlock();
      notify();
    }
  }
}

void Optimizer::iterate(uint32_t& progressCounter) {
  MultiResolutionHierarchy& h = hierarchy;
  const int levels = h.levels();
  const int lv = level;
  if (lv < 0 || lv >= levels) throw std::runtime_error("Optimizer: level out of range");
  const int it = levelIterations;
  levelIterations = it + 1;
  if (it == 0 && hierarchical && lv == levels - 1) progressCounter = 0;
  // True from the sixth iteration (it = 5), the one after which the level is left.
  const bool last = hierarchical && it > 4;
  bool publish;
  const auto now = std::chrono::system_clock::now();
  // Live runs publish to all finer levels when more than 500 ms have passed since the last time.
  // Otherwise a single-level run publishes every iteration and a hierarchical one never does.
  if (liveUpdates)
    publish = std::chrono::duration_cast<std::chrono::milliseconds>(now - updateTimer).count() > 500;
  else
    publish = !hierarchical;

  const SmoothingProgress callback = [&](uint32_t processed) {
    progressCounter += processed;
    if (hierarchical)
      progress = float(progressCounter) / float(uint64_t(6) * h.totalSize);
    else
      progress = 1.0f;
  };

  if (orientationsRequested) {
    optimize_orientations(h, lv, extrinsic, rosy, callback);
    if (lv > 0 && (last || publish)) {
      // Runs downwards because each transfer reads the level written just before. From lv = 3,
      // publishing fills levels 2, 1 and 0, while a plain last iteration fills only 2, the next to
      // be smoothed.
      for (int i = lv - 1; i >= (publish ? 0 : lv - 1); --i) transferOrientation(h, i);
    }
    if (publish || (lv == 0 && last)) countRun(h.iterations_Q);
  }
  if (positionsRequested) {
    optimize_positions(h, lv, extrinsic, posy, callback);
    if (lv > 0 && (last || publish)) {
      const int lowest = publish ? 0 : lv - 1;
      for (int i = lv - 1; i >= lowest; --i) transferPosition(h, i);
      if (lowest == 0) countRun(h.iterations_O);
    }
    if (publish || (lv == 0 && last)) countRun(h.iterations_O);
  }

  // Six iterations per level match the 6 * totalSize in the progress. After level 0 the level
  // becomes -1, and the cleared flags keep iterate() from being entered with it.
  if (hierarchical && levelIterations >= 6) {
    const int before = level;
    level -= 1;
    if (before <= 0) {
      if (orientationsRequested && !h.frozenQ) freeze_ivars_orientations(h, 0, extrinsic, rosy);
      if (positionsRequested && !h.frozenO) freeze_ivars_positions(h, 0, extrinsic, posy);
      if (orientationsRequested) h.propagateSolution(rosy);
      orientationsRequested = positionsRequested = false;
      notify();
    }
    levelIterations = 0;
  }

  // Each iteration moves a singularity one face along its path, from the back: faces {a, b, c}
  // move c to b, then b to a, and the single face left ends the request. A move that fails drops
  // the whole request.
  if (!moveRequests.empty() && level == 0) {
    SingularityMoveRequest& request = moveRequests.back();
    bool moved = false;
    if (request.faces.size() >= 2) {
      const uint32_t from = request.faces.back(), to = request.faces[request.faces.size() - 2];
      moved = request.orientation ? move_orientation_singularity(h, from, to) : move_position_singularity(h, from, to);
    }
    if (moved) request.faces.pop_back();
    else moveRequests.pop_back();
    if (moveRequests.empty()) {
      // With the last request gone, six more iterations smooth level 0 around the moves, and then
      // the branch above ends the run.
      hierarchical = true;
      levelIterations = 0;
    }
  }
  if (publish) updateTimer = now;
}

} // namespace instantMeshes
