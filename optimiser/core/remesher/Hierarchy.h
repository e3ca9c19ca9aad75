#pragma once
// The multi-resolution hierarchy the remesher solves on: level 0 is the input
// (positions, normals, dual areas, adjacency), every further level a
// coarsening of the one below, each with its colour classes, the maps
// between neighbouring levels, and per level the orientation field Q, the
// position field O and their constraints.

#include "remesher/Coloring.h"
#include "remesher/Common.h"
#include "remesher/SweepLayout.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace instantMeshes {

class Serializer;

// A lock that admits its users strictly in arrival order.
class TicketLock {
public:
  void lock() {
    std::unique_lock<std::mutex> guard(guard_);
    const uint32_t ticket = nextTicket_++;
    condition_.wait(guard, [&] { return nowServing_ == ticket; });
  }
  void unlock() {
    std::lock_guard<std::mutex> guard(guard_);
    ++nowServing_;
    condition_.notify_all();
  }

private:
  std::condition_variable condition_;
  std::mutex guard_;
  uint32_t nextTicket_ = 0;
  uint32_t nowServing_ = 0;
};

// Draws a random unit tangent of every normal (Q gets N's shape); vertex i
// always receives draw i of the generator's stream.
void init_random_tangent(const MatrixXf& N, MatrixXf& Q);
// A random point of the tangent plane within `scale` per axis of every vertex.
void init_random_position(const MatrixXf& V, const MatrixXf& N, MatrixXf& O, float scale);

class MultiResolutionHierarchy {
public:
  static constexpr int kMaxLevels = 26;

  MultiResolutionHierarchy();

  int levels() const { return int(V.size()); }

  // Builds levels 1 .. L - 1 from level 0 (V, N, A, adj hold exactly level 0).
  void build(bool deterministic = false, const ProgressCallback& progress = {});
  void resetSolution();
  void free();
  void printStatistics() const {}

  // Constraints and upward transfer.
  void clearConstraints();
  void propagateConstraints(int rosy, int posy);
  void propagateSolution(int rosy);

  void save(Serializer& state) const;
  void load(const Serializer& state);

  MatrixXu F;
  VectorXu E2E;
  std::vector<Phases> phases;
  std::vector<AdjacencyMatrix> adj;
  std::vector<MatrixXf> V, N;
  std::vector<VectorXf> A;
  std::vector<VectorXu> toLower;
  std::vector<MatrixXu> toUpper;
  std::vector<MatrixXf> O, Q, CQ, CO;
  std::vector<VectorXf> CQw, COw;
  bool frozenQ = false, frozenO = false;
  TicketLock accessLock;
  float scale = 0.0f;
  int32_t iterations_Q = -1, iterations_O = -1;
  uint32_t totalSize = 0;
  // The smoothing sweeps' layout of each level, made by the first sweep of
  // the level and dropped whenever the levels are rebuilt or freed. It is
  // made again when a level's adjacency or classes are replaced; the ids and
  // weights of links are read only then, so they are not changed in place
  // (the ivars are: frozen sweeps read them from the level itself).
  std::vector<SweepLayout> sweepLayouts;
};

} // namespace instantMeshes
