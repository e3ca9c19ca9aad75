// Pose solvers and pose actions on planted poses: the iterative solver, the
// planar solver with its two solutions, the correspondence splitter and the
// point-pose choice between them; degenerate inputs.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <random>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"
#include "TrackingFramework/PoseCalculation/KRVPoseIterAction.h"
#include "TrackingFramework/PoseCalculation/KRVPosePlanarAction.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

// The x and y focal values differ, so a solver that mixes up the axes can't reproduce the planted
// pose.
IntrinsicData camera() { return IntrinsicData(Resolution(640, 480), 1.25, 1.6, 0.5, 0.5, 0.0); }

// The planted transform takes model points to camera coordinates: c = r * p + t.
struct Truth {
  Eigen::Matrix3d r;
  Eigen::Vector3d t;
};

// The axis is normalized because AngleAxisd expects a unit vector. Model points lie at most
// sqrt(3) = 1.73 from the origin, so with t.z = 6 their depths stay between 4.27 and 7.73 and no
// projection divides by zero or lands behind the camera.
Truth truth() {
  return {Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.3, 1.0, -0.2).normalized()).toRotationMatrix(),
          Eigen::Vector3d(0.1, -0.2, 6.0)};
}

// Correspondences of random model points (z = 0 for a planar target),
// projected by the truth.
HomgPointsCovCorrespondencyContainer scene(int n, bool planar, unsigned seed = 7, double noise = 0.0) {
  // The fixed seed makes repeated calls with the same arguments return the same scene, which tests
  // use to compare two solvers on equal data.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  const IntrinsicData k = camera();
  const Truth gt = truth();
  HomgPointsCovCorrespondencyContainer container;
  for (int i = 0; i < n; ++i) {
    // A planar scene draws no z, so from the second point on it differs from the general scene of
    // the same seed. The language doesn't fix the order in which the arguments are drawn, so
    // checks should rest on the planted pose, not on particular coordinates.
    const Eigen::Vector3d p(u(engine), u(engine), planar ? 0.0 : u(engine));
    const Eigen::Vector3d c = gt.r * p + gt.t;
    // The noise is drawn even when its factor is zero. The model points for a seed therefore stay
    // the same whatever noise level is asked for.
    const double x = k.getFx() * c.x() / c.z() + k.getCx() + noise * g(engine);
    const double y = k.getFy() * c.y() / c.z() + k.getCy() + noise * g(engine);
    container.push_back(HomgPointsCovCorrespondency(HomgPoint2d(x, y, 1.0), HomgPoint3d(p.x(), p.y(), p.z(), 1.0)));
  }
  return container;
}

// Compares matrix entries, which avoids the sign ambiguity of quaternions. The translation gets
// six times the tolerance, in line with the depth of 6: a tolerance of 1e-6 allows 6e-6 there.
void expectTruth(const EuclideanTransform& pose, double tolerance) {
  const Truth gt = truth();
  const auto r = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t[i], gt.t[i], tolerance * 6) << i;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), gt.r(i, j), tolerance) << i << "," << j;
  }
}

// Provides the data set an action reads from. The member order matters, since `scope` is
// initialized from `data`. The correspondences are copied in, so an action can't change the
// container of the test.
struct Scope {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  ActionScope scope{data, std::make_shared<ActionPipe>()};
  Scope(const HomgPointsCovCorrespondencyContainer& container, const IntrinsicData& intrinsics) {
    auto k = std::make_shared<IntrinsicDataPerspective>();
    k->getIntrinsicData() = intrinsics;
    data->set("K", k);
    data->set("C", std::make_shared<HomgPointsCovCorrespondencyContainer>(container));
  }
  // Throws when the key is absent, so a test also fails if the action never wrote its result.
  std::shared_ptr<ExtrinsicData> pose(const std::string& key) { return data->getOrThrow<ExtrinsicData>(key); }
};

template <typename A>
std::unique_ptr<A> action() {
  // Only the two input keys are set. Results go to the default output key, which is why the tests
  // read "ExtrCalcByCorrespondences".
  auto a = std::make_unique<A>();
  a->setKey(0, "K");
  a->setKey(1, "C");
  return a;
}

}  // namespace

