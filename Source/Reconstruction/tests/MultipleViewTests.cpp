/*
 * Checks two helpers with hand-computed values: the cosine of the angle between paired viewing
 * rays, and a setup helper that hands out doubles from a pool and ties parameters to a
 * measurement. The angle test reuses one output vector between calls, so results that were
 * appended instead of replaced would show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "Reconstruction/MultipleView/KRVEpipolarGeometryAlgorithms.h"
#include "Reconstruction/MultipleView/KRVOptimizationSetupHelper.h"

using namespace KRV;

TEST(MultipleViewTest, ApicalAngles) {
  const auto I = OXM::Math::MatrixF<double, 3, 3>::identity();
  std::vector<double> cosines = {9};
  // With the identity matrix the rays are (1, 0, 1) and (0, 0, 1): dot product 1, lengths sqrt(2)
  // and 1, so the cosine is 1 / sqrt(2), about 0.7071.
  const std::vector<HomgPoint2T<double>> a = {HomgPoint2T<double>(1, 0, 1)}, b = {HomgPoint2T<double>(0, 0, 1)};
  EXPECT_TRUE(EpipolarGeometryAlgorithms::computeCosApicalAngle(I, a, b, cosines));
  ASSERT_EQ(cosines.size(), 1u);
  EXPECT_NEAR(cosines[0], 1 / std::sqrt(2.0), 1e-15);
  const std::vector<HomgPoint2T<double>> same = {HomgPoint2T<double>(0.3, -0.2, 1), HomgPoint2T<double>(2, 1, 1)};
  EXPECT_TRUE(EpipolarGeometryAlgorithms::computeCosApicalAngle(I, same, same, cosines));
  for (double c : cosines) EXPECT_NEAR(c, 1, 1e-15);
  std::vector<std::string> lines;
  // The listener holds a reference to the local lines vector, so it has to be removed before the
  // test ends.
  Log::the().setListener([&lines](const char* text, int) { lines.push_back(text); });
  std::vector<double> untouched = {5};
  EXPECT_FALSE(EpipolarGeometryAlgorithms::computeCosApicalAngle(I, a, same, untouched));
  Log::the().removeListener();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "WARNING: EpipolarGeometryAlgorithms:computeCosApicalAngle(): container size mismatch!");
  EXPECT_EQ(untouched, std::vector<double>{5});
  EXPECT_TRUE(EpipolarGeometryAlgorithms::computeCosApicalAngle(I, {}, {}, cosines));
  EXPECT_TRUE(cosines.empty());
}

TEST(MultipleViewTest, SetupHelper) {
  OptimizationSetupHelper helper;
  EXPECT_EQ(helper.requestMemory(3), nullptr);
  PseudoContiguousMemoryPool pool;
  pool.reset(10);
  helper.setMemoryPool(&pool);
  double* first = helper.requestMemory(4);
  // Blocks are handed out back to back: the second starts 4 doubles after the first, and 4 + 2
  // fits the pool of 10.
  EXPECT_EQ(helper.requestMemory(2), first + 4);
  auto measurement = std::make_shared<OptimizationMeasurement>();
  auto p1 = OptimizationParameter::create(), p2 = OptimizationParameter::create();
  helper.connectParameters(measurement, p1, p2);
  EXPECT_EQ(measurement->getParameter1(), p1);
  EXPECT_EQ(measurement->getParameter2(), p2);
}
