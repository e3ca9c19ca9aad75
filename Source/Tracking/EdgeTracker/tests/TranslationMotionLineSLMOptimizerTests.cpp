#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Base/KRVException.h"
#include "EdgeTracker/KRVTranslationMotionLineSLMOptimizer.h"
#include "EdgeTestScene.h"
#include "MotionLineScene.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

using namespace KRV;
using KRV::EdgeTest::intrinsics640;
using KRV::EdgeTest::pose;

namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

std::shared_ptr<ExtrinsicData> extrinsic(const EuclideanTransform& t) { return std::make_shared<ExtrinsicData>(t); }

std::vector<std::shared_ptr<DataT<double>>> stepValues(const std::vector<double>& values) {
  std::vector<std::shared_ptr<DataT<double>>> steps;
  for (double v : values) steps.push_back(std::make_shared<DataT<double>>(v));
  return steps;
}

LineControlPointCorrespondency controlPoint(std::array<double, 3> X, std::array<double, 3> d,
                                            std::vector<std::array<double, 2>> hypotheses) {
  LineControlPointCorrespondency c;
  c.setControlPoint(X[0], X[1], X[2]);
  c.setDirection3D(d[0], d[1], d[2]);
  for (const auto& h : hypotheses) c.hypotheses().push_back({h[0], h[1], 1.0f, 1.0});
  return c;
}

/// The projection and its derivative of camera block, motion pose, s and
/// intrinsic block.
struct ProjectionInputs {
  std::array<double, 12> camera{};
  std::array<double, 15> motionPose{};
  double s = 0.0;
  std::array<double, 6> intrinsic{600, 0, 320, 600, 240, 1};

  std::array<double, 12> projection() const {
    const double* inputs[4] = {camera.data(), motionPose.data(), &s, intrinsic.data()};
    std::array<double, 12> P{};
    MotionLine::computeMotionProjection(inputs, P.data());
    return P;
  }
  std::array<double, 48> derivative() const {
    const double* inputs[4] = {camera.data(), motionPose.data(), &s, intrinsic.data()};
    std::array<double, 48> D{};
    MotionLine::computeMotionProjectionDerivative(inputs, D.data());
    return D;
  }
};

double distance(const ProjectionInputs& in, const std::array<double, 6>& X, const double* h) {
  auto P = in.projection();
  std::array<double, 6> point = X;
  void* data[3] = {P.data(), nullptr, point.data()};
  double e = 0.0;
  MotionLine::computeMotionLineDistance(&in.s, in.motionPose.data(), data, h, &e);
  return e;
}

}  // namespace

TEST(TranslationMotionLineSLMOptimizer, ProjectionAndDistance) {
  // Camera 0.1 m to the left of the reference, object at (0, 0, 1) moving
  // along x by s m: P maps the object's origin to u = 320 + 600 (0.1 + s·0.2).
  ProjectionInputs in;
  PoseParameters::writeExtrinsic(pose(0, 0, 0, 0.1, 0, 0), in.camera.data());
  PoseParameters::writeExtrinsic(pose(0, 0, 0, 0, 0, 1), in.motionPose.data());
  in.motionPose[12] = 0.2;
  in.s = 0.5;
  const auto P = in.projection();
  EXPECT_NEAR(P[9] / P[11], 320.0 + 600.0 * 0.2, 1e-9);
  EXPECT_NEAR(P[10] / P[11], 240.0, 1e-9);

  // A horizontal edge running to +u through the projected point: a
  // hypothesis 3 px below (larger v) lies at -3, one on the line at 0;
  // reversing the edge direction flips the sign.
  const double below[2] = {440.0, 243.0};
  const double along[2] = {470.0, 240.0};
  EXPECT_NEAR(distance(in, {0, 0, 0, 0.01, 0, 0}, below), -3.0, 1e-9);
  EXPECT_NEAR(distance(in, {0, 0, 0, 0.01, 0, 0}, along), 0.0, 1e-9);
  EXPECT_NEAR(distance(in, {0, 0, 0, -0.01, 0, 0}, below), 3.0, 1e-9);
}

