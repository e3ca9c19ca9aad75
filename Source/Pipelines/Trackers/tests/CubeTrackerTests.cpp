/*
 * Runs the cube tracker node from loading to pose on rendered images of a cube. For each frame a
 * pose on an orbit is chosen, a second copy of the cube is rendered with it, and the node's result
 * is compared both with that pose and with one computed by OpenCV from the same image.
 * Configuration and intrinsics must be set before the frames, and each image has to be set before
 * apply. Errors are judged by their median, so a single poor view does not decide the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "TestSupport/KRVTestCharucoCubeOracle.h"
#include "Trackers/KRVCubeTracker_v1.h"

namespace KRV {
namespace {

namespace Keys = Pipeline::AutoConnect::Keys;

// Takes the angle from the relative rotation, which does not depend on the axis. The absolute
// value makes q and -q count as equal, and the minimum protects acos from rounding above 1; w =
// 0.5 gives 120 degrees.
double trackerRotationErrorDeg(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto q = a.getRotation() * b.getRotation().conjugate();
  return 2.0 * std::acos(std::min(1.0, std::fabs(q.w))) * 180.0 / M_PI;
}

// Takes its own copy because sorting reorders it. With an even count the upper of the two middle
// values is used, index 3 of 6. An empty list gives 0.0, which would look like a perfect result,
// so callers have to check for emptiness themselves.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST(CubeTracker, TracksARenderedCubeOnItsOrbit) {
  auto node = TypeFactory::createPipelineInterface("CubeTracker_v1");
  auto* tracker = dynamic_cast<CubeTracker_v1*>(node.get());
  // Must stop the test here, since every later step goes through this pointer.
  ASSERT_NE(tracker, nullptr);
  // Before load: lost, no debug image.
  EXPECT_TRUE(tracker->apply());
  EXPECT_EQ(tracker->getTrackingStateJson()["objects"][0]["state"].asString(), "lost");
  EXPECT_EQ(tracker->callGetter("DebugImage"), nullptr);

  Json::Value configuration;
  configuration["parameters"]["CubeSerial"] = "0001_00_09";
  EXPECT_TRUE(tracker->load(configuration).empty());
  // The configuration names only the cube, so this is the default for the required corners.
  EXPECT_EQ(tracker->getConfig().detection.minNbChessBoardCorners, 6u);
  // The renderer and OpenCV's oracle put pixel centres at integers; the
  // tracker gets the same camera in the SDK's convention (centres at
  // i + 0.5), its principal point half a pixel further.
  const IntrinsicData intrinsics(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 0.5, 0.5, 0.0);
  // 0.5 * 1280 is 640, and the shift makes it 640.5; in the rows 360 becomes 360.5. Passing the
  // unshifted camera to the tracker would bend every pose by half a pixel.
  const IntrinsicData sdkIntrinsics(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 640.5 / 1280, 360.5 / 720, 0.0);
  ASSERT_TRUE(tracker->callSetter(Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(sdkIntrinsics)));
  ASSERT_TRUE(tracker->callSetter(Keys::intrinsicDisplay, std::make_shared<IntrinsicDataPerspective>(sdkIntrinsics)));

  // A second copy of the cube for the renderer.
  Json::Value serial;
  // The tracker keeps its own cube inside its configuration. Rendering from a separate one keeps
  // the detection state of the two apart.
  serial["CubeSerial"] = "0001_00_09";
  CubeTrackerConfig scene = parseCubeTrackerConfig(serial);
  const cv::Vec3d centre = Testing::cubeCentre(*scene.cube);
  const int frames = 6;
  std::vector<double> translationErrors, rotationErrors, oracleTranslation, oracleRotation, ourTranslation;
  int expectedTracked = 0, tracked = 0;
  for (int i = 0; i < frames; ++i) {
    // Over the six frames the azimuth runs from 0.3 to 5.3 radians, most of a full turn, and the
    // distance from 0.6 to 0.9, so different sides of the cube come into view at different sizes.
    const double azimuth = 0.3 + 1.0 * i, elevation = 0.5 + 0.1 * std::sin(i), distance = 0.6 + 0.06 * i;
    const EuclideanTransform truth = Testing::orbitPose(centre, azimuth, elevation, distance);
    const Testing::CubeFrame frame = Testing::renderCube(*scene.cube, truth, intrinsics, 2, 1.0, 3.0, unsigned(i));
    // Writes the frames as PNG files when the variable is set, with its value as the prefix of the
    // path; the test result does not depend on it.
    if (const char* dump = std::getenv("KW_CUBE_DUMP")) cv::imwrite(std::string(dump) + std::to_string(i) + ".png", frame.image);
    ASSERT_TRUE(tracker->callSetter(Keys::image, Testing::greyImageOf(frame.image)));
    ASSERT_TRUE(tracker->apply());
    const Json::Value object = tracker->getTrackingStateJson()["objects"][0];
    EXPECT_EQ(object["name"].asString(), "Cube");
    EXPECT_EQ(uint64_t(object["numberOfCorrespondences"].asInt()), tracker->getNumberOfCorrespondences());
    const std::shared_ptr<ExtrinsicData> pose = tracker->getExtrinsicData();
    std::printf("frame %d: %d boards in view, %s with %d corners\n", i, frame.boardsInView,
                object["state"].asCString(), object["numberOfCorrespondences"].asInt());
    // Only views with two or more boards are required to be tracked. A single board may fail
    // without failing the test.
    if (frame.boardsInView >= 2) {
      ++expectedTracked;
      EXPECT_EQ(object["state"].asString(), "tracked") << i;
    }
    if (pose->isValid()) {
      ++tracked;
      const auto d = pose->getTransform().getTranslation() - truth.getTranslation();
      // Divides by the allowance for the distance, so frames at different distances can share one
      // median. At 0.6 the allowance is 0.0016, and a value of 1.0 means that it is just used up.
      translationErrors.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / (0.001 + 0.001 * distance));
      rotationErrors.push_back(trackerRotationErrorDeg(pose->getTransform(), truth));
      ourTranslation.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      // The oracle gets the unshifted intrinsics because it works in the renderer's convention. It
      // may find no pose, so its lists can be shorter than the tracker's.
      if (const auto oracle = Testing::openCVCubePose(*scene.cube, frame.image, intrinsics)) {
        const auto e = oracle->getTranslation() - truth.getTranslation();
        oracleTranslation.push_back(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
        oracleRotation.push_back(trackerRotationErrorDeg(*oracle, truth));
      }
    }
  }
  // Both counts guard against an empty success: without any tracked frame the medians would be 0.0
  // and pass their limits.
  EXPECT_GT(expectedTracked, 0);
  ASSERT_GT(tracked, 0);
  std::printf("median translation error %.2f of (1 mm + 0.1 %%), median rotation error %.3f deg\n",
              median(translationErrors), median(rotationErrors));
  EXPECT_LE(median(translationErrors), 1.0);
  EXPECT_LE(median(rotationErrors), 0.2);
  std::printf("against the OpenCV chain: translation %.3f vs %.3f mm, rotation %.3f vs %.3f deg (%zu frames)\n",
              1000 * median(ourTranslation), 1000 * median(oracleTranslation), median(rotationErrors),
              median(oracleRotation), oracleRotation.size());
  // An empty oracle list would give a median of 0.0 as the reference, and the comparisons below
  // would then say nothing useful.
  ASSERT_FALSE(oracleRotation.empty());
  // The tracker may be at most 10 % worse than the OpenCV chain, in translation as well as in
  // rotation.
  EXPECT_LE(median(ourTranslation), 1.1 * median(oracleTranslation));
  EXPECT_LE(median(rotationErrors), 1.1 * median(oracleRotation));

  // The debug drawing follows the attribute.
  EXPECT_EQ(tracker->callGetter("DebugImage"), nullptr);
  InitIssueList issues;
  EXPECT_TRUE(tracker->setAttribute("debugLevel", "1", issues));
  // The last image is still set, so one more apply is enough to produce the drawing.
  tracker->apply();
  auto debug = std::dynamic_pointer_cast<ImageRGBA>(tracker->callGetter("DebugImage"));
  ASSERT_TRUE(debug);
  EXPECT_EQ(debug->getWidth(), 1280u);
  EXPECT_FALSE(tracker->setAttribute("quality", "1", issues));
  std::string value;
  // Attributes can only be written here: reading fails even for a name that setAttribute has just
  // accepted.
  EXPECT_FALSE(tracker->getAttribute("debugLevel", &value));
  EXPECT_EQ(tracker->getIntrinsicData()->getIntrinsicData(), sdkIntrinsics);
}

// A configuration without parameters and one with an empty parameters object are both refused by
// an exception, not by entries in the returned issue list. The second must be a LoadingException,
// as the cube is not specified.
TEST(CubeTracker, LoadErrors) {
  auto node = TypeFactory::createPipelineInterface("CubeTracker_v1");
  ASSERT_TRUE(node);
  EXPECT_THROW(node->load(Json::Value(Json::objectValue)), Exception);
  Json::Value configuration;
  configuration["parameters"] = Json::Value(Json::objectValue);
  EXPECT_THROW(node->load(configuration), LoadingException);
}

}  // namespace
}  // namespace KRV
