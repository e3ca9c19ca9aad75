// Field smoothing and the background solver, including reproducibility of
// the whole pipeline on any thread count.
#include "remesher/Compat.h"
#include "remesher/Optimizer.h"
#include "remesher/Smoothing.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <xxhash.h>

#include <thread>
#include <tuple>
#include <vector>

using namespace instantMeshes;

namespace {

const SmoothingProgress kNoProgress = [](uint32_t) {};

// Hashes the raw bytes of a matrix or vector, so the digest is stricter than ==: 0.0 and -0.0 give
// different hashes.
template <typename M>
void hashInto(XXH64_state_t* state, const M& m) {
  XXH64_update(state, m.data(), size_t(m.size()) * sizeof(typename M::Scalar));
}

// XXH64 over every array of the hierarchy, level by level.
uint64_t digest(const MultiResolutionHierarchy& h) {
  XXH64_state_t* state = XXH64_createState();
  XXH64_reset(state, 0);
  for (int l = 0; l < h.levels(); ++l) {
    hashInto(state, h.V[l]);
    hashInto(state, h.N[l]);
    hashInto(state, h.A[l]);
    hashInto(state, h.Q[l]);
    hashInto(state, h.O[l]);
    // The links lie in one block, so ids, weights and integer variables of a level go into the
    // hash together.
    const uint64_t links = h.adj[l].linkCount();
    XXH64_update(state, h.adj[l].block(), links * sizeof(Link));
    // The order of the vertices inside a phase counts as well, so two runs must produce the same
    // classes in the same order, not just the same sets.
    for (const auto& phase : h.phases[l]) XXH64_update(state, phase.data(), phase.size() * sizeof(uint32_t));
    // The coarsest level has no next level, so there are no index maps to hash for it.
    if (l + 1 < h.levels()) {
      hashInto(state, h.toUpper[l]);
      hashInto(state, h.toLower[l]);
    }
  }
  const uint64_t d = XXH64_digest(state);
  XXH64_freeState(state);
  return d;
}

// Build, random fields, orientation run, position run.
void solveField(MultiResolutionHierarchy& h, int rosy, int posy, bool extrinsic = true) {
  h.build(true);
  h.resetSolution();
  Optimizer opt(h);
  opt.rosy = rosy;
  opt.posy = posy;
  opt.extrinsic = extrinsic;
  // Symmetries and mode are already set here because the solver thread reads them once it is
  // woken. Each request needs its own notify() and wait(), and positions are requested only after
  // the orientations are done.
  opt.optimizeOrientations(-1);
  opt.notify();
  opt.wait();
  opt.optimizePositions(-1);
  opt.notify();
  opt.wait();
  opt.shutdown();
}

} // namespace

TEST(Smoothing, SymmetryErrorsAndIgnoredFreezes) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(6), 1.0f);
  h.build(true);
  h.resetSolution();
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { optimize_orientations(h, 0, true, 3, kNoProgress); }, "Invalid rotation symmetry type 3!"},
      {[&] { error_orientations(h, 0, false, 5); }, "Invalid rotation symmetry type 5!"},
      {[&] { optimize_positions(h, 0, true, 6, kNoProgress); }, "Invalid position symmetry type 6!"},
      {[&] { error_positions(h, 0, true, 6); }, "Invalid position symmetry type 6!"},
  };
  // A copy rather than a reference, so the comparison after the loop shows that the refused calls
  // left the field as it was.
  const MatrixXf before = h.Q[0];
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(h.Q[0], before);
  // Freezing ignores a symmetry it does not handle instead of throwing. Six is accepted by the
  // orientation sweeps, yet freezing with it leaves the flag and the links untouched.
  freeze_ivars_orientations(h, 0, true, 6);
  freeze_ivars_positions(h, 0, true, 3);
  EXPECT_FALSE(h.frozenQ);
  EXPECT_FALSE(h.frozenO);
  // grid(6) has 36 vertices, so row 36 is the end of the last vertex's links and the loop covers
  // the whole level.
  for (const Link* l = h.adj[0][0]; l != h.adj[0][36]; ++l) EXPECT_EQ(l->ivar, 0u);
}

