/*
 * Checks how singularities are found and moved, on fields solved within the tests. A mesh fills
 * level 0 of a hierarchy, solve() builds the other levels and runs the optimizer for orientations
 * and then positions, and the checks read the finished fields or the integers stored on the links.
 * The orientation search comes before the position search, which takes its result map as input.
 * The move tests compare face indices before and after a direct move, and also pass a request to
 * the solver through the queue guarded by the hierarchy's lock.
 */
#include "remesher/Optimizer.h"
#include "remesher/Singularities.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

using namespace instantMeshes;

namespace {

// The symmetries are set before the first request, and the wait() between the requests lets the
// position run start from finished orientations. Callers can read h freely afterwards because
// shutdown() has ended the solver.
void solve(MultiResolutionHierarchy& h, int rosy, int posy, bool extrinsic) {
  h.build(true);
  h.resetSolution();
  Optimizer opt(h);
  opt.rosy = rosy;
  opt.posy = posy;
  opt.extrinsic = extrinsic;
  opt.optimizeOrientations(-1);
  opt.notify();
  opt.wait();
  opt.optimizePositions(-1);
  opt.notify();
  opt.wait();
  opt.shutdown();
}

} // namespace

TEST(Singularities, IndicesOfSolvedFieldsOnSphereAndTorus) {
  struct Case {
    const char* name;
    remesher_test::Mesh mesh;
    int rosy;
    int eulerCharacteristic;
  } cases[] = {
      {"sphere 4", remesher_test::sphere(20, 28), 4, 2},
      {"sphere 6", remesher_test::sphere(20, 28), 6, 2},
      {"torus 4", remesher_test::torus(36, 18), 4, 0},
  };
  for (const Case& c : cases) {
    MultiResolutionHierarchy h;
    remesher_test::fillLevel0(h, c.mesh, 0.1f);
    solve(h, c.rosy, 4, true);
    // The made-up face 99999 must be gone after the call; if the map were not cleared, the range
    // check on the faces would fail.
    std::map<uint32_t, uint32_t> orientation{{99999u, 1u}};
    compute_orientation_singularities(h, orientation, true, c.rosy);
    int plus = 0, minus = 0;
    for (auto [face, index] : orientation) {
      ASSERT_LT(face, uint32_t(c.mesh.F.cols()));
      // Indices are stored modulo rosy, so rosy - 1 stands for -1: with rosy 4, a 3 counts as
      // minus. On the sphere plus - minus must be 4 x 2 = 8, or 6 x 2 = 12 with rosy 6, and on the
      // torus 0.
      ASSERT_TRUE(index == 1 || index == uint32_t(c.rosy - 1));
      (index == 1 ? plus : minus)++;
    }
    // Indices of +-1/rosy add up to the Euler characteristic.
    EXPECT_EQ(plus - minus, c.rosy * c.eulerCharacteristic) << c.name;
    std::map<uint32_t, Vector2i> position;
    compute_position_singularities(h, orientation, position, true, c.rosy, 4);
    for (const auto& [face, shift] : position) {
      // A face with an orientation singularity is left out of the position result, so the two maps
      // share no face.
      EXPECT_EQ(orientation.count(face), 0u);
      EXPECT_NE(shift, Vector2i::Zero());
    }
  }
}

TEST(Singularities, UnsupportedSymmetriesAndEmptyMeshes) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(5), 1.0f);
  h.build(true);
  h.resetSolution();
  // The entries placed in both maps show that an unsupported symmetry throws before the output is
  // cleared: each map still has size 1.
  std::map<uint32_t, uint32_t> orientation{{7u, 1u}};
  EXPECT_THROW(compute_orientation_singularities(h, orientation, true, 3), std::runtime_error);
  EXPECT_EQ(orientation.size(), 1u);
  std::map<uint32_t, Vector2i> position{{2u, Vector2i(1, 0)}};
  try {
    compute_position_singularities(h, orientation, position, true, 4, 6);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "compute_position_singularities: unsupported!");
  }
  EXPECT_EQ(position.size(), 1u);
  // Zero orientation columns: the rotation search keeps (0, 0, 0).
  h.Q[0].setZero();
  compute_orientation_singularities(h, orientation, false, 2);
  // Without faces both searches must still clear their maps, including the entry for face 2 kept
  // since the refused call.
  h.F.resize(3, 0);
  compute_orientation_singularities(h, orientation, true, 4);
  EXPECT_TRUE(orientation.empty());
  compute_position_singularities(h, orientation, position, true, 4, 4);
  EXPECT_TRUE(position.empty());
}

