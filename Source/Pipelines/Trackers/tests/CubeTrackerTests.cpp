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
#include "Trackers/KRVCubeTracker_v1.h"

namespace KRV {
namespace {

namespace Keys = Pipeline::AutoConnect::Keys;

std::shared_ptr<ImageGREY> toGrey(const cv::Mat& mat) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(uint32_t(mat.cols), uint32_t(mat.rows));
  for (int r = 0; r < mat.rows; ++r)
    std::memcpy(reinterpret_cast<uint8_t*>(image->getPixels()) + size_t(r) * size_t(mat.cols), mat.ptr(r),
                size_t(mat.cols));
  return image;
}

/// The centre of the cube's board corners.
cv::Vec3d cubeCentre(CharucoCube& cube) {
  cv::Vec3d sum(0, 0, 0);
  int n = 0;
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    board->updateCorrespondencies();
    for (const auto& c : *board->getCorrespondences()) {
      const auto& p = c.get3DPoint();
      sum += cv::Vec3d(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
      ++n;
    }
  }
  return sum / std::max(n, 1);
}

/// Camera from cube for a camera at `distance` from the centre in direction
/// (azimuth, elevation), looking at the centre.
EuclideanTransform orbitPose(const cv::Vec3d& centre, double azimuth, double elevation, double distance) {
  const cv::Vec3d direction(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                            std::sin(elevation));
  const cv::Vec3d position = centre + distance * direction;
  const cv::Vec3d z = cv::normalize(centre - position);
  cv::Vec3d x = cv::normalize(z.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d y = z.cross(x);
  OXM::Math::MatrixF<double, 3, 3> R;
  for (int c = 0; c < 3; ++c) {
    R(0, c) = x[c];
    R(1, c) = y[c];
    R(2, c) = z[c];
  }
  const cv::Vec3d t = -cv::Vec3d(x.dot(position), y.dot(position), z.dot(position));
  EuclideanTransform pose;
  pose.setRotationMatrix(R);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t[0], t[1], t[2]));
  pose.setValid(true);
  return pose;
}

double trackerRotationErrorDeg(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto q = a.getRotation() * b.getRotation().conjugate();
  return 2.0 * std::acos(std::min(1.0, std::fabs(q.w))) * 180.0 / M_PI;
}

