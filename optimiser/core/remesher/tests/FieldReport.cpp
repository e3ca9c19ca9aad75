/*
 * Prepares a mesh or point cloud, solves its orientation and then its position field, and gathers
 * timings, errors, singularity counts and a digest into one FieldRun. The hierarchy is the shared
 * state: preparation fills it, the optimizer updates it, and the measures read it before and
 * after.
 */
#include "FieldReport.h"

#include "remesher/Hierarchy.h"
#include "remesher/Optimizer.h"
#include "remesher/Singularities.h"
#include "remesher/Smoothing.h"

#include <xxhash.h>

#include <chrono>
#include <map>

namespace remesher_test {

using namespace instantMeshes;

namespace {

template <typename M>
void hashInto(XXH64_state_t* state, const M& m) {
  // Raw scalar bytes are hashed, so 0.0 and -0.0 give different digests; a 3 x 10 float matrix
  // feeds 120 bytes.
  XXH64_update(state, m.data(), size_t(m.size()) * sizeof(typename M::Scalar));
}

template <typename Request>
double timedRun(Optimizer& opt, Request request) {
  const auto start = std::chrono::steady_clock::now();
  request();
  // The request must be set before notify, and wait must return before the clock is read.
  opt.notify();
  opt.wait();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

FieldRun solveField(const MatrixXu& F, const MatrixXf& V, const PrepareOptions& options) {
  FieldRun run;
  MultiResolutionHierarchy h;
  run.prepared = prepareRemesh(h, F, V, options);
  for (int l = 0; l < h.levels(); ++l) run.levelSizes.push_back(uint32_t(h.V[size_t(l)].cols()));
  const bool extrinsic = true;
  run.orientationErrorBefore = error_orientations(h, 0, extrinsic, options.rosy);
  run.positionErrorBefore = error_positions(h, 0, extrinsic, options.posy);
  {
    Optimizer opt(h, false);
    opt.rosy = options.rosy;
    opt.posy = options.posy;
    opt.extrinsic = extrinsic;
    run.orientationSeconds = timedRun(opt, [&] { opt.optimizeOrientations(-1); });
    run.positionSeconds = timedRun(opt, [&] { opt.optimizePositions(-1); });
    opt.shutdown();
  }
  run.orientationErrorAfter = error_orientations(h, 0, extrinsic, options.rosy);
  run.positionErrorAfter = error_positions(h, 0, extrinsic, options.posy);
  // A point cloud has no faces, so its singularity counts stay 0.
  if (h.F.cols() > 0) {
    std::map<uint32_t, uint32_t> orientation;
    std::map<uint32_t, Vector2i> position;
    compute_orientation_singularities(h, orientation, extrinsic, options.rosy);
    compute_position_singularities(h, orientation, position, extrinsic, options.rosy, options.posy);
    run.orientationSingularities = orientation.size();
    // With rosy 2, value 1 is also rosy - 1, so such entries count +1 and cannot cancel.
    for (const auto& [face, value] : orientation) run.signedOrientationSingularities += value == 1 ? 1 : -1;
    run.positionSingularities = position.size();
  }
  XXH64_state_t* state = XXH64_createState();
  // The fixed seed keeps digests comparable between runs.
  XXH64_reset(state, 0);
  for (int l = 0; l < h.levels(); ++l) {
    hashInto(state, h.Q[size_t(l)]);
    hashInto(state, h.O[size_t(l)]);
  }
  run.digest = XXH64_digest(state);
  XXH64_freeState(state);
  return run;
}

} // namespace remesher_test