TEST(TranslationMotionLineSLMOptimizer, JacobianEqualsFiniteDifferencesOfTheUpdates) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    ProjectionInputs in;
    PoseParameters::writeExtrinsic(pose(0.2 * u(random), 0.2 * u(random), 0.2 * u(random), 0.2 * u(random),
                                        0.05 * u(random), 0.02 * u(random)),
                                   in.camera.data());
    PoseParameters::writeExtrinsic(pose(u(random), u(random), u(random), 0.05 * u(random), 0.05 * u(random),
                                        0.6 + 0.1 * u(random)),
                                   in.motionPose.data());
    for (int i = 0; i < 3; ++i) in.motionPose[std::size_t(12 + i)] = 0.1 * u(random);
    in.s = u(random);
    const std::array<double, 6> X = {0.05 * u(random), 0.05 * u(random), 0.05 * u(random),
                                     0.01 * u(random), 0.01 * u(random), 0.01};
    const auto P0 = in.projection();
    const double h[2] = {P0[9] / P0[11] + 4.0 * u(random), P0[10] / P0[11] + 4.0 * u(random)};

    auto P = in.projection();
    auto D = in.derivative();
    std::array<double, 6> point = X;
    void* data[3] = {P.data(), D.data(), point.data()};
    double jStep = 0.0;
    std::array<double, 9> jPose{};
    MotionLine::computeMotionLineJacobian(&in.s, in.motionPose.data(), data, h, &jStep, jPose.data());

    const double step = 1e-6;
    for (int q = 0; q < 10; ++q) {
      ProjectionInputs plus = in;
      ProjectionInputs minus = in;
      if (q < 9) {
        std::array<double, 9> inc{};
        inc[std::size_t(q)] = step;
        MotionLine::updateMotionPose(inc.data(), plus.motionPose.data(), nullptr);
        inc[std::size_t(q)] = -step;
        MotionLine::updateMotionPose(inc.data(), minus.motionPose.data(), nullptr);
      } else {
        const double inc = step;
        const double dec = -step;
        MotionLine::updateStep(&inc, &plus.s, nullptr);
        MotionLine::updateStep(&dec, &minus.s, nullptr);
      }
      const double numeric = (distance(plus, X, h) - distance(minus, X, h)) / (2 * step);
      const double analytic = q < 9 ? jPose[std::size_t(q)] : jStep;
      EXPECT_NEAR(analytic, numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << "parameter " << q;
    }
  }
}

TEST(TranslationMotionLineSLMOptimizer, UpdatesAndMagnitudes) {
  std::array<double, 15> values{};
  PoseParameters::writeExtrinsic(pose(0.1, 0.2, 0.3, 1.0, 2.0, 2.0), values.data());
  values[12] = 0.3;
  values[13] = -0.4;
  double magnitude = 0.0;
  MotionLine::motionPoseMagnitude(values.data(), &magnitude);
  EXPECT_DOUBLE_EQ(magnitude, 13.934802532196045);

  // A turn without translation increment leaves t; m keeps its length.
  const std::array<double, 15> before = values;
  const std::array<double, 9> increment = {0.1, -0.2, 0.05, 0, 0, 0, 0.3, 0.1, -0.2};
  MotionLine::updateMotionPose(increment.data(), values.data(), nullptr);
  for (int i = 9; i < 12; ++i) EXPECT_EQ(values[std::size_t(i)], before[std::size_t(i)]);
  EXPECT_GT(std::fabs(values[0] - before[0]), 1e-3);
  EXPECT_NEAR(std::hypot(values[12], values[13], values[14]), 0.5, 1e-12);
  EXPECT_GT(std::fabs(values[14]), 1e-3);
  const std::array<double, 9> shift = {0, 0, 0, 0.5, -1.0, 2.0, 0, 0, 0};
  MotionLine::updateMotionPose(shift.data(), values.data(), nullptr);
  EXPECT_DOUBLE_EQ(values[9], before[9] + 0.5);
  EXPECT_DOUBLE_EQ(values[11], before[11] + 2.0);

  const double s = -0.5;
  MotionLine::stepMagnitude(&s, &magnitude);
  EXPECT_EQ(magnitude, -0.5);
}