/// The OpenCV chain on the same frame: per board its markers
/// (cv::aruco::detectMarkers) and ChArUco corners (interpolateCornersCharuco),
/// then one solvePnP over all of them with the cube geometry. The cube's 2 x 2
/// boards have a single inner ChArUco corner each, so the markers' corners
/// take part as well.
std::optional<EuclideanTransform> openCVCube(CharucoCube& cube, const cv::Mat& image, const IntrinsicData& intrinsics) {
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> pixels;
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    const Testing::BoardPlane plane = Testing::boardPlane(*board);
    auto cubePoint = [&](const cv::Point3f& p) {
      const cv::Vec3d x = plane.origin + double(p.x) * plane.ex + double(p.y) * plane.ey;
      return cv::Point3d(x[0], x[1], x[2]);
    };
    const auto& cvBoard = board->getCVCharucoBoard();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(image, cvBoard->dictionary, corners, ids);
    std::vector<std::vector<cv::Point2f>> own;
    std::vector<int> ownIds;
    for (size_t k = 0; k < ids.size(); ++k) {
      const auto it = std::find(cvBoard->ids.begin(), cvBoard->ids.end(), ids[k]);
      if (it == cvBoard->ids.end()) continue;
      own.push_back(corners[k]);
      ownIds.push_back(ids[k]);
      const auto& objectCorners = cvBoard->objPoints[size_t(it - cvBoard->ids.begin())];
      for (int c = 0; c < 4; ++c) {
        object.push_back(cubePoint(objectCorners[size_t(c)]));
        pixels.emplace_back(corners[k][size_t(c)].x, corners[k][size_t(c)].y);
      }
    }
    if (own.empty()) continue;
    std::vector<cv::Point2f> charucoCorners;
    std::vector<int> charucoIds;
    cv::aruco::interpolateCornersCharuco(own, ownIds, image, cvBoard, charucoCorners, charucoIds);
    for (size_t k = 0; k < charucoIds.size(); ++k) {
      object.push_back(cubePoint(cvBoard->chessboardCorners[size_t(charucoIds[k])]));
      pixels.emplace_back(charucoCorners[k].x, charucoCorners[k].y);
    }
  }
  if (object.size() < 6) return std::nullopt;
  const auto& K = intrinsics.getK();
  const cv::Mat camera = (cv::Mat_<double>(3, 3) << K[0], K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8]);
  cv::Mat rvec, tvec;
  if (!cv::solvePnP(object, pixels, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_SQPNP)) return std::nullopt;
  cv::solvePnPRefineLM(object, pixels, camera, cv::noArray(), rvec, tvec);
  return EuclideanTransform(
      OXM::Math::VectorF<double, 3>(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)),
      rotationVectorToQuaternion(
          OXM::Math::VectorF<double, 3>(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2))),
      true);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST(CubeTracker, TracksARenderedCubeOnItsOrbit) {
  auto node = TypeFactory::createPipelineInterface("CubeTracker_v1");
  auto* tracker = dynamic_cast<CubeTracker_v1*>(node.get());
  ASSERT_NE(tracker, nullptr);
  // Before load: lost, no debug image.
  EXPECT_TRUE(tracker->apply());
  EXPECT_EQ(tracker->getTrackingStateJson()["objects"][0]["state"].asString(), "lost");
  EXPECT_EQ(tracker->callGetter("DebugImage"), nullptr);

  Json::Value configuration;
  configuration["parameters"]["CubeSerial"] = "0001_00_09";
  EXPECT_TRUE(tracker->load(configuration).empty());
  EXPECT_EQ(tracker->getConfig().detection.minNbChessBoardCorners, 6u);
  const IntrinsicData intrinsics(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 0.5, 0.5, 0.0);
  ASSERT_TRUE(tracker->callSetter(Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(intrinsics)));
  ASSERT_TRUE(tracker->callSetter(Keys::intrinsicDisplay, std::make_shared<IntrinsicDataPerspective>(intrinsics)));

  // A second copy of the cube for the renderer.
  Json::Value serial;
  serial["CubeSerial"] = "0001_00_09";
  CubeTrackerConfig scene = parseCubeTrackerConfig(serial);
  const cv::Vec3d centre = cubeCentre(*scene.cube);
  const int frames = 6;
  std::vector<double> translationErrors, rotationErrors, oracleTranslation, oracleRotation, ourTranslation;
  int expectedTracked = 0, tracked = 0;
  for (int i = 0; i < frames; ++i) {
    const double azimuth = 0.3 + 1.0 * i, elevation = 0.5 + 0.1 * std::sin(i), distance = 0.6 + 0.06 * i;
    const EuclideanTransform truth = orbitPose(centre, azimuth, elevation, distance);
    const Testing::CubeFrame frame = Testing::renderCube(*scene.cube, truth, intrinsics, 2, 1.0, 3.0, unsigned(i));
    if (const char* dump = std::getenv("KW_CUBE_DUMP")) cv::imwrite(std::string(dump) + std::to_string(i) + ".png", frame.image);
    ASSERT_TRUE(tracker->callSetter(Keys::image, toGrey(frame.image)));
    ASSERT_TRUE(tracker->apply());
    const Json::Value object = tracker->getTrackingStateJson()["objects"][0];
    EXPECT_EQ(object["name"].asString(), "Cube");
    EXPECT_EQ(uint64_t(object["numberOfCorrespondences"].asInt()), tracker->getNumberOfCorrespondences());
    const std::shared_ptr<ExtrinsicData> pose = tracker->getExtrinsicData();
    std::printf("frame %d: %d boards in view, %s with %d corners\n", i, frame.boardsInView,
                object["state"].asCString(), object["numberOfCorrespondences"].asInt());
    if (frame.boardsInView >= 2) {
      ++expectedTracked;
      EXPECT_EQ(object["state"].asString(), "tracked") << i;
    }
    if (pose->isValid()) {
      ++tracked;
      const auto d = pose->getTransform().getTranslation() - truth.getTranslation();
      translationErrors.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / (0.001 + 0.001 * distance));
      rotationErrors.push_back(trackerRotationErrorDeg(pose->getTransform(), truth));
      ourTranslation.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      if (const auto oracle = openCVCube(*scene.cube, frame.image, intrinsics)) {
        const auto e = oracle->getTranslation() - truth.getTranslation();
        oracleTranslation.push_back(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
        oracleRotation.push_back(trackerRotationErrorDeg(*oracle, truth));
      }
    }
  }
  EXPECT_GT(expectedTracked, 0);
  ASSERT_GT(tracked, 0);
  std::printf("median translation error %.2f of (1 mm + 0.1 %%), median rotation error %.3f deg\n",
              median(translationErrors), median(rotationErrors));
  EXPECT_LE(median(translationErrors), 1.0);
  EXPECT_LE(median(rotationErrors), 0.2);
  std::printf("against the OpenCV chain: translation %.3f vs %.3f mm, rotation %.3f vs %.3f deg (%zu frames)\n",
              1000 * median(ourTranslation), 1000 * median(oracleTranslation), median(rotationErrors),
              median(oracleRotation), oracleRotation.size());
  ASSERT_FALSE(oracleRotation.empty());
  EXPECT_LE(median(ourTranslation), 1.1 * median(oracleTranslation));
  EXPECT_LE(median(rotationErrors), 1.1 * median(oracleRotation));

  // The debug drawing follows the attribute.
  EXPECT_EQ(tracker->callGetter("DebugImage"), nullptr);
  InitIssueList issues;
  EXPECT_TRUE(tracker->setAttribute("debugLevel", "1", issues));
  tracker->apply();
  auto debug = std::dynamic_pointer_cast<ImageRGBA>(tracker->callGetter("DebugImage"));
  ASSERT_TRUE(debug);
  EXPECT_EQ(debug->getWidth(), 1280u);
  EXPECT_FALSE(tracker->setAttribute("quality", "1", issues));
  std::string value;
  EXPECT_FALSE(tracker->getAttribute("debugLevel", &value));
  EXPECT_EQ(tracker->getIntrinsicData()->getIntrinsicData(), intrinsics);
}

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
