// Edge-tracking pose optimisation: the line residual and its derivatives, the
// Jacobians of every mode against finite differences of the mode's update
// rule, convergence on the edges of a cube in every mode, what each mode is
// allowed to move, the entry's scale handling and its error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <sstream>

#include "Base/KRVException.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVEdgeLineMeasurement.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "LMOptimization/KRVMEstimator.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

using namespace KRV;
using namespace KRV::PoseLMOptimizer::EdgeTracking;

namespace {

// The edge preset stops once the error changes little: poses end within
// these distances of the exact solution.
constexpr double kMetres = 1e-4;
// About 0.02 degrees.
constexpr double kRadians = 3.5e-4;

using EdgeTest::edgePreset;

// Owns the control points, while every input made from it holds only pointers to them, so a scene
// must outlive its inputs. The hypotheses belong to the `truth` they were planted with: a test
// that changes `truth` has to plant them again, but can keep using an input it already has.
struct Scene {
  std::deque<LineControlPointCorrespondency> points = EdgeTest::cubeControlPoints();
  EuclideanTransform truth = EdgeTest::cubePose();

  // Tests that pass a distractor of 8.0 count on two hypotheses per point in their memory sizes,
  // which makes the choice of the right candidate part of what they check.
  explicit Scene(double distractor = 0.0) { EdgeTest::plantHypotheses(points, truth, distractor); }

