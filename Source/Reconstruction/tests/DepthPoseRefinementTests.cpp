/*
 * Checks the refinement of a pose against a depth image from the bottom up: interpolation between
 * four pixels, lookup of a model point's target in the image, the point-to-plane residual with its
 * Jacobian, and then whole refinement runs. The input is a synthetic plane at constant depth, so
 * the expected targets and poses follow by hand. Lookup and residual take their inputs through a
 * four-slot pointer array whose last slot differs: the lookup expects the pose there, the residual
 * the target point that the lookup found. The closing tests cover reuse of a caller's optimiser
 * and runs that have nothing to measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Reconstruction/KRVDepthPoseRefinement.h"
#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::VectorF;

namespace {

// With these intrinsics a pixel step is depth / 100, so 0.02 at the depth of 2 used below, and
// pixel (32, 24) looks straight along the optical axis.
constexpr double kF = 100, kCx = 32, kCy = 24;
constexpr uint64_t kWidth = 64, kHeight = 48;

IntrinsicData depthCamera() {
  return IntrinsicData(Resolution(kWidth, kHeight), MatrixF<double, 3, 3>(kF, 0, kCx, 0, kF, kCy, 0, 0, 1));
}

/// The point image of the plane z = depth seen by the depth camera.
std::vector<double> planeImage(double depth) {
  // Row by row with three doubles per pixel: pixel (u, v) starts at 3 * (v * kWidth + u), the
  // index by which the hole test clears a pixel.
  std::vector<double> pixels;
  for (uint64_t v = 0; v < kHeight; ++v)
    for (uint64_t u = 0; u < kWidth; ++u) {
      pixels.push_back((double(u) - kCx) / kF * depth);
      pixels.push_back((double(v) - kCy) / kF * depth);
      pixels.push_back(depth);
    }
  return pixels;
}

// A 7 x 7 grid from -0.15 to 0.15 in the model's z = 0 plane. The normals point to -z, which is
// toward the camera while the pose has no rotation.
std::vector<OrientedPoint3D> planePoints() {
  std::vector<OrientedPoint3D> points;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j)
      points.emplace_back(VectorF<double, 3>(0.05 * i, 0.05 * j, 0), VectorF<double, 3>(0, 0, -1));
  return points;
}

}  // namespace

TEST(DepthPoseRefinementTest, InterpolationWeightsAndValidity) {
  const double a[3] = {1, 2, 3}, b[3] = {5, 6, 7}, c[3] = {9, 10, 11}, d[3] = {13, 14, 15};
  const double* cells[4] = {a, b, c, d};
  double out[3];
  // The cells run a, b along x and then c, d in the next row. Fractions 0.25 and 0.5 give a the
  // weight 0.75 * 0.5 = 0.375 and b 0.25 * 0.5 = 0.125, and the same again for c and d, so out[0]
  // is 6.
  EXPECT_TRUE(interpolatePointImage(cells, out, 0.25, 0.5));
  EXPECT_DOUBLE_EQ(out[0], 0.375 * 1 + 0.125 * 5 + 0.375 * 9 + 0.125 * 13);
  EXPECT_DOUBLE_EQ(out[2], 0.375 * 3 + 0.125 * 7 + 0.375 * 11 + 0.125 * 15);
  // A zero z alone marks a cell as having no depth; the ones in x and y must not count.
  const double none[3] = {1, 1, 0};
  const double* onlyFirst[4] = {a, none, none, none};
  EXPECT_FALSE(interpolatePointImage(onlyFirst, out, 0.25, 0.5));  // weight 0.375 < 0.5
  EXPECT_EQ(out[2], 0.0);
  // Exactly on the first pixel its weight is 1, so the three neighbours without depth do no harm.
  EXPECT_TRUE(interpolatePointImage(onlyFirst, out, 0.0, 0.0));
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[0], 1);
  // Next to a hole x and y are averaged over the same cells as z.
  const double hole[3] = {0, 0, 0};
  const double* withHole[4] = {a, hole, c, d};
  EXPECT_TRUE(interpolatePointImage(withHole, out, 0.25, 0.5));
  // The valid weights add up to 0.875, and dividing by that sum restores a true mean: z becomes
  // 7.125 / 0.875, about 8.14, instead of being pulled toward zero.
  EXPECT_DOUBLE_EQ(out[0], (0.375 * 1 + 0.375 * 9 + 0.125 * 13) / 0.875);
  EXPECT_DOUBLE_EQ(out[1], (0.375 * 2 + 0.375 * 10 + 0.125 * 14) / 0.875);
  EXPECT_DOUBLE_EQ(out[2], (0.375 * 3 + 0.375 * 11 + 0.125 * 15) / 0.875);
  EXPECT_EQ(depthPoolSize(10), 97u);
}

TEST(DepthPoseRefinementTest, LookupBoundsAndSide) {
  const std::vector<double> image = planeImage(2.0);
  const uint64_t counts[2] = {kWidth, kHeight};
  // Extrinsic and pose are both the identity (rotation row by row, then translation), so the
  // record's point is already in the depth camera's frame.
  double extrinsic[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double K[9] = {kF, 0, kCx, 0, kF, kCy, 0, 0, 1};
  double pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const auto lookup = [&](double x, double y, double z, double* q) {
    double record[6] = {x, y, z, 0, 0, -1};
    void* data[4] = {record, extrinsic, K, pose};
    return depthPointLookup(image.data(), counts, data, q);
  };
  double q[3] = {-1, -1, -1};
  // Projects to u = 3.25, v = 7.5.
  EXPECT_TRUE(lookup((3.25 - kCx) / kF * 2, (7.5 - kCy) / kF * 2, 2, q));
  EXPECT_NEAR(q[2], 2.0, 1e-15);
  EXPECT_NEAR(q[0], (3.25 - kCx) / kF * 2, 1e-15);
  // The last column and the last row are invalid, and so is a point behind the camera.
  EXPECT_FALSE(lookup((63.2 - kCx) / kF * 2, 0, 2, q));
  EXPECT_FALSE(lookup(0, (47.5 - kCy) / kF * 2, 2, q));
  // This point would project to u = 27, v = 19, inside the image, so only the test of the depth's
  // sign can reject it.
  EXPECT_FALSE(lookup(0.1, 0.1, -2, q));
  EXPECT_FALSE(lookup(-10, 0, 2, q));
}

TEST(DepthPoseRefinementTest, LookupNextToAHoleStaysOnTheSurface) {
  std::vector<double> image = planeImage(2.0);
  // Pixel (4, 7) has no depth.
  for (int i = 0; i < 3; ++i) image[3 * (7 * kWidth + 4) + i] = 0.0;
  const uint64_t counts[2] = {kWidth, kHeight};
  double extrinsic[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double K[9] = {kF, 0, kCx, 0, kF, kCy, 0, 0, 1};
  double pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The model point projects to u = 3.25, v = 7.5 and lies on the plane, with
  // a normal tilted against the viewing ray.
  const double x = (3.25 - kCx) / kF * 2, y = (7.5 - kCy) / kF * 2;
  double record[6] = {x, y, 2, 0.6, 0, -0.8};
  void* data[4] = {record, extrinsic, K, pose};
  double q[3];
  ASSERT_TRUE(depthPointLookup(image.data(), counts, data, q));
  // The target is the weighted mean of the three pixels with depth: on the plane.
  const auto pixelX = [](double u) { return (u - kCx) / kF * 2; };
  // Column 3 keeps both its cells (2 * 0.375), column 4 only the lower one, so q[0] is -0.505 /
  // 0.875, about -0.5771, against x = -0.575.
  EXPECT_NEAR(q[0], (0.75 * pixelX(3) + 0.125 * pixelX(4)) / 0.875, 1e-15);
  EXPECT_NEAR(q[1], (0.375 * (7 - kCy) + 0.375 * (8 - kCy) + 0.125 * (8 - kCy)) / kF * 2 / 0.875, 1e-15);
  EXPECT_NEAR(q[2], 2.0, 1e-15);
  // So the point-to-plane residual measures the distance along the normal
  // between two points of the plane's neighbourhood, not toward the camera.
  void* errorData[4] = {record, extrinsic, K, q};
  double error = 1;
  pointToPlaneError(pose, nullptr, &error, errorData);
  // The z values agree and the normal has no y part, so only x remains: 0.6 * 0.00214, about
  // 0.0013. If the hole's zeros were blended in, z would drop to 1.75 and the residual would grow
  // to about 0.24 in size.
  EXPECT_NEAR(error, 0.6 * (x - q[0]), 1e-15);
  EXPECT_LT(std::fabs(error), 2e-3);
}

TEST(DepthPoseRefinementTest, ErrorAndJacobian) {
  double pose[12];
  const auto R = rotationMatrixFromRotationVector({0.1, -0.2, 0.3});
  for (int i = 0; i < 9; ++i) pose[i] = R[std::size_t(i)];
  pose[9] = 0.1, pose[10] = -0.1, pose[11] = 2;
  double extrinsic[12];
  const auto RA = rotationMatrixFromRotationVector({0.02, 0.05, -0.01});
  for (int i = 0; i < 9; ++i) extrinsic[i] = RA[std::size_t(i)];
  extrinsic[9] = 0.05, extrinsic[10] = 0, extrinsic[11] = 0.01;
  double record[6] = {0.2, -0.1, 0.05, 0.3, 0.4, -0.866};
  double q[3] = {0.3, -0.2, 2.1};
  double K[9] = {};
  void* data[4] = {record, extrinsic, K, q};
  double J[6];
  pointToPlaneJacobian(pose, nullptr, J, nullptr, data);
  for (int k = 0; k < 6; ++k) {
    // Both copies start from the untouched pose because the increment is applied in place. The
    // step goes through applyPoseIncrement, since the Jacobian has six columns for the increment
    // and not twelve for the stored pose values.
    double plus[12], minus[12], inc[6] = {};
    std::copy(pose, pose + 12, plus);
    std::copy(pose, pose + 12, minus);
    inc[k] = 1e-6;
    ProjectionModel::applyPoseIncrement(inc, plus, nullptr);
    inc[k] = -1e-6;
    ProjectionModel::applyPoseIncrement(inc, minus, nullptr);
    double ep, em;
    pointToPlaneError(plus, nullptr, &ep, data);
    pointToPlaneError(minus, nullptr, &em, data);
    EXPECT_NEAR(J[k], (ep - em) / 2e-6, 1e-7) << k;
  }
  // A translation by d along the transformed normal changes e by d (R_A = I).
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // This normal has length exactly 1 (0.36 + 0.64), which the 1e-12 check needs; the one in record
  // is only roughly normalised.
  double unit[6] = {0.2, -0.1, 0.05, 0, 0.6, 0.8};
  void* plain[4] = {unit, identity, K, q};
  double e0, e1;
  pointToPlaneError(pose, nullptr, &e0, plain);
  double moved[12];
  std::copy(pose, pose + 12, moved);
  const auto n = R * VectorF<double, 3>(0, 0.6, 0.8);
  for (int i = 0; i < 3; ++i) moved[9 + i] += 0.25 * n[std::size_t(i)];
  pointToPlaneError(moved, nullptr, &e1, plain);
  EXPECT_NEAR(e1 - e0, 0.25, 1e-12);
  // Filled with ones first, so that the zeros checked below must have been written by the call.
  double zero = 1, zj[6] = {1, 1, 1, 1, 1, 1};
  zeroErrorAndJacobian(pose, nullptr, &zero, zj);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(zj[5], 0);
}

TEST(DepthPoseRefinementTest, RecoversTheDepthOfAPlane) {
  const std::vector<double> image = planeImage(2.0);
  const DepthPointImageView view{image.data(), kWidth, kHeight};
  // Starts 0.15 too deep and slightly tilted.
  const EuclideanTransform start(VectorF<double, 3>(0.01, -0.02, 2.15), rotationVectorToQuaternion({0.03, -0.02, 0}),
                                 true);
  const DepthRefinementResult r = refinePoseWithDepth(start, planePoints(), view, depthCamera(),
                                                      EuclideanTransform::identity(), LMOptimizerSettingsT<1>(), false);
  EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
  EXPECT_TRUE(r.refinedPose.isValid());
  // Only depth and normal are compared. Sliding along the plane or turning about its normal leaves
  // a point-to-plane residual unchanged, so the data does not determine x, y or that angle.
  EXPECT_NEAR(r.refinedPose.getTranslation()[2], 2.0, 1e-6);
  // The plane's normal ends up along the optical axis.
  const auto n = r.refinedPose.getRotationMatrix() * VectorF<double, 3>(0, 0, -1);
  EXPECT_NEAR(n[2], -1.0, 1e-9);
  EXPECT_LT(r.error, 1e-12);
}

// A caller's optimiser is refilled on every run and keeps nothing that points
// into the run's memory pool: a second run and a run with the optimiser left
// over both work, and no stale pose values can be read from it.
TEST(DepthPoseRefinementTest, CallersOptimiserKeepsNoPoolReferences) {
  const std::vector<double> image = planeImage(2.0);
  const DepthPointImageView view{image.data(), kWidth, kHeight};
  const EuclideanTransform start(VectorF<double, 3>(0.01, -0.02, 2.15), rotationVectorToQuaternion({0.03, -0.02, 0}),
                                 true);
  LMOptimizer2<6, 1> optimizer;
  // The second pass reuses the optimiser as the first one left it, so leftovers of a run would
  // show up here.
  for (int run = 0; run < 2; ++run) {
    const DepthRefinementResult r = runDepthPoseRefinement(start, planePoints(), view, depthCamera(),
                                                           EuclideanTransform::identity(), LMOptimizerSettingsT<1>(),
                                                           optimizer, false);
    EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
    EXPECT_NEAR(r.refinedPose.getTranslation()[2], 2.0, 1e-6);
    EXPECT_TRUE(optimizer.measurements.empty());
    EXPECT_TRUE(optimizer.parameter == nullptr);  // its values lived in the freed pool
  }
  // Run on its own after the loop, the emptied optimiser reports 7, the code that an empty point
  // list also gives.
  EXPECT_EQ(optimizer.LMOptimize(LMOptimizerSettingsT<1>()).stopCode, 7);
}

TEST(DepthPoseRefinementTest, PointImageOfTheDataModel) {
  const std::vector<double> values = planeImage(2.0);
  Image3Dd image;
  image.allocate(unsigned(kWidth), unsigned(kHeight));
  for (uint64_t i = 0; i < kWidth * kHeight; ++i)
    image.getPixels()[i] = Pixel3Dd{values[3 * i], values[3 * i + 1], values[3 * i + 2]};
  const EuclideanTransform start(VectorF<double, 3>(0, 0, 2.2), rotationVectorToQuaternion({0.02, 0, 0}), true);
  const DepthRefinementResult r = refinePoseWithDepth(start, planePoints(), image, depthCamera(),
                                                      EuclideanTransform::identity(), LMOptimizerSettingsT<1>(), false);
  EXPECT_TRUE(r.refinedPose.isValid());
  EXPECT_NEAR(r.refinedPose.getTranslation()[2], 2.0, 1e-6);
}

// Tells two kinds of nothing to measure apart: no model points at all (7) and points that all miss
// the image (10).
TEST(DepthPoseRefinementTest, NoMeasurements) {
  const std::vector<double> image = planeImage(2.0);
  const DepthPointImageView view{image.data(), kWidth, kHeight};
  const EuclideanTransform pose(VectorF<double, 3>(0, 0, 2), rotationVectorToQuaternion({0, 0, 0}), true);
  DepthRefinementResult r = refinePoseWithDepth(pose, {}, view, depthCamera(), EuclideanTransform::identity(),
                                                LMOptimizerSettingsT<1>(), false);
  EXPECT_EQ(r.stopCode, 7);
  EXPECT_FALSE(r.refinedPose.isValid());
  // Every point outside the image: stop code 10 and the input pose.
  const EuclideanTransform away(VectorF<double, 3>(50, 0, 2), rotationVectorToQuaternion({0, 0, 0}), true);
  r = refinePoseWithDepth(away, planePoints(), view, depthCamera(), EuclideanTransform::identity(),
                          LMOptimizerSettingsT<1>(), false);
  EXPECT_EQ(r.stopCode, 10);
  EXPECT_EQ(r.error, -1.0);
  // The input translation comes back but the pose is flagged invalid, so a caller has to ask
  // isValid() and not judge by the values.
  EXPECT_FALSE(r.refinedPose.isValid());
  EXPECT_NEAR(r.refinedPose.getTranslation()[0], 50, 1e-12);
}