TEST(TranslationMotionLineSLMOptimizer, SetUpStructure) {
  const auto start = extrinsic(pose(0, 0, 0, 0, 0, 0.5));
  const auto motion = extrinsic(pose(0, 0, 0, 0.02, 0, 0));
  {
    SCOPED_TRACE("no cameras");
    TranslationMotionLineSLMOptimizer o;
    o.setData({}, {}, {}, start, motion, stepValues({0.0, 1.0}));
    EXPECT_EQ(o.secondGroup.size(), 1u);
    EXPECT_EQ(o.firstGroup.size(), 2u);
    EXPECT_EQ(o.freeBlockCountFirst, 2u);
    EXPECT_EQ(o.freeBlockCountSecond, 1u);
    EXPECT_TRUE(o.errorIntermediates.empty());
    EXPECT_TRUE(o.measurements.empty());
    EXPECT_FALSE(o.reduceFirstGroup);
    EXPECT_EQ(o.getStepParameter(1)->getValuesConst()[0], 1.0);
    EXPECT_EQ(o.getStepParameter(1)->getUserValue(), 1u);
    EXPECT_EQ(o.getMotionPoseParameter()->getFreeDimension(), 9u);
    EXPECT_EQ(o.getMotionPoseParameter()->getValuesConst()[12], 0.02);
  }
  {
    SCOPED_TRACE("cameras without steps");
    TranslationMotionLineSLMOptimizer o;
    o.setData({intrinsics640()}, {{}}, {extrinsic(EuclideanTransform::identity())}, start, motion, {});
    EXPECT_TRUE(o.firstGroup.empty());
    EXPECT_TRUE(o.errorIntermediates.empty());
    EXPECT_TRUE(o.jacobianIntermediates.empty());
    EXPECT_EQ(o.measurementCount, 0u);
    EXPECT_EQ(o.LMOptimize(), 7);
  }
  {
    SCOPED_TRACE("two cameras, two steps");
    auto seen = std::make_shared<LineControlPointCorrespondencyContainer>();
    seen->push_back(controlPoint({0, 0, 0}, {0.01, 0, 0}, {{320, 242}, {320, 250}, {320, 230}}));
    seen->push_back(controlPoint({0, 0, 0}, {0.01, 0, 0}, {}));          // no hypotheses
    seen->push_back(controlPoint({0, 0, -0.6}, {0.01, 0, 0}, {{1, 1}}));  // behind the camera
    seen->push_back(controlPoint({0.01, 0, 0}, {0, 0, 0}, {{1, 1}}));     // edge without direction
    seen->push_back(controlPoint({0.01, 0, 0}, {0, 0.01, 0}, {{332, 240}}));
    TranslationMotionLineSLMOptimizer o;
    const MotionCorrespondences correspondences = {{seen, nullptr}, {nullptr, seen}};
    o.setData({intrinsics640(), intrinsics640()}, correspondences,
              {extrinsic(EuclideanTransform::identity()), extrinsic(pose(0, 0, 0, -0.2, 0, 0))}, start, motion,
              stepValues({0.0, 1.0}));
    EXPECT_EQ(o.errorIntermediates.size(), 4u);
    EXPECT_EQ(o.jacobianIntermediates.size(), 4u);
    ASSERT_EQ(o.measurements.size(), 4u);
    EXPECT_EQ(o.measurementCount, 4u);
    const auto& first = *o.measurements[0];
    EXPECT_EQ(first.getCandidateCount(), 3u);
    EXPECT_EQ(first.getSelectedWeight(), 1.0);
    EXPECT_EQ(first.getParameter1(), o.getStepParameter(0));
    EXPECT_EQ(first.getParameter2(), o.getMotionPoseParameter());
    EXPECT_EQ(o.measurements[3]->getParameter1(), o.getStepParameter(1));
  }
  {
    SCOPED_TRACE("sequences of different length");
    TranslationMotionLineSLMOptimizer o;
    EXPECT_THROW(o.setData({intrinsics640()}, {{nullptr}}, {extrinsic(EuclideanTransform::identity())}, start,
                           motion, stepValues({0.0, 1.0})),
                 InternalError);
    EXPECT_THROW(o.setData({intrinsics640()}, {}, {}, start, motion, {}), InternalError);
  }
}