#include "remesher/SingularityMoves.h"

namespace {

// Sums the rotation differences of the three directed edges of a face, as stored on the links.
// Adding 4 before the second modulo brings negative sums into 0..3, so -1 becomes 3. The constant
// 4 ties this helper to fields with rosy 4.
int storedIndex(MultiResolutionHierarchy& h, uint32_t f) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    const Link& l = search_adjacency(h, h.F(c, f), h.F((c + 1) % 3, f));
    sum += ivar::rot(ivar::half(l.ivar, 1)) - ivar::rot(ivar::half(l.ivar, 0));
  }
  return ((sum % 4) + 4) % 4;
}

} // namespace

TEST(SingularityMoves, OrientationSingularityMovesToTheNeighbour) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::sphere(16, 24), 0.2f);
  solve(h, 4, 4, true);
  // The link integers read by storedIndex() carry the rotations only once the orientation field is
  // frozen.
  ASSERT_TRUE(h.frozenQ);
  uint32_t f = INVALID;
  for (uint32_t k = 0; k < uint32_t(h.F.cols()) && f == INVALID; ++k)
    if (storedIndex(h, k) != 0) f = k;
  ASSERT_NE(f, INVALID);
  // Directed edge e belongs to face e / 3, so the opposite of edge 3f, say 14, gives neighbour 4.
  // The sphere is closed, so that opposite exists.
  const uint32_t g = h.E2E[3 * f] / 3;
  const int before = storedIndex(h, f), neighbourBefore = storedIndex(h, g);
  ASSERT_TRUE(move_orientation_singularity(h, f, g));
  EXPECT_NE(storedIndex(h, f), before);
  // A move shifts the index between the two faces but keeps their sum modulo 4.
  EXPECT_EQ((storedIndex(h, f) + storedIndex(h, g)) % 4, (before + neighbourBefore) % 4);
  const uint32_t u = h.F(0, f), w = h.F(1, f);
  const Link& s = search_adjacency(h, u, w);
  const Link& r = search_adjacency(h, w, u);
  // Each mesh edge has one link per direction, and the halves of one are those of the other
  // swapped. A move that updated only one of them would fail here.
  EXPECT_EQ(ivar::rot(ivar::half(s.ivar, 0)), ivar::rot(ivar::half(r.ivar, 1)));
  EXPECT_EQ(ivar::rot(ivar::half(s.ivar, 1)), ivar::rot(ivar::half(r.ivar, 0)));

  // A face without a stored singularity is not moved; faces not sharing an
  // edge (or a face and itself) are refused before anything is read.
  uint32_t plain = INVALID;
  for (uint32_t k = 0; k < uint32_t(h.F.cols()) && plain == INVALID; ++k)
    if (storedIndex(h, k) == 0) plain = k;
  EXPECT_FALSE(move_orientation_singularity(h, plain, h.E2E[3 * plain] / 3));
  EXPECT_THROW(move_orientation_singularity(h, f, f), std::runtime_error);
  EXPECT_THROW(move_orientation_singularity(h, f, uint32_t(h.F.cols())), std::runtime_error);
  // No position singularity with a unit index on a smooth grid field.
  MultiResolutionHierarchy grid;
  remesher_test::fillLevel0(grid, remesher_test::grid(8), 2.0f);
  solve(grid, 4, 4, true);
  EXPECT_FALSE(move_position_singularity(grid, 0, 1));
}

TEST(SingularityMoves, SolverServesMoveRequestsAtLevelZero) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::sphere(16, 24), 0.2f);
  solve(h, 4, 4, true);
  uint32_t f = INVALID;
  for (uint32_t k = 0; k < uint32_t(h.F.cols()) && f == INVALID; ++k)
    if (storedIndex(h, k) != 0) f = k;
  ASSERT_NE(f, INVALID);
  const uint32_t g = h.E2E[3 * f] / 3;
  Optimizer opt(h);
  opt.rosy = 4;
  opt.posy = 4;
  opt.optimizeOrientations(0);
  {
    // The solver thread uses the same queue, so the request is added under the lock, and notify()
    // follows once the lock is released.
    std::lock_guard<TicketLock> guard(h.accessLock);
    opt.moveRequests.push_back({true, {g, f}});
  }
  opt.notify();
  opt.wait(); // the move, then six iterations at level 0 end the run
  EXPECT_TRUE(opt.moveRequests.empty());
  EXPECT_FALSE(opt.orientationsRequested);
  opt.shutdown();
}