TEST(Smoothing, SweepsReduceErrorAndReportEveryClass) {
  remesher_test::Mesh mesh = remesher_test::sphere(16, 24);
  remesher_test::addNoise(mesh, 0.005f, 11);
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, mesh, 0.1f);
  h.build(true);
  h.resetSolution();
  for (int rosy : {2, 4, 6})
    for (bool extrinsic : {true, false}) {
      // Every combination starts again from a reset field; otherwise the error before the sweeps
      // would already be low from the previous combination and could not be halved.
      h.resetSolution();
      const float before = error_orientations(h, 0, extrinsic, rosy);
      uint64_t reported = 0, calls = 0;
      for (int i = 0; i < 6; ++i)
        optimize_orientations(h, 0, extrinsic, rosy, [&](uint32_t n) { reported += n; ++calls; });
      // One sweep reports each vertex once, and makes one call per phase: with 5 phases, six
      // sweeps make 30 calls.
      EXPECT_EQ(reported, 6u * uint64_t(mesh.V.cols()));
      EXPECT_EQ(calls, 6u * h.phases[0].size());
      EXPECT_LT(error_orientations(h, 0, extrinsic, rosy), 0.5f * before) << rosy << extrinsic;
      // The sweeps must keep every orientation in the tangent plane of its vertex, whatever the
      // symmetry.
      for (Eigen::Index i = 0; i < mesh.V.cols(); ++i) ASSERT_NEAR(h.Q[0].col(i).dot(h.N[0].col(i)), 0.0f, 1e-4f);
    }
  // The positions are not reset in between, so the runs with posy 4 start from the result of posy
  // 3. That is why the check asks only for a lower error and not for half of it.
  for (int posy : {3, 4}) {
    const float before = error_positions(h, 0, true, posy);
    for (int i = 0; i < 10; ++i) optimize_positions(h, 0, true, posy, kNoProgress);
    EXPECT_LT(error_positions(h, 0, true, posy), before) << posy;
  }
}

TEST(Smoothing, SingleNeighbourZeroWeightsAndConstraints) {
  // Vertex 0 linked to 1 (weight 1), vertex 1 linked to 0 with weight 0.
  MultiResolutionHierarchy h;
  h.V.push_back(MatrixXf::Zero(3, 2));
  h.V[0](0, 1) = 1.0f;
  MatrixXf N = MatrixXf::Zero(3, 2);
  N.row(2).setOnes();
  h.N.push_back(N);
  h.A.push_back(VectorXf::Ones(2));
  // Room for two vertices and two links. pointer(1) ends the links of vertex 0 and starts those of
  // vertex 1, and pointer(2) marks the end of the block.
  AdjacencyMatrix adj(2, 2);
  adj.block()[0] = Link(1, 1.0f);
  adj.block()[1] = Link(0, 0.0f);
  adj.pointer(1) = adj.block() + 1;
  adj.pointer(2) = adj.block() + 2;
  h.adj.push_back(std::move(adj));
  h.scale = 1.0f;
  // One vertex per phase, handled in this order, so vertex 0 is updated while vertex 1 still has
  // its initial value.
  h.phases.push_back({{0}, {1}});
  h.Q.push_back(MatrixXf(3, 2));
  h.Q[0].col(0) = Vector3f(1, 0, 0);
  h.Q[0].col(1) = Vector3f(0.6f, 0.8f, 0);
  h.O.push_back(h.V[0]);
  // Empty constraint arrays mean that there are no constraints. They still need an entry for the
  // level, which clearConstraints() gives its full size further down.
  h.CQ.emplace_back();
  h.CO.emplace_back();
  h.CQw.emplace_back();
  h.COw.emplace_back();
  // With a single neighbour the old value does not enter the result. The dot product of the two
  // directions is 0.6, so the neighbour's sign is kept and vertex 0 becomes (0.6, 0.8, 0) itself,
  // not a mean of the two.
  optimize_orientations(h, 0, false, 2, kNoProgress);
  EXPECT_NEAR((Vector3f(h.Q[0].col(0)) - Vector3f(0.6f, 0.8f, 0)).norm(), 0.0f, 1e-6f);
  EXPECT_EQ(Vector3f(h.Q[0].col(1)), Vector3f(0.6f, 0.8f, 0)); // only a zero-weight link: unchanged

  // A full-weight orientation constraint wins after the neighbours.
  h.clearConstraints();
  h.CQ[0].col(0) = Vector3f(0, 1, 0);
  h.CQw[0][0] = 1.0f;
  h.CQ[0].col(1) = Vector3f(1, 0, 0);
  h.CQw[0][1] = 1.0f;
  optimize_orientations(h, 0, false, 2, kNoProgress);
  EXPECT_NEAR((Vector3f(h.Q[0].col(0)) - Vector3f(0, 1, 0)).norm(), 0.0f, 1e-6f);
  EXPECT_EQ(Vector3f(h.Q[0].col(1)), Vector3f(0.6f, 0.8f, 0)); // constrained, but no weight: unchanged
}