  EuclideanInput input(const EuclideanTransform& start) {
    EuclideanInput in;
    in.intrinsics = {EdgeTest::intrinsics640()};
    in.correspondences = {EdgeTest::pointersTo(points)};
    in.cameraTransforms = {EuclideanTransform::identity()};
    in.pose = start;
    return in;
  }
};

// 5 mm and 3 degrees off the truth.
EuclideanTransform perturbed(const EuclideanTransform& truth) {
  // Dividing by sqrt(3) makes the three angles (a, -a, a) amount to 3 degrees together: a = 0.0302
  // rad each. The shift (3, -3, 2.8) mm has length 5.08 mm.
  const double a = 3.0 * M_PI / 180.0 / std::sqrt(3.0);
  EuclideanTransform delta = EdgeTest::pose(a, -a, a, 0.003, -0.003, 0.0028);
  EuclideanTransform start = truth;
  // The rotation is multiplied from the left and the translation is added separately, so the extra
  // turn does not swing the object's position around the camera.
  start.setRotation((delta.getRotation() * truth.getRotation()).normalized());
  start.setTranslation(truth.getTranslation() + delta.getTranslation());
  return start;
}

void computeAll(std::vector<std::shared_ptr<OptimizationIntermediate>>& list) {
  for (auto& i : list) i->compute();
}

// Central differences of the residual of every measurement through the
// mode's own update rule, against the mode's Jacobian. `fixedTranslation`
// columns are differenced with the translation put back after the update.
template <int D>
void expectJacobianMatchesUpdate(LMOptimizer2<D, 1>& optimizer, std::vector<int> fixedTranslation,
                                 OptimizationMeasurementBase::RobustErrorFunction error) {
  // The analytic Jacobian is taken once at the unchanged pose; each column is then compared with
  // (e(+h) - e(-h)) / 2h. The intermediates carry the projections the residual reads, so they have
  // to be recomputed after every change of the parameter, whereas the iteration intermediates are
  // needed for the analytic side alone.
  auto& parameter = *optimizer.parameter;
  computeAll(optimizer.intermediates);
  computeAll(optimizer.iterationIntermediates);
  ASSERT_FALSE(optimizer.measurements.empty());
  // Every seventh measurement is enough to reach points all over the list and keeps the test
  // short.
  for (std::size_t n = 0; n < optimizer.measurements.size(); n += 7) {
    auto& m = optimizer.measurements[n];
    // Selects the candidate. The pointer fetched below is used for both sides of the difference,
    // because a switch to another hypothesis between +h and -h would make the quotient
    // meaningless.
    m.updateState();
    double J[D];
    m.computeRobustJacobian(J, nullptr);
    const double* candidate = m.getSelectedCandidate();
    for (int j = 0; j < D; ++j) {
      double e[2];
      const double h = 1e-6;
      for (int side = 0; side < 2; ++side) {
        // Nine rotation entries followed by three translation entries. Copying them back restores
        // the exact pose, where applying the opposite increment would leave rounding errors that
        // build up over the columns.
        double saved[12];
        std::copy(parameter.getValues(), parameter.getValues() + 12, saved);
        double increment[D] = {};
        increment[j] = side == 0 ? h : -h;
        parameter.applyUpdate(increment);
        // For a listed column the rotation keeps its update but the translation (values 9 to 11)
        // returns to its old value, because that mode's derivative is defined without the
        // translation's share.
        for (int fixed : fixedTranslation)
          if (fixed == j) std::copy(saved + 9, saved + 12, parameter.getValues() + 9);
        computeAll(optimizer.intermediates);
        // The parameter arguments are null: the residual depends on the pose only through the
        // projection in the measurement's data, which the line above has just refreshed.
        error(nullptr, nullptr, m.getData(), candidate, &e[side]);
        std::copy(saved, saved + 12, parameter.getValues());
      }
      // The values are restored by now but the projections still belong to the -h pose. Without
      // this call the next measurement would select its candidate and compute its Jacobian from a
      // stale projection.
      computeAll(optimizer.intermediates);
      const double fd = (e[0] - e[1]) / (2 * h);
      // The tolerance is absolute up to a derivative of 1 and relative beyond it: a derivative of
      // 600 may differ by 6e-4.
      EXPECT_NEAR(J[j], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "measurement " << n << " column " << j;
    }
  }
}

template <int D, typename SetData>
void checkModeJacobian(const EuclideanInput& input, SetData setData, std::vector<int> fixedTranslation = {},
                       OptimizationMeasurementBase::RobustErrorFunction error = lineDistanceError) {
  // The pool is declared before the optimiser so that it is destroyed after it, since the
  // optimiser's blocks lie in pool memory.
  PseudoContiguousMemoryPool pool;
  pool.reset(4096);
  LMOptimizer2<D, 1> optimizer;
  setData(input, optimizer, pool);
  expectJacobianMatchesUpdate(optimizer, fixedTranslation, error);
}

EuclideanTransform someConstraint() { return EdgeTest::pose(0.3, 0.2, -0.4, 0.01, 0.02, 0.03); }

}  // namespace

TEST(EdgeLineMeasurement, ResidualIsTheSignedDistanceFromTheProjectedEdge) {
  // P = [I | (0, 0, 1)]: X = (0, 0, 0) projects to (0, 0), D = (1, 0, 0) along x.
  const double P[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  // The point X in the first three entries, the edge direction D in the last three.
  double control[6] = {0, 0, 0, 1, 0, 0};
  // Slot 0 is the projection, slot 1 the derivative block, slot 2 the control point. The residual
  // does not need the derivative, so it can be null here.
  void* data[3] = {const_cast<double*>(P), nullptr, control};
  struct Case {
    double mx, my, r;
  };
  // The edge projects onto the x axis, so the x coordinate of the hypothesis has no effect and the
  // residual is minus its y: (4, 1.5) gives -1.5. The loop then reverses D, which must flip the
  // sign and keep the size.
  for (const Case& c : {Case{5.0, 0.0, 0.0}, Case{-3.0, 0.0, 0.0}, Case{0.0, -2.0, 2.0}, Case{4.0, 1.5, -1.5}}) {
    const double m[2] = {c.mx, c.my};
    double r = 0;
    lineDistanceError(nullptr, nullptr, data, m, &r);
    EXPECT_DOUBLE_EQ(r, c.r) << c.mx << ", " << c.my;
    control[3] = -1;
    lineDistanceError(nullptr, nullptr, data, m, &r);
    EXPECT_DOUBLE_EQ(r, c.r == 0 ? 0.0 : -c.r);
    control[3] = 1;
  }
}

TEST(EdgeLineMeasurement, ResidualsOfAllCandidatesEqualTheSingleResiduals) {
  // The optimiser picks the nearest hypothesis from the residuals of all of
  // them computed in one call: each must be the single residual, bit for bit,
  // and a measurement made from a point selects the nearer of its two.
  const double P[12] = {600, 1, 320, 2, 610, 240, 0.01, 0.02, 1, 5, -3, 0.6};
  // A general projection and direction, with no zeros to hide a swapped or dropped term.
  double control[6] = {0.03, -0.02, 0.01, 0.004, 0.007, -0.002};
  void* data[3] = {const_cast<double*>(P), nullptr, control};
  const double candidates[4][2] = {{331.0, 229.0}, {-40.5, 1e4}, {330.25, 228.75}, {0.0, 0.0}};
  const double* pointers[4] = {candidates[0], candidates[1], candidates[2], candidates[3]};
  double all[4];
  lineDistanceErrors(nullptr, nullptr, data, pointers, 4, all);
  for (int k = 0; k < 4; ++k) {
    double one = 0;
    lineDistanceError(nullptr, nullptr, data, candidates[k], &one);
    EXPECT_EQ(all[k], one) << k;
  }
  LineControlPointCorrespondency point;
  point.setControlPoint(0.03, -0.02, 0.01);
  point.setDirection3D(0.004, 0.007, -0.002);
  point.hypotheses().push_back({331.0, 229.0, 100.0f, 1.0});
  point.hypotheses().push_back({330.25, 228.75, 100.0f, 0.5});
  PseudoContiguousMemoryPool pool;
  pool.reset(64);
  OptimizationMeasurementT<1> measurement;
  double projection[12];
  std::copy(P, P + 12, projection);
  // Zeros suffice for the derivative block because this test never asks for a Jacobian.
  double derivative[36] = {};
  makeLineMeasurement(measurement, point, OptimizationParameter::create(), projection, derivative, pool,
                      lineDistanceError, NoCstr::Details::jacobian);
  measurement.updateState();
  // `all[0]` and `all[2]` belong to the two hypotheses stored in the point; the other two
  // candidates served only the batch comparison. The last expectation rules out a tie, in which
  // this check would depend on how equal distances are resolved.
  const int nearer = std::fabs(all[2]) < std::fabs(all[0]) ? 1 : 0;
  EXPECT_EQ(measurement.getSelectedCandidateIndex(), nearer);
  EXPECT_EQ(measurement.robustError[0], nearer ? all[2] : all[0]);
  EXPECT_NE(std::fabs(all[2]), std::fabs(all[0])) << "the two hypotheses must differ in distance";
}

TEST(EdgeLineMeasurement, GradientMatchesFiniteDifferences) {
  double P[12] = {600, 1, 320, 2, 610, 240, 0.01, 0.02, 1, 5, -3, 0.6};
  const double control[6] = {0.03, -0.02, 0.01, 0.004, 0.007, -0.002};
  const double m[2] = {331.0, 229.0};
  // Evaluated before the loop starts to change `P`, so it is the gradient at the unperturbed
  // projection.
  const auto g = lineDistanceGradient(P, control, m);
  for (int k = 0; k < 12; ++k) {
    // The step grows with the entry: 6e-4 for the entry 600, and 1e-6 for entries of size 1 or
    // less.
    const double h = 1e-6 * std::max(1.0, std::fabs(P[k]));
    double e[2];
    for (int side = 0; side < 2; ++side) {
      const double saved = P[k];
      P[k] += side == 0 ? h : -h;
      void* data[3] = {P, nullptr, const_cast<double*>(control)};
      lineDistanceError(nullptr, nullptr, data, m, &e[side]);
      P[k] = saved;
    }
    const double fd = (e[0] - e[1]) / (2 * h);
    EXPECT_NEAR(g[std::size_t(k)], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << k;
  }
}

TEST(EdgePoseOptimizer, JacobiansMatchTheUpdateRulesOfEveryMode) {
  Scene scene(6.0);
  for (const EuclideanTransform& at : {perturbed(scene.truth), EdgeTest::pose(-0.2, 0.4, 1.0, 0.02, -0.01, 0.6)}) {
    EuclideanInput in = scene.input(at);
    // A second camera with its own transform.
    in.intrinsics.push_back(EdgeTest::intrinsics640());
    // The second camera reuses the first one's points, hypotheses included. They do not fit its
    // view, but a Jacobian check needs no small residuals, just a second projection with a camera
    // transform of its own.
    in.correspondences.push_back(in.correspondences[0]);
    in.cameraTransforms.push_back(EdgeTest::pose(0.0, 0.3, 0.0, -0.2, 0.0, 0.05));
    in.constraint = someConstraint();
    checkModeJacobian<6>(in, NoCstr::Details::setData);
    checkModeJacobian<6>(in, CameraCentered::Details::setData);
    checkModeJacobian<1>(in, DirectionCstr::Details::setData);
    // The about-axis and planar-motion derivatives leave out the turn of the translation.
    checkModeJacobian<4>(in, OneDRotationCstr::Details::setData, {0});
    // The wrapper supplies the fourth argument, since `checkModeJacobian` calls `setData` with
    // three.
    const auto planar = [](const EuclideanInput& i, LMOptimizer2<2, 1>& o, PseudoContiguousMemoryPool& p) {
      PlanarCstr::Details::setData(i, o, p, false);
    };
    const auto planarRotation = [](const EuclideanInput& i, LMOptimizer2<3, 1>& o, PseudoContiguousMemoryPool& p) {
      PlanarRotationCstr::Details::setData(i, o, p, false);
    };
    checkModeJacobian<2>(in, planar);
    checkModeJacobian<3>(in, planarRotation, {0});
    const auto multiCamera = [](const EuclideanInput& i, LMOptimizer2<6, 1>& o, PseudoContiguousMemoryPool& p) {
      MultiCamera::Details::setData(i, o, p, false);
    };
    // This mode has a residual function of its own, so the differences must be taken through that
    // one and not through the default line distance.
    checkModeJacobian<6>(in, multiCamera, {}, MultiCamera::computeError);
  }
}

TEST(EdgePoseOptimizer, SixParameterModesConvergeOnTheCube) {
  Scene scene(8.0);
  // Both modes must reach the planted pose from 5 mm and 3 degrees away although each point also
  // carries a distractor. The information matrix is requested here and must be 6 x 6, one row per
  // pose increment.
  for (uint32_t mode : {0u, 4u}) {
    const EuclideanResult r = optimizeEuclidean(scene.input(perturbed(scene.truth)), edgePreset(), mode, true);
    EXPECT_TRUE(r.pose.isValid()) << mode;
    EXPECT_LT(EdgeTest::translationDistance(r.pose, scene.truth), kMetres) << mode;
    EXPECT_LT(EdgeTest::rotationDistance(r.pose, scene.truth), kRadians) << mode;
    ASSERT_TRUE(r.informationMatrix.has_value());
    EXPECT_EQ(r.informationMatrix->rows(), 6);
  }
  // The last argument alone decides whether the matrix is returned.
  const EuclideanResult without = optimizeEuclidean(scene.input(perturbed(scene.truth)), edgePreset(), 0, false);
  EXPECT_FALSE(without.informationMatrix.has_value());
}

TEST(EdgePoseOptimizer, TwoCamerasConvergeWithAndWithoutFixedNormals) {
  Scene scene(8.0);
  // The second camera 0.2 m to the side, turned towards the cube; it sees the same points.
  const double turn = std::atan(0.4);  // towards the cube 0.5 m ahead
  // The translation is -R c for a camera centre c = (0.2, 0, 0): a turn about y by atan(0.4) =
  // 0.38 rad maps c to (0.2 cos, 0, -0.2 sin), and the negative of that stands here.
  const EuclideanTransform side = EdgeTest::pose(0.0, turn, 0.0, -0.2 * std::cos(turn), 0.0, 0.2 * std::sin(turn));
  EuclideanInput in = scene.input(perturbed(scene.truth));
  in.intrinsics.push_back(EdgeTest::intrinsics640());
  in.cameraTransforms.push_back(side);
  std::deque<LineControlPointCorrespondency> second = EdgeTest::cubeControlPoints();
  // `side * truth` takes model points into the first camera's frame and on into the second's, so
  // these hypotheses are what the second camera would see at the true pose.
  EdgeTest::plantHypotheses(second, side * scene.truth, 8.0);
  in.correspondences.push_back(EdgeTest::pointersTo(second));
  for (uint32_t mode : {0u, 5u}) {
    const EuclideanResult r = optimizeEuclidean(in, edgePreset(), mode, true);
    EXPECT_TRUE(r.pose.isValid()) << mode;
    EXPECT_LT(EdgeTest::translationDistance(r.pose, scene.truth), kMetres) << mode;
    EXPECT_LT(EdgeTest::rotationDistance(r.pose, scene.truth), kRadians) << mode;
  }

  PseudoContiguousMemoryPool pool;
  pool.reset(MultiCamera::Details::memorySize(in));
  LMOptimizer2<6, 1> optimizer;
  MultiCamera::Details::setData(in, optimizer, pool, false);
  EXPECT_EQ(optimizer.measurements.size(), 240u);  // both cameras' points
  // 36 doubles, 75 for each of two cameras, and for each of 240 measurements two hypotheses of 2
  // plus 5 more: 36 + 150 + 2160 = 2346.
  EXPECT_EQ(MultiCamera::Details::memorySize(in), 36 + 2 * 75 + 240 * (2 * 2 + 5));
}

// Two cameras with their own projections, so that a group of measurements
// can span points of both.
EuclideanInput twoCameraInput(Scene& scene, std::deque<LineControlPointCorrespondency>& second) {
  const double turn = std::atan(0.4);
  const EuclideanTransform side = EdgeTest::pose(0.0, turn, 0.0, -0.2 * std::cos(turn), 0.0, 0.2 * std::sin(turn));
  EuclideanInput in = scene.input(perturbed(scene.truth));
  in.intrinsics.push_back(EdgeTest::intrinsics640());
  in.cameraTransforms.push_back(side);
  // `second` is filled through a reference because the returned input points into it. The caller
  // must keep both the deque and the scene alive as long as the input is in use.
  second = EdgeTest::cubeControlPoints();
  EdgeTest::plantHypotheses(second, side * scene.truth, 8.0);
  in.correspondences.push_back(EdgeTest::pointersTo(second));
  return in;
}

TEST(EdgePoseOptimizer, FixedNormalJacobiansOfSeveralPointsEqualTheSingleOnes) {
  Scene scene(8.0);
  std::deque<LineControlPointCorrespondency> second;
  const EuclideanInput in = twoCameraInput(scene, second);
  PseudoContiguousMemoryPool pool;
  pool.reset(MultiCamera::Details::memorySize(in));
  LMOptimizer2<6, 1> optimizer;
  MultiCamera::Details::setData(in, optimizer, pool, false);
  // Projections and derivatives have to be current before any candidate is selected or any
  // Jacobian computed, in the single form as well as the batched one.
  computeAll(optimizer.intermediates);
  computeAll(optimizer.iterationIntermediates);
  auto& ms = optimizer.measurements;
  ASSERT_EQ(ms.size(), 240u);
  const std::size_t boundary = 120;  // the first point of the second camera
  // (first measurement, count): whole groups of four, remainders, and groups
  // across the cameras whose projections differ.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 1}, {0, 4}, {3, 8}, {10, 7}, {boundary - 2, 4}, {boundary - 5, 8}, {boundary - 1, 5}, {200, 3}, {232, 8}};
  for (const auto& [first, count] : cases) {
    SCOPED_TRACE(testing::Message() << "from " << first << ", " << count);
    // The arrays hold eight entries, the largest count in the table above; a longer group needs
    // larger ones.
    void** data[8];
    const double* candidates[8];
    double batched[8][6];
    double* out[8];
    for (std::size_t k = 0; k < count; ++k) {
      // The candidate is chosen here once, and both the batched and the single call below receive
      // the same one.
      ms[first + k].updateState();
      data[k] = ms[first + k].getData();
      candidates[k] = ms[first + k].getSelectedCandidate();
      out[k] = batched[k];
    }
    MultiCamera::computeJacobians(nullptr, nullptr, data, candidates, count, out);
    // `memcmp` demands identical bits, which is stricter than `==`: 0.0 and -0.0 would count as
    // different. The optimiser may group measurements in any way only if grouping cannot change a
    // result.
    for (std::size_t k = 0; k < count; ++k) {
      double single[6];
      MultiCamera::computeJacobian(nullptr, nullptr, data[k], candidates[k], single, nullptr);
      for (int j = 0; j < 6; ++j)
        EXPECT_EQ(std::memcmp(&batched[k][j], &single[j], sizeof(double)), 0)
            << "point " << k << " column " << j << ": " << batched[k][j] << " vs " << single[j];
    }
  }
}

TEST(EdgePoseOptimizer, BatchedJacobiansLeaveTheOptimisationUnchanged) {
  // The optimiser computes the Jacobians of consecutive fixed-normal
  // measurements together; without the batched function it computes them one
  // by one. Both runs must end on the same bits.
  Scene scene(8.0);
  std::deque<LineControlPointCorrespondency> second;
  const EuclideanInput in = twoCameraInput(scene, second);
  double values[2][12];
  double errors[2];
  // Run 0 removes the batched function from every measurement. Run 1 removes it from measurements
  // 0, 3, 6 and so on, leaving pairs such as 1 and 2 that can be computed together.
  for (int batched = 0; batched < 2; ++batched) {
    PseudoContiguousMemoryPool pool;
    pool.reset(MultiCamera::Details::memorySize(in));
    LMOptimizer2<6, 1> optimizer;
    MultiCamera::Details::setData(in, optimizer, pool, false);
    // Every third measurement alone, so that groups end at all lengths.
    for (std::size_t k = 0; k < optimizer.measurements.size(); ++k)
      if (!batched || k % 3 == 0) optimizer.measurements[k].setRobustJacobiansFunction(nullptr);
    const LMOptimizerResult r = optimizer.LMOptimize(edgePreset());
    // Stop codes 1 to 3 are accepted as a regular end. Without this check two runs that failed in
    // the same way would also compare equal.
    ASSERT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
    std::copy(optimizer.parameter->getValuesConst(), optimizer.parameter->getValuesConst() + 12, values[batched]);
    errors[batched] = r.error;
  }
  EXPECT_EQ(std::memcmp(values[0], values[1], sizeof values[0]), 0);
  EXPECT_EQ(std::memcmp(&errors[0], &errors[1], sizeof(double)), 0);
}

TEST(EdgePoseOptimizer, DirectionModeMovesOnlyAlongTheDirection) {
  Scene scene;
  EuclideanTransform start = scene.truth;
  // The start lies 12 mm too far along z, the one direction this mode may use.
  start.setTranslation(scene.truth.getTranslation() + OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.012));
  EuclideanInput in = scene.input(start);
  // Only the translation of the constraint matters here, as the direction. Its length is 2 rather
  // than 1, yet the pose must still move by exactly the missing 12 mm.
  in.constraint = EdgeTest::pose(0, 0, 0, 0.0, 0.0, 2.0);
  const EuclideanResult r = optimizeEuclidean(in, edgePreset(), 1, false);
  EXPECT_TRUE(r.pose.isValid());
  const auto moved = r.pose.getTranslation() - start.getTranslation();
  // Movement across the direction must be zero and not merely small, so no convergence tolerance
  // is applied to x and y.
  EXPECT_DOUBLE_EQ(moved[0], 0.0);
  EXPECT_DOUBLE_EQ(moved[1], 0.0);
  EXPECT_NEAR(moved[2], -0.012, kMetres);
  EXPECT_LT(EdgeTest::rotationDistance(r.pose, start), 1e-7);  // rounding of the matrix conversions
}

TEST(EdgePoseOptimizer, AxisModeTurnsOnlyAboutTheConstraintAxis) {
  Scene scene;
  // The truth differs from the start by a turn about z and a shift.
  scene.truth = EdgeTest::pose(0, 0, 0.05, 0.01, -0.005, 0.45);
  // The scene's constructor planted hypotheses for the old truth, so they have to be made again
  // for the new one.
  EdgeTest::plantHypotheses(scene.points, scene.truth);
  EuclideanInput in = scene.input(EdgeTest::pose(0, 0, 0, 0, 0, 0.45));
  // With the identity as constraint the axis is z. The truth also has a shift, so the test passes
  // only if this mode turns about the axis and translates as well.
  in.constraint = EuclideanTransform::identity();
  const EuclideanResult r = optimizeEuclidean(in, edgePreset(), 6, false);
  EXPECT_TRUE(r.pose.isValid());
  EXPECT_LT(EdgeTest::rotationDistance(r.pose, scene.truth), kRadians);
  EXPECT_LT(EdgeTest::translationDistance(r.pose, scene.truth), kMetres);
  const auto q = r.pose.getRotation();
  // A turn purely about z has a quaternion without x and y parts. The bound is far tighter than
  // the convergence tolerance because it tests the constraint, not the accuracy.
  EXPECT_NEAR(q.x, 0.0, 1e-12);
  EXPECT_NEAR(q.y, 0.0, 1e-12);
}

TEST(EdgePoseOptimizer, PlanarModesStayInTheConstraintPlane) {
  // The table plane: the constraint's x and y axes, its z axis the normal.
  const EuclideanTransform table = EdgeTest::pose(0.4, 0.0, 0.0, 0.0, 0.05, 0.5);
  const auto R = table.getRotationMatrix();
  // The columns of R are the table's axes in the camera frame: `a` is its x axis and `b` its y
  // axis.
  const OXM::Math::VectorF<double, 3> a(R(0, 0), R(1, 0), R(2, 0)), b(R(0, 1), R(1, 1), R(2, 1));
  Scene scene;
  const EuclideanTransform start = scene.truth;
  // Mode 2: the truth is the start slid by (4 mm, -3 mm) in the plane.
  scene.truth.setTranslation(start.getTranslation() + a * 0.004 - b * 0.003);
  EdgeTest::plantHypotheses(scene.points, scene.truth);
  EuclideanInput in = scene.input(start);
  in.constraint = table;
  const EuclideanResult slid = optimizeEuclidean(in, edgePreset(), 2, false);
  EXPECT_TRUE(slid.pose.isValid());
  EXPECT_LT(EdgeTest::translationDistance(slid.pose, scene.truth), kMetres);
  // Mode 2 may only slide, so the rotation is compared with the start, up to rounding.
  EXPECT_LT(EdgeTest::rotationDistance(slid.pose, start), 1e-7);
  // The input points to the scene's deque, so this change reaches `in` without rebuilding it.
  scene.points.front().hypotheses().clear();  // one of 120 not accepted
  std::ostringstream fraction;
  // Formatting the quotient through a stream gives the same digits as printing a float with
  // default settings, here 0.991667.
  fraction << 119.0f / 120.0f;
  testing::internal::CaptureStdout();
  PlanarCstr::optimize(in, edgePreset(), false, false, true);
  // The optimiser's own verbose lines follow.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                "PoseLMOptimizer::EdgeTracking::PlanarCstr::Details::setData,   Fraction of accepted features :" +
                    fraction.str() + "\n",
                0),
            0u);

