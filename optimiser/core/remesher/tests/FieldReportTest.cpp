// The field report on the small inputs: hierarchy shape, error reduction,
// index sums of the orientation singularities (Poincare-Hopf) and bit-identical
// fields on 1, 2 and 4 threads.

#include "FieldReport.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <string>

using namespace remesher_test;

namespace {

// Under the sanitizers the inputs are coarser (icosphere level 4, its vertices
// as the point cloud, a 10 x 10 cube) and the determinism check covers fewer
// rows and thread counts, so that the run stays short; a release build of the
// test checks the small sizes in full.
#if defined(KW_TEST_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

Mesh testIcosphere() { return kSanitized ? icosphere(4) : icosphere(Size::Small); }
Mesh testTorus() { return kSanitized ? torus(100, 50) : torus(Size::Small); }

// A face target coarse enough that the small inputs are not subdivided, so
// that the sanitizer runs stay short.
PrepareOptions smallOptions(int rosy = 4) {
  PrepareOptions o;
  o.faceCount = 200;
  o.rosy = rosy;
  o.posy = rosy == 6 ? 3 : 4; // a 6-fold field only fits the triangle lattice
  return o;
}

FieldRun runOn(const MatrixXu& F, const MatrixXf& V, const PrepareOptions& o, int threads) {
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, size_t(threads));
  return solveField(F, V, o);
}

void expectHierarchyShape(const FieldRun& run, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_GE(run.levelSizes.size(), 2u);
  ASSERT_LE(run.levelSizes.size(), 26u);
  for (size_t l = 0; l + 1 < run.levelSizes.size(); ++l) {
    EXPECT_LE(run.levelSizes[l + 1], run.levelSizes[l]) << "level " << l + 1;
    EXPECT_GE(2 * run.levelSizes[l + 1], run.levelSizes[l]) << "level " << l + 1;
  }
}

} // namespace

TEST(RemeshFieldReport, SmoothClosedSurfaces) {
  struct Row {
    const char* name;
    Mesh mesh;
    int rosy;
    long signedCount; // -1: at least 4 (rosy 2); -2: not checked
  };
  const Mesh ico = testIcosphere();
  const Row rows[] = {
      {"icosphere rosy 4", ico, 4, 8},    {"icosphere rosy 6", ico, 6, 12},
      {"icosphere rosy 2", ico, 2, -1},   {"torus rosy 4", testTorus(), 4, 0},
      {"bumpy sphere rosy 4", bumpySphere(Size::Small), 4, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FieldRun run = runOn(row.mesh.F, row.mesh.V, smallOptions(row.rosy), 4);
    expectHierarchyShape(run, row.name);
    EXPECT_LE(run.orientationErrorAfter, run.orientationErrorBefore / 10);
    EXPECT_LE(run.positionErrorAfter, run.positionErrorBefore / 4);
    if (row.signedCount >= 0) {
      EXPECT_EQ(run.signedOrientationSingularities, row.signedCount);
    }
    if (row.signedCount == -1) {
      EXPECT_GE(run.orientationSingularities, 4u);
    }
  }
}

TEST(RemeshFieldReport, BitIdenticalOnOneTwoAndFourThreads) {
  struct Row {
    const char* name;
    Mesh mesh;
    PrepareOptions options;
  };
  PrepareOptions terrain = smallOptions(), crease = smallOptions();
  terrain.alignToBoundaries = true;
  crease.creaseAngle = 30;
  Mesh cloud;
  cloud.V = kSanitized ? testIcosphere().V : bumpySpherePoints(Size::Small);
  const Row rows[] = {
      {"icosphere", testIcosphere(), smallOptions()},
      {"torus", testTorus(), smallOptions()},
      {"bumpy sphere", bumpySphere(Size::Small), smallOptions()},
      {"noisy terrain", noisyTerrain(Size::Small), terrain},
      {"sharp cube", kSanitized ? sharpCube(10) : sharpCube(Size::Small), crease},
      {"capped cylinder", cappedCylinder(Size::Small), crease},
      {"point cloud", cloud, smallOptions()},
  };
  for (const Row& row : rows) {
    // The sanitizer run keeps the rows of different preparation routes.
    const std::string name = row.name;
    if (kSanitized && name != "icosphere" && name != "sharp cube" && name != "point cloud")
      continue;
    SCOPED_TRACE(row.name);
    const FieldRun one = runOn(row.mesh.F, row.mesh.V, row.options, 1);
    expectHierarchyShape(one, row.name);
    if (!kSanitized) EXPECT_EQ(runOn(row.mesh.F, row.mesh.V, row.options, 2).digest, one.digest);
    EXPECT_EQ(runOn(row.mesh.F, row.mesh.V, row.options, 4).digest, one.digest);
    EXPECT_EQ(runOn(row.mesh.F, row.mesh.V, row.options, 4).digest, one.digest);
  }
}