// One sweep over two vertices tied by a single link of weight 1 sets vertex 0
// to its neighbour's representative as the compatibility function matches it
// (projected, then rounded for positions). Tilted normals and lattices make
// every symmetry pick a different representative, so a sweep wired to the
// wrong function or argument order shows.
TEST(Smoothing, ExtrinsicSweepsFollowTheirCompatibilityFunctions) {
  const Vector3f n0 = Vector3f(0.1f, -0.2f, 1.0f).normalized(), n1 = Vector3f(-0.3f, 0.25f, 1.0f).normalized();
  // The cross product with the normal makes each direction tangent to its own vertex, as the
  // sweeps expect.
  const Vector3f q0 = n0.cross(Vector3f(0.2f, 1.0f, 0.1f)).normalized();
  const Vector3f q1 = n1.cross(Vector3f(1.0f, 0.35f, -0.2f)).normalized();
  const Vector3f p0(0.0f, 0.0f, 0.0f), p1(0.9f, 0.4f, 0.05f);
  const Vector3f o0(0.31f, -0.12f, 0.02f), o1(0.55f, 0.77f, -0.03f);
  const float scale = 0.37f;
  // Builds the same two-vertex level for each case. A sweep changes the fields in place, so every
  // symmetry needs a new hierarchy.
  auto fillLevel = [&](MultiResolutionHierarchy& h) {
    MatrixXf V(3, 2), N(3, 2), Q(3, 2), O(3, 2);
    V << p0, p1;
    N << n0, n1;
    Q << q0, q1;
    O << o0, o1;
    h.V.push_back(V);
    h.N.push_back(N);
    h.Q.push_back(Q);
    h.O.push_back(O);
    h.A.push_back(VectorXf::Ones(2));
    AdjacencyMatrix adj(2, 2);
    adj.block()[0] = Link(1, 1.0f);
    adj.block()[1] = Link(0, 1.0f);
    adj.pointer(1) = adj.block() + 1;
    adj.pointer(2) = adj.block() + 2;
    h.adj.push_back(std::move(adj));
    h.scale = scale;
    h.phases.push_back({{0}, {1}});
    h.CQ.emplace_back();
    h.CO.emplace_back();
    h.CQw.emplace_back();
    h.COw.emplace_back();
  };
  using OrientationCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
  const std::pair<int, OrientationCompat> orientations[] = {
      {2, compat_orientation_extrinsic_2}, {4, compat_orientation_extrinsic_4}, {6, compat_orientation_extrinsic_6}};
  std::vector<Vector3f> seen;
  for (const auto& [rosy, compat] : orientations) {
    SCOPED_TRACE(rosy);
    MultiResolutionHierarchy h;
    fillLevel(h);
    optimize_orientations(h, 0, true, rosy, kNoProgress);
    // Vertex 0 is swept first, so its neighbour still holds q1 and the expected value can be
    // worked out from the inputs. The second element of the pair is the neighbour's
    // representative, the first that of vertex 0.
    Vector3f expected = compat(q0, n0, q1, n1).second;
    // Removes the part along n0, since q1 is tangent to n1 and not to n0. The length has to be
    // restored afterwards.
    expected -= n0 * n0.dot(expected);
    expected.normalize();
    EXPECT_LT((Vector3f(h.Q[0].col(0)) - expected).norm(), 1e-6f);
    // The symmetries must differ by far more than the tolerance of 1e-6 above, or a sweep using
    // the wrong function could still pass.
    for (const Vector3f& other : seen) EXPECT_GT((expected - other).norm(), 1e-3f);
    seen.push_back(expected);
  }
  using PositionCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                      const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);
  using PositionRound = Vector3f (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);
  const std::tuple<int, PositionCompat, PositionRound> positions[] = {
      {3, compat_position_extrinsic_3, position_round_3}, {4, compat_position_extrinsic_4, position_round_4}};
  // The list held directions until now; the position results are compared only with each other.
  seen.clear();
  for (const auto& [posy, compat, round] : positions) {
    SCOPED_TRACE(posy);
    MultiResolutionHierarchy h;
    fillLevel(h);
    optimize_positions(h, 0, true, posy, kNoProgress);
    Vector3f s = compat(p0, n0, q0, o0, p1, n1, q1, o1, scale, 1.0f / scale).second;
    // Projects onto the tangent plane through p0, not through the origin as for directions, hence
    // the offset s - p0. Rounding comes after this step.
    s -= n0 * n0.dot(s - p0);
    const Vector3f expected = round(s, q0, n0, p0, scale, 1.0f / scale);
    EXPECT_LT((Vector3f(h.O[0].col(0)) - expected).norm(), 1e-5f);
    for (const Vector3f& other : seen) EXPECT_GT((expected - other).norm(), 1e-3f);
    seen.push_back(expected);
  }
}