  // Mode 3: a turn of 0.04 rad about the plane normal through the plane origin, and a slide.
  PseudoContiguousMemoryPool pool;
  pool.reset(64);
  double block[12], frame[12];
  PoseParameters::writeExtrinsic(start, block);
  PoseParameters::writeExtrinsic(table, frame);
  void* others[1] = {frame};
  const double increment[3] = {0.04, -0.002, 0.003};
  // The truth is produced by the mode's own update rule, applied to the start pose. That
  // guarantees a pose this mode can reach, so the remaining distance measures convergence alone.
  PoseParameterFunctions::updatePosePlanarMotion(increment, block, others);
  scene.truth = PoseParameters::toExtrinsic(block);
  EdgeTest::plantHypotheses(scene.points, scene.truth);
  const EuclideanResult turned = optimizeEuclidean(in, edgePreset(), 3, false);
  EXPECT_TRUE(turned.pose.isValid());
  EXPECT_LT(EdgeTest::translationDistance(turned.pose, scene.truth), kMetres);
  EXPECT_LT(EdgeTest::rotationDistance(turned.pose, scene.truth), kRadians);
}

TEST(EdgePoseOptimizer, MonocularModeUsesTheFirstCameraAndTheNearestHypothesis) {
  Scene scene(8.0);
  EuclideanInput in = scene.input(perturbed(scene.truth));
  // A second camera whose points would pull elsewhere is ignored.
  std::deque<LineControlPointCorrespondency> elsewhere = EdgeTest::cubeControlPoints();
  // Hypotheses for a clearly different pose: if this camera took part, the result would be pulled
  // away from the truth and the distance checks would fail.
  EdgeTest::plantHypotheses(elsewhere, EdgeTest::pose(0.1, 0, 0, 0.02, 0, 0.5));
  in.intrinsics.push_back(EdgeTest::intrinsics640());
  in.correspondences.push_back(EdgeTest::pointersTo(elsewhere));
  in.cameraTransforms.push_back(EuclideanTransform::identity());
  // 50 doubles plus, for each of the first camera's 120 points, two hypotheses of 2 and 9 more: 50
  // + 120 * 13 = 1610. The second camera adds nothing.
  EXPECT_EQ(Monocular::Details::memorySize(in), 50 + 120 * (2 * 2 + 9));
  const EuclideanResult r = optimizeEuclidean(in, edgePreset(), 8, false);
  EXPECT_TRUE(r.pose.isValid());
  EXPECT_LT(EdgeTest::translationDistance(r.pose, scene.truth), kMetres);
  EXPECT_LT(EdgeTest::rotationDistance(r.pose, scene.truth), kRadians);

  // Jacobian against central differences of the camera-frame update.
  PseudoContiguousMemoryPool pool;
  pool.reset(Monocular::Details::memorySize(in));
  LMOptimizer2<6, 1> optimizer;
  Monocular::Details::setData(in, optimizer, pool);
  ASSERT_EQ(optimizer.measurements.size(), 120u);
  auto& parameter = *optimizer.parameter;
  for (std::size_t n = 0; n < optimizer.measurements.size(); n += 11) {
    auto& m = optimizer.measurements[n];
    double J[6];
    m.computeJacobian(J, nullptr);
    for (int j = 0; j < 6; ++j) {
      double e[2];
      for (int side = 0; side < 2; ++side) {
        double saved[12];
        std::copy(parameter.getValues(), parameter.getValues() + 12, saved);
        double increment[6] = {};
        increment[j] = side == 0 ? 1e-6 : -1e-6;
        parameter.applyUpdate(increment);
        // The residual is evaluated through the measurement and follows the parameter directly, so
        // unlike in the other modes no intermediates are recomputed after the update.
        m.computeError(&e[side]);
        std::copy(saved, saved + 12, parameter.getValues());
      }
      const double fd = (e[0] - e[1]) / 2e-6;
      EXPECT_NEAR(J[j], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << n << " " << j;
    }
  }

  // Equal image distances: the first hypothesis, even when the second lies on the edge line.
  const double X[6] = {0.0, 0.0, 0.0, 0.01, 0.0, 0.0};
  double intrinsics[14] = {600, 600, 320, 240};
  // Identity rotation and translation (0, 0, 1), so the model origin lies on the optical axis and
  // projects to the principal point (320, 240).
  double pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  // Both candidates are 5 pixels from the projection, the first across the edge and the second
  // along it. Line distance would prefer the second (0 against 5), whereas point distance ties and
  // must keep the first.
  const double hypotheses[4] = {320.0, 235.0, 325.0, 240.0};  // (320, 240) is the projection
  double selected[2];
  const uint64_t count = 2;
  void* data[4] = {const_cast<double*>(X), intrinsics, selected, pose};
  EXPECT_TRUE(Monocular::selectNearestHypothesis(hypotheses, &count, data, selected));
  EXPECT_EQ(selected[1], 235.0);
}

TEST(EdgePoseOptimizer, UnmeasurablePointsDoNotInvalidateTheRun) {
  Scene scene;
  // Behind the camera, and an edge running along the viewing ray.
  LineControlPointCorrespondency& behind = scene.points.emplace_back();
  behind.setControlPoint(0.0, 0.0, -1.0);
  behind.setDirection3D(0.01, 0.0, 0.0);
  behind.hypotheses().push_back({320.0, 240.0, 100.0f, 1.0});
  const auto axis = scene.truth.inverse();
  LineControlPointCorrespondency& along = scene.points.emplace_back();
  const auto centre = axis.getTranslation();  // camera centre in model coordinates
  // The point lies halfway between the model origin and the camera centre, and its direction
  // follows the same ray. At the true pose the whole edge therefore projects to a single point and
  // has no tangent to measure from.
  along.setControlPoint(centre[0] * 0.5, centre[1] * 0.5, centre[2] * 0.5);
  along.setDirection3D(centre[0] * 0.01, centre[1] * 0.01, centre[2] * 0.01);
  along.hypotheses().push_back({320.0, 240.0, 100.0f, 1.0});
  // Each mode must still report a valid pose within tolerance: the two extra points may contribute
  // nothing, but they must not stop the run or shift the result.
  for (uint32_t mode : {0u, 4u, 8u}) {
    const EuclideanResult r = optimizeEuclidean(scene.input(perturbed(scene.truth)), edgePreset(), mode, false);
    EXPECT_TRUE(r.pose.isValid()) << mode;
    EXPECT_LT(EdgeTest::translationDistance(r.pose, scene.truth), kMetres) << mode;
  }
}

TEST(EdgePoseOptimizer, SetUpPerCameraAndMemorySizes) {
  std::deque<LineControlPointCorrespondency> points(4);
  for (auto& p : points) {
    p.setControlPoint(0.0, 0.0, 0.0);
    p.setDirection3D(0.01, 0.0, 0.0);
  }
  // Point 2 keeps an empty hypothesis list, so it must add neither memory nor a measurement.
  points[0].hypotheses().resize(1);
  points[1].hypotheses().resize(3);
  points[3].hypotheses().resize(2);  // seen by the camera with the invalid transform
  EuclideanInput in;
  in.intrinsics = {EdgeTest::intrinsics640(), EdgeTest::intrinsics640(), EdgeTest::intrinsics640()};
  in.correspondences = {{&points[0], &points[1], &points[2]}, {&points[3]}, {&points[0]}};
  EuclideanTransform invalid = EdgeTest::pose(0, 0, 0, 0, 0, 1);
  invalid.setValid(false);
  in.cameraTransforms = {EdgeTest::pose(0, 0, 0, 0, 0, 1), invalid, EdgeTest::pose(0, 0, 0, 0.1, 0, 1)};
  in.pose = EuclideanTransform::identity();
  in.constraint = EuclideanTransform::identity();
  // Two doubles per hypothesis and 6 per point, for points 0, 1 and 3 and for point 0 again in the
  // third camera: 8 + 12 + 10 + 8 = 38. The camera with the invalid transform is counted too, so
  // the size is an upper estimate of what `setData` takes.
  const uint64_t perPoints = (2 + 6) + (6 + 6) + (4 + 6) + (2 + 6);
  EXPECT_EQ(NoCstr::Details::memorySize(in), 36 + 3 * 66 + perPoints);
  EXPECT_EQ(CameraCentered::Details::memorySize(in), 36 + 3 * 75 + perPoints);
  EXPECT_EQ(DirectionCstr::Details::memorySize(in), 48 + 3 * 33 + perPoints);
  EXPECT_EQ(OneDRotationCstr::Details::memorySize(in), 48 + 3 * 48 + perPoints);
  EXPECT_EQ(PlanarCstr::Details::memorySize(in), 48 + 3 * 36 + perPoints);
  EXPECT_EQ(PlanarRotationCstr::Details::memorySize(in), 48 + 3 * 45 + perPoints);

  PseudoContiguousMemoryPool pool;
  pool.reset(NoCstr::Details::memorySize(in));
  LMOptimizer2<6, 1> optimizer;
  NoCstr::Details::setData(in, optimizer, pool);
  // One per camera with a valid transform: the second of the three is skipped.
  EXPECT_EQ(optimizer.intermediates.size(), 2u);
  EXPECT_EQ(optimizer.iterationIntermediates.size(), 2u);
  ASSERT_EQ(optimizer.measurements.size(), 3u);  // camera 0: points 0 and 1; camera 2: point 0
  EXPECT_EQ(optimizer.measurements[0].getCandidateCount(), 1u);
  EXPECT_EQ(optimizer.measurements[1].getCandidateCount(), 3u);
  // Skipped cameras leave no gap, so the third camera uses the intermediate with index 1. The
  // measurement must refer to that projection and not to the one at its camera index.
  EXPECT_EQ(optimizer.measurements[2].getData()[0], optimizer.intermediates[1]->getOutput());
  EXPECT_EQ(pool.getBlockCount(), 1u);  // the estimate was enough
}

TEST(EdgePoseOptimizer, EntryHandlesScaleAndRefusesWhatItCannotDo) {
  Scene scene;
  Input in;
  in.intrinsics = {EdgeTest::intrinsics640()};
  in.correspondences = {EdgeTest::pointersTo(scene.points)};
  in.cameraTransforms = {EuclideanTransform::identity()};
  // A scale other than 1 is accepted here because there is a single camera and its transform is
  // exactly the identity.
  in.pose = SimilarityTransform(perturbed(scene.truth), 2.0);

  const Result scaled = optimize(in, edgePreset(), 0, false);
  // The scale is carried through unchanged while rotation and translation are optimised.
  EXPECT_EQ(scaled.pose.getScale(), 2.0);
  EXPECT_TRUE(scaled.pose.isValid());
  EXPECT_LT(EdgeTest::translationDistance(scaled.pose.getEuclideanTransform(), scene.truth), kMetres);

  // Compares the whole message, so a changed wording or a different exception raised earlier fails
  // the test.
  const auto expectThrows = [](const Input& input, uint32_t mode, const std::string& text) {
    try {
      optimize(input, edgePreset(), mode, false);
      ADD_FAILURE() << "no exception for " << text;
    } catch (const InternalError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  };
  const std::string scaling = "Optimization with scaling transforms and multiple cameras is not implemented, yet.";
  Input twoCameras = in;
  twoCameras.intrinsics.push_back(EdgeTest::intrinsics640());
  twoCameras.correspondences.push_back({});
  twoCameras.cameraTransforms.push_back(EuclideanTransform::identity());
  expectThrows(twoCameras, 0, scaling);
  Input almostIdentity = in;
  // Even 1e-12 away from the identity counts as a real camera transform: the check is exact,
  // without a tolerance.
  almostIdentity.cameraTransforms[0].setTranslation(OXM::Math::VectorF<double, 3>(1e-12, 0.0, 0.0));
  expectThrows(almostIdentity, 0, scaling);
  // A NaN scale must be refused like any scale other than 1; it must not slip through a comparison
  // that is false for NaN.
  almostIdentity.pose.setScale(std::nan(""));
  expectThrows(almostIdentity, 0, scaling);
  // The scale does have a tolerance: 1 + 1e-7 counts as unscaled, so the same camera transform is
  // now accepted, and the result comes back with a scale of exactly 1.
  almostIdentity.pose.setScale(1.0 + 1e-7);
  const Result nearlyOne = optimize(almostIdentity, edgePreset(), 0, false);
  EXPECT_EQ(nearlyOne.pose.getScale(), 1.0);
  EXPECT_TRUE(nearlyOne.pose.isValid());

  Input plain = in;
  plain.pose.setScale(1.0);
  expectThrows(plain, 7, "Could not optimize with constraint type 7");
  expectThrows(plain, 9, "Could not optimize with constraint type 9");
  // The mode is unsigned but the message prints it as a signed number, so the largest value
  // appears as -1.
  expectThrows(plain, 0xFFFFFFFFu, "Could not optimize with constraint type -1");
  // These four modes need a constraint, and `plain` has none. The omission has to be reported
  // before any optimisation starts.
  for (uint32_t mode : {1u, 2u, 3u, 6u})
    expectThrows(plain, mode, "Constraint mode is active but no constraint has been defined through an extrinsic.");
  // Two correspondence lists for one camera. The input without any camera is tried with mode 8
  // because that mode works on the first camera, which does not exist there.
  Input uneven = plain;
  uneven.correspondences.push_back({});
  Input noCamera = plain;
  noCamera.intrinsics.clear();
  noCamera.correspondences.clear();
  noCamera.cameraTransforms.clear();
  expectThrows(noCamera, 8,
               "PoseLMOptimizer::EdgeTracking: intrinsics, correspondences and camera transforms need one entry per "
               "camera");
  expectThrows(uneven, 0,
               "PoseLMOptimizer::EdgeTracking: intrinsics, correspondences and camera transforms need one entry per "
               "camera");

  // Without any usable measurement the pose comes back invalid, not as an exception.
  for (auto& p : scene.points) p.hypotheses().clear();
  // The input's pointers see the emptied lists, so no measurement can be built. Modes 0 and 4 must
  // both report this through the validity flag, mode 4 with default settings as well.
  EXPECT_FALSE(optimize(plain, edgePreset(), 0, false).pose.isValid());
  EXPECT_FALSE(optimize(plain, LMOptimizerSettings(), 4, false).pose.isValid());
}