TEST(TranslationMotionLineSLMOptimizer, RecoversPoseAndMotionFromTwoCamerasOverFiveSteps) {
  const EdgeTest::MotionScene scene = EdgeTest::makeMotionScene(5, 0.02, true);
  const auto steps = scene.steps();
  TranslationMotionLineSLMOptimizer o;
  o.allocateMemory(45 + 3 * 5 + 18 * 2 + 60 * 10 + 10 * 60 * 10);
  o.setData(scene.intrinsics, scene.correspondences, scene.cameras(), scene.startPose, scene.startMotion, steps);
  o.robustifier = MEstimator<1>::make(ROBUSTIFIER_LEASTSQUARES);
  o.Verbose = false;
  const int32_t code = o.LMOptimize();
  EXPECT_TRUE(code == 2 || code == 3) << code;
  EXPECT_LT(o.finalMeanError, 1e-8);

  ExtrinsicData resultPose;
  ExtrinsicData resultMotion;
  o.getResult(resultPose, resultMotion, steps);
  const Vector3 m = resultMotion.getT();
  const Vector3& m0 = scene.trueMotion;
  EXPECT_LT(std::hypot(m[0] - m0[0], m[1] - m0[1], m[2] - m0[2]), 0.01 * std::hypot(m0[0], m0[1], m0[2]));
  // The object's translation at each step, which the observations fix
  // (t and the s_k alone may trade a common shift along m).
  const Vector3 t = resultPose.getT();
  const Vector3 t0 = scene.truePose.getTranslation();
  for (std::size_t k = 0; k < scene.trueSteps.size(); ++k) {
    const double s = steps[k]->getValue();
    double error = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
      const double d = (t[i] + s * m[i]) - (t0[i] + scene.trueSteps[k] * m0[i]);
      error += d * d;
    }
    EXPECT_LT(std::sqrt(error), 1e-3) << "step " << k;
  }
  const auto R = resultPose.getRotationMatrix();
  const std::array<double, 15> expected = scene.truth();
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(R(r, c), expected[3 * r + c], 1e-4);
}

TEST(TranslationMotionLineSLMOptimizer, ResultWritesOnlyTheListedSteps) {
  TranslationMotionLineSLMOptimizer o;
  const auto start = extrinsic(pose(0, 0, 0, 0.1, 0.2, 0.5));
  const auto motion = extrinsic(pose(0, 0, 0, 0.02, 0, 0));
  o.setData({}, {}, {}, start, motion, stepValues({0.25, 0.5, 0.75}));
  o.getStepParameter(0)->getValues()[0] = 1.5;
  o.getStepParameter(2)->getValues()[0] = 2.5;
  const auto listed = stepValues({0.0});
  ExtrinsicData p;
  ExtrinsicData m;
  o.getResult(p, m, listed);
  EXPECT_EQ(listed[0]->getValue(), 1.5);
  EXPECT_NEAR(p.getT()[1], 0.2, 1e-12);
  EXPECT_NEAR(m.getT()[0], 0.02, 1e-12);
}