TEST(Optimizer, HierarchicalRunsCountersAndFreezing) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::torus(30, 16), 0.15f);
  h.build(true);
  h.resetSolution();
  Optimizer opt(h);
  opt.wait(); // no request: returns at once
  opt.rosy = 4;
  opt.posy = 4;
  opt.optimizeOrientations(-1);
  opt.notify();
  opt.wait();
  EXPECT_EQ(opt.level, -1);
  EXPECT_FALSE(opt.orientationsRequested);
  EXPECT_TRUE(h.frozenQ);
  EXPECT_EQ(h.iterations_Q, 0); // -1 + 1
  EXPECT_FLOAT_EQ(opt.progressFraction(), 1.0f);
  opt.optimizePositions(-1);
  opt.notify();
  opt.wait();
  EXPECT_EQ(h.iterations_O, 1); // -1 + 2
  EXPECT_TRUE(h.frozenO);
  // Counters loaded at the top of their range wrap instead of overflowing.
  h.iterations_O = std::numeric_limits<int32_t>::max();
  opt.optimizePositions(-1);
  opt.notify();
  opt.wait();
  EXPECT_EQ(h.iterations_O, std::numeric_limits<int32_t>::min() + 1);
  // Frozen field: every link's rotation pair matches the field.
  EXPECT_LT(error_orientations(h, 0, true, 4), 200.0f);
  // Ends the solver thread, after which isRunning() must report false.
  opt.shutdown();
  EXPECT_FALSE(opt.isRunning());
}

TEST(Optimizer, FailuresReachTheOwner) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(8), 1.0f);
  h.build(true);
  h.resetSolution();
  Optimizer opt(h);
  // The symmetry is not checked when the request is made. The solver thread meets the error, and
  // wait() throws it again in the thread that owns the optimizer.
  opt.rosy = 3;
  opt.posy = 4;
  opt.optimizeOrientations(-1);
  opt.notify();
  try {
    opt.wait();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid rotation symmetry type 3!");
  }
  opt.rosy = 4;
  // Levels run from 0 to levels() - 1, so this one lies past the end whatever the size of the
  // hierarchy.
  opt.optimizeOrientations(h.levels() + 3);
  opt.notify();
  try {
    opt.wait();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Optimizer: level out of range");
  }
  // The solver still serves requests afterwards.
  opt.optimizeOrientations(-1);
  opt.notify();
  EXPECT_NO_THROW(opt.wait());
  opt.shutdown();
}

TEST(Optimizer, NonHierarchicalRunStopsOnShutdown) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(10), 1.0f);
  h.build(true);
  h.resetSolution();
  Optimizer opt(h);
  opt.rosy = 4;
  opt.posy = 4;
  // A request for level 0, unlike one for -1, goes on iterating. The loop below waits for three
  // iterations to be sure that shutdown() interrupts a run in progress.
  opt.optimizeOrientations(0);
  opt.notify();
  while (h.iterations_Q < 3) std::this_thread::yield();
  opt.shutdown();
  // The run was stopped and not completed, so its request stays set, whereas a finished
  // hierarchical run clears it.
  EXPECT_TRUE(opt.orientationsRequested);
  EXPECT_FLOAT_EQ(opt.progressFraction(), 1.0f);
}

TEST(Reproducibility, SameFieldsOnOneAndManyThreads) {
  remesher_test::Mesh scan = remesher_test::torus(36, 20);
  remesher_test::addNoise(scan, 0.01f, 21);
  // Together the inputs cover rosy 2, 4 and 6, posy 3 and 4, both modes, closed and open meshes
  // and a point cloud without faces.
  struct Input {
    const char* name;
    std::function<void(MultiResolutionHierarchy&)> fill;
    int rosy, posy;
    bool extrinsic;
  } inputs[] = {
      {"sphere", [](auto& h) { remesher_test::fillLevel0(h, remesher_test::sphere(20, 30), 0.15f); }, 4, 4, true},
      {"noisy torus", [&](auto& h) { remesher_test::fillLevel0(h, scan, 0.05f); }, 6, 3, false},
      {"open grid", [](auto& h) { remesher_test::fillLevel0(h, remesher_test::grid(24), 2.0f); }, 2, 4, true},
      {"point cloud", [](auto& h) { remesher_test::fillLevel0Points(h, remesher_test::spherePoints(1500, 0.003f), 0.15f); }, 4, 4, true},
  };
  for (const Input& input : inputs) {
    uint64_t serial;
    {
      // The limit holds only while this object lives. The inner block ends it, so the second run
      // below uses the default number of threads.
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      MultiResolutionHierarchy h;
      input.fill(h);
      solveField(h, input.rosy, input.posy, input.extrinsic);
      serial = digest(h);
    }
    // Filled and solved again from the start, so building the levels, the random fields and both
    // runs all have to match the serial result to the bit.
    MultiResolutionHierarchy h;
    input.fill(h);
    solveField(h, input.rosy, input.posy, input.extrinsic);
    EXPECT_EQ(digest(h), serial) << input.name;
  }
}