TEST(PoseIter, PlantedPoseAndImagePointsWithW) {
  const HomgPointsCovCorrespondencyContainer container = scene(20, false);
  expectTruth(PoseIterAction::solve(container, camera(), false), 1e-6);
  HomgPointsCovCorrespondencyContainer scaled = container;
  // Scaling the whole vector turns (x, y, 1) into (3x, 3y, 3), the same image point. The pose
  // survives only if the solver divides by w instead of reading x and y directly.
  for (HomgPointsCovCorrespondency& c : scaled) c.get2DPoint().vector() *= 3.0;
  expectTruth(PoseIterAction::solve(scaled, camera(), false), 1e-6);
}

TEST(PoseIter, Failures) {
  // Three is one below the minimum of four. Without the inlier filter this throws, while the
  // filtered case further down returns an invalid pose.
  HomgPointsCovCorrespondencyContainer three = scene(3, false);
  try {
    PoseIterAction::solve(three, camera(), false);
    ADD_FAILURE();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(),
                 "PoseIterAction::solve: missing data or not enough correspondences or intrinsic params not calibrated");
  }
  // Six correspondences are enough, so here the exception can only come from the missing
  // calibration.
  IntrinsicData uncalibrated = camera();
  uncalibrated.calibrated(false);
  EXPECT_THROW(PoseIterAction::solve(scene(6, false), uncalibrated, false), RuntimeException);

  // Four entries pass the count check, but all share one model point. The failure therefore
  // appears inside the solver, in its first iteration, with a different message.
  HomgPointsCovCorrespondencyContainer same;
  for (int i = 0; i < 4; ++i)
    same.push_back(HomgPointsCovCorrespondency(HomgPoint2d(100 + i, 50, 1), HomgPoint3d(1, 2, 3, 1)));
  try {
    PoseIterAction::solve(same, camera(), false);
    ADD_FAILURE();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "Pose calculation not possible at iteration number 0");
  }

  // Inliers only: none, or fewer than four, give the identity marked invalid.
  HomgPointsCovCorrespondencyContainer flagged = scene(8, false);
  EXPECT_FALSE(PoseIterAction::solve(flagged, camera(), true).isValid());
  // Three flagged points are still one short of four, although the container holds eight. The
  // count is taken after filtering.
  for (int i = 0; i < 3; ++i) flagged[static_cast<std::size_t>(i)].setInlier(true);
  const EuclideanTransform fromThree = PoseIterAction::solve(flagged, camera(), true);
  EXPECT_FALSE(fromThree.isValid());
  EXPECT_EQ(fromThree.getTranslation(), Vector3(0, 0, 0));
}

TEST(PlanarPose, BothSolutionsWithTheSteeperNormalFirst) {
  const HomgPointsCovCorrespondencyContainer container = scene(12, true);
  const PoseSolutions solutions =
      computePoseFromCorrespondencies(correspondencePointers(container), camera(), false, 1000.0);
  EXPECT_TRUE(solutions.first.isValid());
  EXPECT_TRUE(solutions.second.isValid());
  // The container has no noise, so the first solution must match the planted pose closely; the
  // order of the two solutions is part of the contract.
  expectTruth(solutions.first, 1e-6);
  // The second solution also explains the points in front of the camera but
  // with a different rotation.
  const auto r2 = solutions.second.getRotationMatrix();
  double difference = 0;
  // The sum over the nine absolute differences only has to show that the solutions are distinct,
  // so that returning the same pose twice would fail.
  for (int i = 0; i < 9; ++i) difference += std::fabs(r2[i] - solutions.first.getRotationMatrix()[i]);
  EXPECT_GT(difference, 1e-3);

  // Scaling the model scales the translation only.
  HomgPointsCovCorrespondencyContainer big = container;
  // The image points stay as they are. Since r * (10p) + 10t = 10 * (r * p + t), the factor
  // cancels in the projection: the rotation is unchanged and the depth goes from 6 to 60.
  for (HomgPointsCovCorrespondency& c : big) {
    HomgPoint3d& p = c.get3DPoint();
    p.x() *= 10;
    p.y() *= 10;
    p.z() *= 10;
  }
  const PoseSolutions scaled = computePoseFromCorrespondencies(correspondencePointers(big), camera(), false, 1000.0);
  EXPECT_NEAR(scaled.first.getTranslation()[2], 10 * solutions.first.getTranslation()[2], 1e-5);
}

