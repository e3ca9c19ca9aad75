// The decimation command on the full-size generated models, as the
// unit-test program runs it on small ones: a 1001 x 1001-vertex height field
// of 2,000,000 triangles with a UV seam and one open border to a tenth of its
// faces, and a closed sphere of 1,000,000 triangles with a UV seam and two
// materials to 5 %. The sanitizer trees skip them.
#include <gtest/gtest.h>

#include "DecimationRows.h"
#include "OptimisedBuild.h"

// Named apart: the test files of this program share translation units.
namespace decimation_full_size {
namespace {

constexpr bool kOptimised = tsnx::testing::kOptimisedBuild;

TEST(DecimationFullSize, HeightFieldOfTwoMillionTrianglesKeepsItsBorderAndSeam) {
  if (!kOptimised) GTEST_SKIP() << "optimised tree only";
  tsnx::testing::decimateSeamGrid(1000, "decimate_grid2m");
}

TEST(DecimationFullSize, SphereOfOneMillionTrianglesKeepsItsMaterialMeridiansAndSeam) {
  if (!kOptimised) GTEST_SKIP() << "optimised tree only";
  // 2 x 1000 x (501 - 1) = 1,000,000 triangles.
  tsnx::testing::decimateTwoMaterialSphere(501, 1000, "decimate_sphere1m");
}

} // namespace
} // namespace decimation_full_size
