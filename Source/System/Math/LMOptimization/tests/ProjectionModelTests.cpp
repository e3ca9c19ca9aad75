/*
 * Checks analytic projection Jacobians against central differences, shifting each parameter block
 * through its own update function so that rotations stay rotations. A pose block holds nine
 * row-major rotation elements and a translation; a camera block appends nine intrinsics, and a
 * similarity block puts a scale in front. Values that are not optimised, such as the point, reach
 * the functions through an array of void pointers whose order depends on the function. Further
 * tests cover the pose update, the block norms and the distortion step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
namespace PM = KRV::ProjectionModel;

namespace {

void poseBlock(double* block, const OXM::Math::VectorF<double, 3>& r, double tx, double ty, double tz) {
  const auto R = rotationMatrixFromRotationVector(r);
  for (int i = 0; i < 9; ++i) block[i] = R[i];
  block[9] = tx;
  block[10] = ty;
  block[11] = tz;
}

using UpdateFn = void (*)(const double*, double*, void**);

/// Compares an analytic 2 x k Jacobian with central differences of `project`
/// under the block's update function.
void expectJacobian(const std::vector<double>& block, int k, UpdateFn update, const double* analytic,
                    const std::function<void(const double*, double*)>& project, double tolerance) {
  const double h = 1e-6;
  for (int c = 0; c < k; ++c) {
    // Both copies start again from the unshifted block for each column, because update changes its
    // block in place. The increment has k entries, which may be fewer than the block stores: a
    // pose has 12 numbers but 6 degrees of freedom.
    std::vector<double> plus = block, minus = block, inc(std::size_t(k), 0.0);
    inc[std::size_t(c)] = h;
    update(inc.data(), plus.data(), nullptr);
    inc[std::size_t(c)] = -h;
    update(inc.data(), minus.data(), nullptr);
    double up[2], um[2];
    project(plus.data(), up);
    project(minus.data(), um);
    for (int r = 0; r < 2; ++r) {
      const double numeric = (up[r] - um[r]) / (2 * h);
      // The Jacobian is row-major with exactly k columns, so for k = 15 the derivative of the
      // second image coordinate by the first parameter is at index 15. A wrong k would misread the
      // second row.
      EXPECT_NEAR(analytic[r * k + c], numeric, tolerance * (1 + std::fabs(numeric))) << "row " << r << " col " << c;
    }
  }
}

}  // namespace

TEST(ProjectionModelTest, PoseUpdateAndNorms) {
  double block[12];
  poseBlock(block, {0, 0, 0}, 1, 2, 3);
  // An increment lists the rotation vector first and the translation after it.
  const double quarter[6] = {0, 0, M_PI / 2, 0, 0, 0};
  PM::applyPoseIncrement(quarter, block, nullptr);
  EXPECT_NEAR(block[0], 0, 1e-15);
  EXPECT_NEAR(block[3], 1, 1e-15);  // R (1, 0, 0) = (0, 1, 0)
  EXPECT_EQ(block[9], 1);
  poseBlock(block, {0, 0, 0.3}, 0, 0, 0);
  const double more[6] = {0, 0, 0.4, 1, 0, 0};
  PM::applyPoseIncrement(more, block, nullptr);
  // Both turns are about z, so the angles simply add, 0.3 + 0.4 = 0.7, and the result does not
  // depend on the order of multiplication.
  const auto expected = rotationMatrixFromRotationVector({0, 0, 0.7});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(block[i], expected[i], 1e-15);
  EXPECT_EQ(block[9], 1);
  double out = 0;
  PM::poseNormSquared(block, &out);
  // The 1 is the squared translation. The rotation adds a fixed constant instead of its squared
  // angle, which would be 0.49; the similarity norm further down expects the same constant for a
  // different rotation.
  EXPECT_EQ(out, 1 + 2.4674012660980225);
  PM::cameraNormSquared(block, &out);
  EXPECT_TRUE(std::isnan(out));
  PM::zeroNorm(block, &out);
  EXPECT_EQ(out, 0);
  out = 1;
  PM::cameraIntrinsicNormSquared(block, &out);
  EXPECT_NEAR(out, 4, 1e-14);
}

TEST(ProjectionModelTest, DistortionFreeAndCentre) {
  const double k[9] = {400, 410, 320, 240, 0, 0, 0, 0, 0};
  const double xy[2] = {0.1, -0.2};
  double uv[2], D[4];
  // Without distortion the result is focal length times coordinate plus centre: 400 * 0.1 + 320 =
  // 360 and 410 * -0.2 + 240 = 158. D is the row-major 2 x 2 derivative of uv by xy, so the focal
  // lengths stand at indices 0 and 3.
  PM::distortWithPointJacobian(xy, k, uv, D);
  EXPECT_DOUBLE_EQ(uv[0], 400 * 0.1 + 320);
  EXPECT_DOUBLE_EQ(uv[1], 410 * -0.2 + 240);
  EXPECT_EQ(D[0], 400);
  EXPECT_EQ(D[1], 0);
  EXPECT_EQ(D[3], 410);
  const double radial[9] = {400, 410, 320, 240, 0.3, -0.1, 0.1, 0, 0.05};
  // At the centre the distortion terms contribute nothing to the first derivative, so D is
  // diagonal again even though the coefficients are not zero.
  const double centre[2] = {0, 0};
  PM::distortWithPointJacobian(centre, radial, uv, D);
  EXPECT_EQ(D[0], 400);
  EXPECT_EQ(D[1], 0);
  EXPECT_EQ(D[2], 0);
  EXPECT_NEAR(D[3], 410, 1e-12);
}

TEST(ProjectionModelTest, CameraJacobiansAgreeWithFiniteDifferences) {
  std::vector<double> camera(21), frame(12);
  poseBlock(camera.data(), {0.05, -0.1, 0.02}, 0.2, -0.1, 0.3);
  const double intrinsics[9] = {600, 610, 330, 250, -0.2, 0.05, 0.001, -0.002, 0.01};
  for (int i = 0; i < 9; ++i) camera[12 + std::size_t(i)] = intrinsics[i];
  poseBlock(frame.data(), {0.3, 0.2, -0.1}, 0.05, 0.1, 2.5);
  double point[3] = {0.12, -0.07, 0.03};
  // The array stores the address of point, so point must outlive every call that receives data.
  void* data[1] = {point};
  const auto project = [&data](const double* cam, const double* fr, double* uv) {
    PM::projectCameraError(cam, fr, uv, data);
  };
  double uv[2], J15[30], Jf[12], J6[12], J9[18];
  PM::projectCameraCombined15(camera.data(), frame.data(), uv, J15, Jf, data);
  double check[2];
  project(camera.data(), frame.data(), check);
  // Exact equality is intended: the combined function must return the same image point as the
  // error-only function, not just a close one.
  EXPECT_EQ(uv[0], check[0]);
  EXPECT_EQ(uv[1], check[1]);
  // The camera stores 21 numbers but has 15 columns, 6 for the pose and 9 for the intrinsics. The
  // two reduced variants below use one of these groups each, with the matching update function.
  expectJacobian(camera, 15, PM::applyCameraIncrement, J15,
                 [&](const double* c, double* out) { project(c, frame.data(), out); }, 1e-5);
  expectJacobian(frame, 6, PM::applyPoseIncrement, Jf,
                 [&](const double* f, double* out) { project(camera.data(), f, out); }, 1e-5);
  PM::projectCameraCombinedPose(camera.data(), frame.data(), uv, J6, Jf, data);
  expectJacobian(camera, 6, PM::applyPoseIncrement, J6,
                 [&](const double* c, double* out) { project(c, frame.data(), out); }, 1e-5);
  PM::projectCameraCombinedIntrinsics(camera.data(), frame.data(), uv, J9, Jf, data);
  expectJacobian(camera, 9, PM::applyCameraIntrinsicIncrement, J9,
                 [&](const double* c, double* out) { project(c, frame.data(), out); }, 1e-5);
  // The frame-only variant still receives a camera Jacobian buffer but must not write to it; any
  // changed 7 reveals a write.
  double untouched[30];
  for (double& v : untouched) v = 7;
  PM::projectCameraCombinedFrameOnly(camera.data(), frame.data(), uv, untouched, Jf, data);
  for (double v : untouched) EXPECT_EQ(v, 7);
  // Z = 0 gives non-finite outputs.
  double behind[3] = {0, 0, 0};
  // The zero camera block and the point at the origin give a depth of 0, so the perspective
  // division is 0 / 0.
  std::vector<double> flat(21, 0.0);
  for (int i = 0; i < 9; ++i) flat[12 + std::size_t(i)] = intrinsics[i];
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  void* d2[1] = {behind};
  PM::projectCameraError(flat.data(), identity, uv, d2);
  EXPECT_FALSE(std::isfinite(uv[0]));
}

TEST(ProjectionModelTest, SimilarityModelJacobians) {
  std::vector<double> pose(12), sim(13);
  poseBlock(pose.data(), {0.1, -0.05, 0.2}, 0.1, 0.05, 3.0);
  sim[0] = 1.3;
  poseBlock(sim.data() + 1, {0.0, 0.2, -0.1}, 0, 0, 0);  // writes R_s and a zero translation slot
  // The translation must be set after poseBlock, which writes zeros to elements 10 to 12. Element
  // 0 is the scale and elements 1 to 9 are the rotation.
  sim[10] = 0.2;
  sim[11] = -0.1;
  sim[12] = 0.4;
  double intrinsics[4] = {500, 510, 320, 240};
  double point[3] = {0.3, -0.2, 0.1};
  void* data[2] = {intrinsics, point};
  const auto projectSim = [&data](const double* p, const double* s, double* uv) {
    PM::projectSimilarityError(p, s, uv, data);
  };
  // Js is sized for the widest variant, 2 rows by 7 columns. Narrower variants fill only the first
  // 2 * columns entries.
  double uv[2], Jp[12], Js[14];
  // The three members belong together: columns must equal both the increment length that update
  // reads and the column count that combined writes.
  struct Variant {
    void (*combined)(const double*, const double*, double*, double*, double*, void**);
    UpdateFn update;
    int columns;
  };
  const Variant variants[] = {
      {PM::projectSimilarityCombinedFull, PM::applySimilarityIncrementFull, 7},
      {PM::projectSimilarityCombinedRotZ, PM::applySimilarityIncrementRotZ, 2},
      {PM::projectSimilarityCombinedRotZTxy, PM::applySimilarityIncrementRotZTxy, 4},
      {PM::projectSimilarityCombinedTx, PM::applySimilarityIncrementTx, 2},
      {PM::projectSimilarityCombinedRot, PM::applySimilarityIncrementRot, 4},
      {PM::projectSimilarityCombinedRotTz, PM::applySimilarityIncrementRotTz, 5},
      {PM::projectSimilarityCombinedRotTy, PM::applySimilarityIncrementRotTy, 5},
      {PM::projectSimilarityCombinedRotTx, PM::applySimilarityIncrementRotTx, 5},
      {PM::projectSimilarityCombinedRotTyTz, PM::applySimilarityIncrementRotTyTz, 6},
      {PM::projectSimilarityCombinedRotTxTz, PM::applySimilarityIncrementRotTxTz, 6},
      {PM::projectSimilarityCombinedRotTxTy, PM::applySimilarityIncrementRotTxTy, 6},
  };
  for (const Variant& v : variants) {
    v.combined(pose.data(), sim.data(), uv, Jp, Js, data);
    expectJacobian(sim, v.columns, v.update, Js, [&](const double* s, double* out) { projectSim(pose.data(), s, out); },
                   1e-5);
    expectJacobian(pose, 6, PM::applyPoseIncrement, Jp,
                   [&](const double* p, double* out) { projectSim(p, sim.data(), out); }, 1e-5);
  }
  // Jp still holds the pose Jacobian from the last variant, so this comparison has to come before
  // the pinhole call below reuses the buffer.
  double Jonly[12];
  PM::projectSimilarityPoseJacobian(pose.data(), sim.data(), Jonly, nullptr, data);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Jonly[i], Jp[i]);
  // Pinhole with a point block.
  std::vector<double> pointBlock = {0.3, -0.2, 0.1};
  // Here the point is a parameter block of its own, so the data array carries only the intrinsics.
  void* kdata[1] = {intrinsics};
  double Jpt[6];
  PM::projectPinholeCombinedPosePoint(pose.data(), pointBlock.data(), uv, Jp, Jpt, kdata);
  expectJacobian(pointBlock, 3, PM::applyPointIncrement, Jpt,
                 [&](const double* pt, double* out) { PM::projectPinhole(pose.data(), intrinsics, pt, out); }, 1e-5);
  double n = 0;
  PM::similarityNormSquared(sim.data(), &n);
  // The terms are the squared scale 1.3^2 = 1.69, the rotation constant, and the squared
  // translation 0.04 + 0.01 + 0.16.
  EXPECT_NEAR(n, 1.69 + 2.4674012660980225 + 0.04 + 0.01 + 0.16, 1e-12);
  PM::pointNormSquared(pointBlock.data(), &n);
  EXPECT_NEAR(n, 0.14, 1e-15);
}
