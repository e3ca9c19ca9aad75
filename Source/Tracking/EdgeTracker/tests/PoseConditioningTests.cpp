// Pose conditioning: singular values of the distance-scaled information
// matrix and their two ratios.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "EdgeTestScene.h"
#include "EdgeTracker/KRVPoseConditioning.h"

using namespace KRV;

TEST(PoseConditioning, ScalesTranslationByTheCentroidDistance) {
  std::deque<LineControlPointCorrespondency> points(2);
  points[0].setControlPoint(-0.1, 0.0, 0.0);
  points[1].setControlPoint(0.1, 0.0, 0.0);
  EuclideanTransform invalid = EuclideanTransform::identity();
  invalid.setValid(false);
  struct Case {
    double z;
    std::array<double, 6> values;
    std::array<double, 2> ratios;
  };
  for (const Case& c : {Case{1.0, {1, 1, 1, 1, 1, 1}, {1.0, 1.0}}, Case{2.0, {4, 4, 4, 1, 1, 1}, {1.0, 0.5}}}) {
    // Both cameras see the points at depth z; the second transform is invalid and still counts.
    const SimilarityTransform pose(EdgeTest::pose(0, 0, 0, 0, 0, c.z), 1.0);
    const PoseConditioning p = computePoseConditioning({EdgeTest::pointersTo(points), EdgeTest::pointersTo(points)},
                                                       {EuclideanTransform::identity(), invalid}, pose,
                                                       Eigen::Matrix<double, 6, 6>::Identity());
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.values[std::size_t(k)], c.values[std::size_t(k)], 1e-12) << k;
    EXPECT_NEAR(p.ratios()[0], c.ratios[0], 1e-12);
    EXPECT_NEAR(p.ratios()[1], c.ratios[1], 1e-12);
  }
}

TEST(PoseConditioning, ResetStateAndNoControlPoints) {
  PoseConditioning p;
  EXPECT_TRUE(std::isnan(p.ratios()[0]));
  EXPECT_EQ(p.ratios()[1], 0.0);
  const PoseConditioning none = computePoseConditioning({{}}, {EuclideanTransform::identity()},
                                                        SimilarityTransform::identity(),
                                                        Eigen::Matrix<double, 6, 6>::Identity());
  EXPECT_EQ(none.values, (std::array<double, 6>{1, 1, 1, 0, 0, 0}));
}