TEST(PlanarPose, DegenerateInputs) {
  // Three pairs can't determine a homography, so both poses come back invalid and no exception is
  // raised.
  const std::vector<OXM::Math::VectorF<double, 3>> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  PoseSolutions s = computePoseFromHomography(three, three, camera(), 1000.0);
  EXPECT_FALSE(s.first.isValid());
  EXPECT_FALSE(s.second.isValid());

  CapturedLog log;
  // Six pairs pass the count check, but all model points lie on the x axis and all image points on
  // row 200, which leaves the homography undetermined.
  std::vector<OXM::Math::VectorF<double, 3>> line, image;
  for (int i = 0; i < 6; ++i) {
    line.emplace_back(i, 0, 0);
    image.emplace_back(100 + 10 * i, 200, 1);
  }
  s = computePoseFromHomography(line, image, camera(), 1000.0);
  EXPECT_FALSE(s.first.isValid());
  EXPECT_FALSE(s.second.isValid());
  EXPECT_NE(log.lines.find("PoseAlgorithms::Planar::decomposeHomography(): points are colinear!\n"), std::string::npos)
      << log.lines;

  // Fewer image points than model points: refused with an ERROR line.
  std::vector<OXM::Math::VectorF<double, 3>> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  // Leaves four image points against the five of `square`. The lengths have to agree; the surplus
  // model point isn't silently dropped.
  image.resize(4);
  s = computePoseFromHomography(square, image, camera(), 1000.0);
  EXPECT_FALSE(s.first.isValid());
  EXPECT_NE(log.lines.find("4 image points for 5 model points"), std::string::npos);
}

TEST(PointPoseAction, AttributesKeysAndChoice) {
  PointPoseAction a;
  std::string value;
  // Index 2 is the output and has a default name, the inputs 0 and 1 start empty, and 3 lies past
  // the last key and yields a placeholder instead of an error.
  EXPECT_EQ(a.getKey(2), "ExtrCalcByCorrespondences");
  EXPECT_EQ(a.getKey(0), "");
  EXPECT_EQ(a.getKey(1), "");
  EXPECT_EQ(a.getKey(3), "undefKey");
  // Compared as a number, so the way the default is written as text may change.
  EXPECT_EQ(std::stod(a.getAttributes().getAttributeS("PlanarityThreshold")), 0.018);
  // Ties the default to that of the iterative action, so changing one without the other fails
  // here.
  EXPECT_EQ(a.getAttributes().getAttributeS("UseInliersOnly"), PoseIterAction().getAttributes().getAttributeS("UseInliersOnly"));
  EXPECT_EQ(a.getAttributes().getAttributeDescription("PlanarityThreshold"),
            "Threshold on Singular-Value-Ratio of 3d-Model points for choosing PosePlanar or PoseIter");
  EXPECT_EQ(a.getKeys()[2].description, "6 dof");

  // Planar target: the planar branch gives the planar action's first solution.
  const HomgPointsCovCorrespondencyContainer planar = scene(10, true);
  const EuclideanTransform viaPoint = PointPoseAction::computePose(planar, camera(), false, 0.018);
  const EuclideanTransform viaPlanar =
      computePoseFromCorrespondencies(correspondencePointers(planar), camera(), false, 1000.0).first;
  // Exact equality, with no tolerance, shows that the choice ran the same solver on the same data.
  // With z = 0 throughout, the smallest singular value vanishes and the ratio falls below 0.018.
  EXPECT_EQ(viaPoint.getTranslation(), viaPlanar.getTranslation());
  // Non-planar: the iterative solver.
  const HomgPointsCovCorrespondencyContainer general = scene(10, false);
  EXPECT_EQ(PointPoseAction::computePose(general, camera(), false, 0.018).getTranslation(),
            PoseIterAction::solve(general, camera(), false).getTranslation());

  // Three correspondences: identity, invalid, even when uncalibrated.
  IntrinsicData uncalibrated = camera();
  uncalibrated.calibrated(false);
  // The count is checked before the calibration: three points give an invalid pose, while ten
  // points with the same intrinsics throw. Swapping the two checks would break this case.
  EXPECT_FALSE(PointPoseAction::computePose(scene(3, false), uncalibrated, false, 0.018).isValid());
  try {
    PointPoseAction::computePose(general, uncalibrated, false, 0.018);
    ADD_FAILURE();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "PointPoseAction::apply() intrinsic params not calibrated.");
  }
}

