// The bundled box demo's data: the trajectory file is the scenario the
// configuration describes, the scenario check refuses sequences that break
// it, and the silhouette check measures corners where a render puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "ApplicationFramework/KRVInitPose.h"
#include "DataBases/KRVJsonUtils.h"
#include "DemoScenario.h"
#include "DemoTrajectory.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "SilhouetteCorners.h"

using namespace KRV;

namespace {

const std::string kData = KW_HOST_DATA_DIR;

struct BundledData {
  Json::Value parameters;
  Demo::Pose initPose;
  std::vector<WorkSpace::Definition> workspaces;
  std::vector<Demo::Pose> trajectory;
};

const BundledData& bundled() {
  static const BundledData data = [] {
    BundledData d;
    const Json::Value config = JsonUtils::parse(FileSystemUtils::readFile("file:" + kData + "/boxTracker.json"));
    d.parameters = config["tracker"]["parameters"];
    InitIssueList issues;
    const EuclideanTransform init = parseInitPose(d.parameters["initPose"], issues);
    const auto& q = init.getRotation();
    const auto t = init.getTranslation();
    d.initPose.q = Eigen::Quaterniond(q.w, q.x, q.y, q.z).normalized();
    d.initPose.t = Eigen::Vector3d(t[0], t[1], t[2]);
    d.workspaces = WorkSpace::parseWorkSpacesConfig(d.parameters["workSpaceDefinition"]);
    d.trajectory = Demo::readPoseFile(kData + "/boxTrajectory.txt");
    return d;
  }();
  return data;
}

TEST(DemoData, TheBundledTrajectoryIsTheScenarioOfTheConfiguration) {
  const BundledData& d = bundled();
  EXPECT_EQ(d.parameters["metric"].asString(), "mm");
  EXPECT_TRUE(d.parameters["synchronous"].asBool());
  ASSERT_EQ(d.workspaces.size(), 1u);
  const std::vector<std::string> failures = Demo::checkBoxScenario(d.trajectory, d.initPose, d.workspaces[0]);
  for (const std::string& f : failures) ADD_FAILURE() << f;

  // The file is what the code makes (so that a change of one shows), and
  // the configured start pose is the code's.
  const std::vector<Demo::Pose> made = Demo::makeBoxTrajectory();
  ASSERT_EQ(made.size(), d.trajectory.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_LT(Demo::rotationDistance(made[i], d.trajectory[i]), 1e-5) << i;
    EXPECT_LT((made[i].t - d.trajectory[i].t).norm(), 1e-5) << i;
  }
  EXPECT_LT(Demo::rotationDistance(Demo::boxInitPose(), d.initPose), 1e-6);
  EXPECT_LT((Demo::boxInitPose().t - d.initPose.t).norm(), 1e-9);
}

TEST(DemoData, TheBundledConfigurationIsReadWithoutIssues) {
  const BundledData& d = bundled();
  const auto [config, issues] = ModelTrackerConfig::parseModelTrackerConfig(d.parameters, ModelTrackerConfig());
  EXPECT_TRUE(issues.empty()) << issues.toJson().toStyledString();
  EXPECT_EQ(config.metric, 1.0f);
  EXPECT_TRUE(config.synchronous);
  ASSERT_EQ(config.models.size(), 1u);
  EXPECT_EQ(config.models[0].uri.value_or(""), "project-dir:box.obj");
  ASSERT_TRUE(config.initPose.has_value());
  ASSERT_TRUE(config.workspace);
  ASSERT_EQ(config.workspace->size(), 1u);
  EXPECT_EQ(config.autoInit.cacheDir, "project-dir:autoInitCache/");
  EXPECT_TRUE(config.autoInit.learnSynchronously);
  EXPECT_EQ(config.autoInit.maxImageSize, 480);
}

TEST(DemoData, TheScenarioCheckRefusesBrokenSequences) {
  const BundledData& d = bundled();
  const struct {
    const char* name;
    std::function<void(std::vector<Demo::Pose>&)> breakIt;
    const char* failure;
  } cases[] = {
      {"start far from the init pose", [](auto& p) { p[0].t.z() += 8.0; },
       "frame 0 is 6.00 mm and 2.00 deg from the init pose (limits 5 mm, 3 deg)"},
      {"orbit too steep", [](auto& p) { p[20] = Demo::viewOfBox(0.0, 40.0, 450.0); },
       "frame 20: yaw 0.00, pitch 40.00 deg outside +-35, 20...35"},
      {"orbit too near", [](auto& p) { p[30] = Demo::viewOfBox(0.0, 30.0, 390.0); },
       "frame 30: distance 390.0 mm outside 400...500"},
      {"box cut by the border", [](auto& p) { p[1].t.x() += 190.0; }, "frame 1: the box is not fully in view"},
      {"box still visible outside", [](auto& p) { p[65] = p[70]; }, "frame 65: the box is not fully outside"},
      {"re-entry at an orbit view", [](auto& p) { p[80] = p[25]; },
       "frame 80 is 0.00 deg from the init pose or an orbit pose (at least 30)"},
      {"re-entry outside the workspace", [](auto& p) { p[90] = Demo::viewOfBox(-100.0, 28.0, 465.0); },
       "frame 90 is seen from theta 62.0, phi 350.0 deg, outside the workspace"},
      {"too few frames", [](auto& p) { p.pop_back(); }, "99 poses instead of 100"},
  };
  for (const auto& c : cases) {
    std::vector<Demo::Pose> poses = d.trajectory;
    c.breakIt(poses);
    const std::vector<std::string> failures = Demo::checkBoxScenario(poses, d.initPose, d.workspaces[0]);
    ASSERT_FALSE(failures.empty()) << c.name;
    EXPECT_EQ(failures.front(), c.failure) << c.name;
  }
}

/// Coverage of the box outline at `pose`, drawn independently of the engine:
/// the projected corners' convex hull filled at 16 x 16 samples per pixel and
/// averaged, with pixel (i, j) covering [i, i + 1] x [j, j + 1].
cv::Mat drawnCoverage(const Demo::Pose& pose, cv::Point2d shift = {0, 0}) {
  constexpr int s = 16;
  std::vector<cv::Point2f> corners;
  for (const cv::Point2d& p : Demo::projectBoxCorners(pose)) corners.emplace_back(float(p.x + shift.x), float(p.y + shift.y));
  std::vector<cv::Point2f> hull;
  cv::convexHull(corners, hull);
  // OpenCV convention corner c is at c + 0.5 in area coordinates; a fine
  // pixel k has its centre at (k + 0.5) / s there.
  std::vector<cv::Point> fine;
  for (const cv::Point2f& p : hull)
    fine.emplace_back(int(std::lround(((p.x + 0.5) * s - 0.5) * 16)), int(std::lround(((p.y + 0.5) * s - 0.5) * 16)));
  cv::Mat mask = cv::Mat::zeros(Demo::kHeight * s, Demo::kWidth * s, CV_8UC1);
  cv::fillConvexPoly(mask, fine, cv::Scalar(255), cv::LINE_8, 4);
  cv::Mat coverage;
  cv::resize(mask, coverage, cv::Size(Demo::kWidth, Demo::kHeight), 0, 0, cv::INTER_AREA);
  return coverage;
}

TEST(DemoData, SilhouetteCornersAreMeasuredWhereTheOutlineHasThem) {
  const BundledData& d = bundled();
  for (int frame : {0, 25, 49, 75, 99}) {
    const Demo::Pose& pose = d.trajectory[std::size_t(frame)];
    const Demo::CornerComparison exact = Demo::compareSilhouetteCorners(drawnCoverage(pose), pose);
    EXPECT_EQ(exact.failure, "") << frame;
    EXPECT_GE(exact.measured, 4) << frame;
    EXPECT_LT(exact.largestDeviation, 0.1) << frame;
    // An outline 0.7 px off (a half-pixel convention error in both axes) fails.
    const Demo::CornerComparison shifted = Demo::compareSilhouetteCorners(drawnCoverage(pose, {0.5, 0.5}), pose);
    EXPECT_NE(shifted.failure, "") << frame;
  }
  // Cut by the image border: the corners the image makes are not measured.
  Demo::Pose leaving = d.trajectory[55];
  const Demo::CornerComparison cut = Demo::compareSilhouetteCorners(drawnCoverage(leaving), leaving);
  EXPECT_EQ(cut.failure, "");
  // Nothing in view: nothing measured, nothing required.
  const Demo::CornerComparison outside =
      Demo::compareSilhouetteCorners(drawnCoverage(d.trajectory[65]), d.trajectory[65]);
  EXPECT_EQ(outside.failure, "");
  EXPECT_EQ(outside.measured, 0);
  // An empty render of a box in view fails.
  const Demo::CornerComparison missing =
      Demo::compareSilhouetteCorners(cv::Mat::zeros(Demo::kHeight, Demo::kWidth, CV_8UC1), d.trajectory[0]);
  EXPECT_NE(missing.failure, "");
}

}  // namespace
