#include "remesher/Optimizer.h"
#include "remesher/Singularities.h"

#include "TestMeshes.h"

#include <gtest/gtest.h>

using namespace instantMeshes;

namespace {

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
    std::map<uint32_t, uint32_t> orientation{{99999u, 1u}};
    compute_orientation_singularities(h, orientation, true, c.rosy);
    int plus = 0, minus = 0;
    for (auto [face, index] : orientation) {
      ASSERT_LT(face, uint32_t(c.mesh.F.cols()));
      ASSERT_TRUE(index == 1 || index == uint32_t(c.rosy - 1));
      (index == 1 ? plus : minus)++;
    }
    // Indices of +-1/rosy add up to the Euler characteristic.
    EXPECT_EQ(plus - minus, c.rosy * c.eulerCharacteristic) << c.name;
    std::map<uint32_t, Vector2i> position;
    compute_position_singularities(h, orientation, position, true, c.rosy, 4);
    for (const auto& [face, shift] : position) {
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
  h.F.resize(3, 0);
  compute_orientation_singularities(h, orientation, true, 4);
  EXPECT_TRUE(orientation.empty());
  compute_position_singularities(h, orientation, position, true, 4, 4);
  EXPECT_TRUE(position.empty());
}