TEST(PoseActions, ApplyThroughTheDataSet) {
  const HomgPointsCovCorrespondencyContainer planar = scene(10, true);
  {
    // Each block builds its own data set, so a pose found under the shared default key can't be
    // left over from the action before.
    Scope s(planar, camera());
    auto a = action<PointPoseAction>();
    ASSERT_TRUE(a->init(s.scope));
    ASSERT_TRUE(a->apply(s.scope));
    expectTruth(s.pose("ExtrCalcByCorrespondences")->getTransform(), 1e-6);
  }
  {
    Scope s(scene(10, false), camera());
    auto a = action<PoseIterAction>();
    ASSERT_TRUE(a->init(s.scope));
    ASSERT_TRUE(a->apply(s.scope));
    expectTruth(s.pose("ExtrCalcByCorrespondences")->getTransform(), 1e-6);
  }
  {
    Scope s(planar, camera());
    auto a = action<PosePlanarAction>();
    // The fourth key is optional and receives the second planar solution.
    a->setKey(3, "Alt");
    ASSERT_TRUE(a->init(s.scope));
    ASSERT_TRUE(a->apply(s.scope));
    expectTruth(s.pose("ExtrCalcByCorrespondences")->getTransform(), 1e-6);
    EXPECT_TRUE(s.pose("Alt")->getTransform().isValid());
  }
}

TEST(PoseActions, PlanarActionRefusals) {
  // The refusal messages must pass the log level to be captured. The logger is shared by the whole
  // process, so the level is set back at the end for the tests that follow.
  Log::the().setLogLevel(LOG_DEBUG);
  CapturedLog log;
  Scope s(scene(3, true), camera());
  auto a = action<PosePlanarAction>();
  a->setKey(3, "Alt");
  // The alternative output gets a valid, recognizable pose beforehand. After the refusal the main
  // output must be invalid, while this one must keep its flag and its translation (1, 2, 3).
  auto alternative = s.data->getOrCreate<ExtrinsicData>("Alt");
  EuclideanTransform marked = EuclideanTransform::identity();
  marked.setTranslation(Vector3(1, 2, 3));
  alternative->setTransform(marked);
  EXPECT_FALSE(a->apply(s.scope));
  EXPECT_NE(log.lines.find("PosePlanarAction: CorrespondencyContainer has not enough correspondences (3)\n"),
            std::string::npos);
  EXPECT_FALSE(s.pose("ExtrCalcByCorrespondences")->getTransform().isValid());
  EXPECT_TRUE(alternative->getTransform().isValid());
  EXPECT_EQ(alternative->getTransform().getTranslation(), Vector3(1, 2, 3));

  IntrinsicData uncalibrated = camera();
  uncalibrated.calibrated(false);
  // Five points are enough, which leaves the calibration as the reason. This action reports it
  // with false and a log line, where PointPoseAction::computePose throws.
  Scope u(scene(5, true), uncalibrated);
  EXPECT_FALSE(a->apply(u.scope));
  EXPECT_NE(log.lines.find("PosePlanarAction::apply() intrinsic params not calibrated.\n"), std::string::npos);
  Log::the().setLogLevel(LOG_WARNING);
}
