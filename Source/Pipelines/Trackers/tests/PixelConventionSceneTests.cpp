// Image points found by the OpenCV-based detections (chessboard corners,
// square markers, ChArUco boards and cubes) meet the SDK's intrinsics in one
// pixel convention: rendered scenes whose truth is given in the SDK's
// convention (pixel (i, j) covers [i, i + 1] x [j, j + 1], the principal
// point of a centred camera at (width / 2, height / 2)) come out with no
// half-pixel shift, neither in the corners the SDK reports nor in the poses
// it computes from them. The renderers put pixel centres at integers, so
// they draw with the SDK camera's principal point moved by -0.5.
// One table: per scene the mean corner offset in x and y, the RMS corner
// distance and the pose's error at the object's centre across and along the
// view.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <json/json.h>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCharucoDetection.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVMarker.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "TestSupport/KRVTestMarkerScene.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"
#include "Trackers/KRVCameraCalibration_v1.h"
#include "Trackers/KRVCubePoseEstimation.h"

using namespace KRV;

namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

/// The SDK camera of every scene, in the SDK's convention, and the matrix
/// the renderers (pixel centres at integers) draw it with.
struct SceneCamera {
  int width = 1280, height = 720;
  double focal = 1000.0;
  IntrinsicData sdk() const {
    return IntrinsicData(Resolution(uint64_t(width), uint64_t(height)), focal / width, focal / height, 0.5, 0.5, 0.0);
  }
  cv::Matx33d render() const {
    return cv::Matx33d(focal, 0, 0.5 * width - 0.5, 0, focal, 0.5 * height - 0.5, 0, 0, 1);
  }
  /// A camera point in SDK pixels.
  cv::Point2d project(const Vector3& x) const {
    return {focal * x[0] / x[2] + 0.5 * width, focal * x[1] / x[2] + 0.5 * height};
  }
};

/// What one scene gave: corner offsets from the truth (found minus true, in
/// SDK pixels) and the pose's error at the object's centre, millimetres.
struct Outcome {
  std::vector<cv::Point2d> offsets;
  bool posed = false;
  double acrossMm = NAN;  // error perpendicular to the view axis
  double alongMm = NAN;   // error along it
};

cv::Point2d meanOf(const std::vector<cv::Point2d>& v) {
  cv::Point2d sum(0, 0);
  for (const cv::Point2d& p : v) sum += p;
  return v.empty() ? cv::Point2d(NAN, NAN) : sum / double(v.size());
}

double rmsOf(const std::vector<cv::Point2d>& v) {
  double sum = 0;
  for (const cv::Point2d& p : v) sum += p.dot(p);
  return v.empty() ? NAN : std::sqrt(sum / double(v.size()));
}

/// The pose error at `centre` (object coordinates), in the units of the
/// poses times `toMm`.
void poseError(Outcome& out, const EuclideanTransform& found, const EuclideanTransform& truth, const Vector3& centre,
               double toMm) {
  out.posed = found.isValid();
  const Vector3 a = found * centre, b = truth * centre;
  const Vector3 d = a - b;
  const double length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double along = (d[0] * b[0] + d[1] * b[1] + d[2] * b[2]) / length;
  const double all = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  out.alongMm = std::fabs(along) * toMm;
  out.acrossMm = std::sqrt(std::max(0.0, all * all - along * along)) * toMm;
}

EuclideanTransform transformOf(const cv::Matx33d& R, const cv::Vec3d& t) {
  return Testing::rigidTransform(R, t);
}

cv::Matx33d rotation(const cv::Vec3d& rvec) {
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  return R;
}

// ---- chessboard: the camera-calibration node's "getPoints" and board pose ----

Outcome chessboardScene(const SceneCamera& camera, const cv::Vec3d& rvec, const cv::Vec3d& t) {
  constexpr double kSquare = 28.5;
  Testing::ChessboardStyle style;
  style.squareSide = kSquare;
  style.blurSigma = 0.8;
  const Testing::ChessboardImage board = Testing::renderChessboard(
      cv::Size(camera.width, camera.height), Testing::poseBoardToImage(camera.render(), rvec, t), style);

  CameraCalibration_v1 node;
  Json::Value configuration(Json::objectValue);
  configuration["parameters"] = Json::Value(Json::objectValue);
  node.load(configuration);
  EXPECT_TRUE(node.init());
  auto display = std::make_shared<IntrinsicDataPerspective>();
  display->getIntrinsicData() = camera.sdk();
  node.callSetter("intrinsicDisplay", display);
  JsonCommandDescription run;
  run.name = "run";
  node.processJsonCommand(run);
  const auto image = Testing::rgbaImageOf(board.image);
  AbstractApplication::the()->step();
  node.callSetter("image", image);
  node.callSetter("imageDisplay", image);
  node.apply();

  Outcome out;
  JsonCommandDescription getPoints;
  getPoints.name = "getPoints";
  const Json::Value points = node.processJsonCommand(getPoints);
  // The corners may come in grid order or turned by 180 degrees: each is
  // compared with the nearest true corner.
  for (const Json::Value& p : points) {
    const cv::Point2d found(p[0].asDouble(), p[1].asDouble());
    cv::Point2d best(1e9, 1e9);
    for (const cv::Point2d& c : board.corners) {
      const cv::Point2d truth(c.x + 0.5, c.y + 0.5);
      if (cv::norm(found - truth) < cv::norm(best)) best = found - truth;
    }
    out.offsets.push_back(best);
  }
  EXPECT_EQ(points.size(), board.corners.size());
  // The node's board has squares of 0.5 and its centre at the origin; the
  // centre's position does not depend on the corners' order.
  const std::shared_ptr<ExtrinsicData> pose = node.getExtrinsicData();
  const double toBoard = 0.5 / kSquare;
  EuclideanTransform found = pose->getTransform();
  found.setValid(pose->isValid());
  poseError(out, found, transformOf(rotation(rvec), t * toBoard), Vector3(0, 0, 0), 1.0 / toBoard);
  return out;
}

// ---- marker: the marker detection action's corners and the pose from them ----

Outcome markerScene(const SceneCamera& camera, const cv::Vec3d& rvec, const cv::Vec3d& t) {
  const cv::aruco::PREDEFINED_DICTIONARY_NAME dictionary = cv::aruco::DICT_4X4_50;
  const Testing::MarkerBoard board = Testing::makeMarkerBoard(
      {0},
      [&](int id, int side) {
        cv::Mat drawing;
        cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(dictionary), id, side, drawing, 1);
        return drawing;
      },
      1, 6);
  // Texture (u, v) -> marker plane (x right, y up, millimetres), its centre
  // at the origin.
  constexpr double kMmPerTexel = 0.5;
  const double cu = 0.5 * (board.texture.cols - 1), cv_ = 0.5 * (board.texture.rows - 1);
  const cv::Matx33d planeFromTexture(kMmPerTexel, 0, -kMmPerTexel * cu, 0, -kMmPerTexel, kMmPerTexel * cv_, 0, 0, 1);
  const cv::Matx33d R = rotation(rvec);
  const cv::Matx33d cameraFromPlane(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  Testing::MarkerSceneOptions options;
  options.imageSize = cv::Size(camera.width, camera.height);
  options.blurSigma = 0.8;
  options.noiseSigma = 0.0;
  std::mt19937 rng(3);
  const Testing::MarkerScene scene =
      Testing::renderMarkerScene(board, camera.render() * cameraFromPlane * planeFromTexture, options, rng);

  auto marker = std::make_shared<Marker>();
  marker->setMarkerSamples(6);
  cv::Mat drawing;
  cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(dictionary), 0, 60, drawing, 1);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) marker->setCell(r, c, drawing.at<uint8_t>(r * 10 + 5, c * 10 + 5) > 127 ? 1 : 0);
  for (int k = 0; k < 4; ++k) {
    const cv::Vec3d p = planeFromTexture * cv::Vec3d(board.corners[0][size_t(k)].x, board.corners[0][size_t(k)].y, 1);
    marker->getPoints3D()[size_t(k)] = HomgPoint3Covd(p[0], p[1], 0.0, 1.0);
  }
  auto object = std::make_shared<TrackedObject>();
  object->set("Marker", marker);
  auto world = std::make_shared<World>();
  world->set("Object", object);
  ActionScope scope{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  scope.dataSet->set("World", world);
  scope.dataSet->set("ImageRGB", Testing::greyImageOf(scene.image));
  OCVMarkerDetectAction action;
  action.getAttributes().setAttributeS("UseKrvCornerRefinement", "1");
  action.getAttributes().setAttributeS("UseAdaptiveRefinementSize", "1");
  EXPECT_TRUE(action.apply(scope));

  Outcome out;
  EXPECT_TRUE(marker->isDetected());
  if (!marker->isDetected()) return out;
  const auto& correspondences = *marker->getCorrespondences();
  for (int k = 0; k < 4; ++k) {
    const HomgPoint2d& p = correspondences.elements()[size_t(k)].get2DPoint();
    const cv::Point2d truth(scene.markers[0].corners[size_t(k)].x + 0.5, scene.markers[0].corners[size_t(k)].y + 0.5);
    out.offsets.push_back(cv::Point2d(p.x() / p.w(), p.y() / p.w()) - truth);
  }
  const EuclideanTransform pose = PointPoseAction::computePose(correspondences, camera.sdk(), false, 0.018);
  poseError(out, pose, transformOf(R, t), Vector3(0, 0, 0), 1.0);
  return out;
}

// ---- ChArUco: one board's corners and pose, and the whole cube's pose ----

/// The SDK pixel offsets of the valid corners in `container` from their
/// true projections.
void cornerOffsets(Outcome& out, const Marker::CorrespondenceContainer& container, const SceneCamera& camera,
                   const EuclideanTransform& truth) {
  for (const HomgPointsCovCorrespondency& c : container) {
    if (!c.isInlier()) continue;
    const HomgPoint3d& X = c.get3DPoint();
    const Vector3 x = truth * Vector3(X.x() / X.w(), X.y() / X.w(), X.z() / X.w());
    const HomgPoint2d& p = c.get2DPoint();
    out.offsets.push_back(cv::Point2d(p.x() / p.w(), p.y() / p.w()) - camera.project(x));
  }
}

Vector3 centroidOf(const Marker::CorrespondenceContainer& container) {
  Vector3 sum(0, 0, 0);
  double n = 0;
  for (const HomgPointsCovCorrespondency& c : container) {
    if (!c.isInlier()) continue;
    const HomgPoint3d& X = c.get3DPoint();
    sum += Vector3(X.x() / X.w(), X.y() / X.w(), X.z() / X.w());
    n += 1;
  }
  return n > 0 ? sum * (1.0 / n) : sum;
}

struct CubeSetup {
  CubeTrackerConfig config;
  EuclideanTransform truth;
  CubeInput input;
};

CubeSetup renderedCube(const SceneCamera& camera, double azimuth, double elevation, double distance) {
  Json::Value parameters(Json::objectValue);
  parameters["CubeSerial"] = "0001_00_09";
  CubeSetup setup{parseCubeTrackerConfig(parameters), EuclideanTransform(), CubeInput()};
  EXPECT_TRUE(setup.config.cube);
  const cv::Vec3d centre = Testing::cubeCentre(*setup.config.cube);
  setup.truth = Testing::orbitPose(centre, azimuth, elevation, distance);
  const cv::Matx33d K = camera.render();
  const IntrinsicData drawn(Resolution(uint64_t(camera.width), uint64_t(camera.height)), K(0, 0) / camera.width,
                            K(1, 1) / camera.height, K(0, 2) / camera.width, K(1, 2) / camera.height, 0.0);
  const Testing::CubeFrame frame = Testing::renderCube(*setup.config.cube, setup.truth, drawn, 4, 0.7, 0.0, 5);
  setup.input.image = Testing::greyImageOf(frame.image);
  setup.input.intrinsics = camera.sdk();
  return setup;
}

Outcome boardScene(const SceneCamera& camera, double azimuth, double elevation, double distance) {
  CubeSetup setup = renderedCube(camera, azimuth, elevation, distance);
  Outcome out;
  if (!setup.config.cube) return out;
  const std::vector<CharucoBoard*> boards = getCharucoBoards(*setup.config.cube);
  detectCharucoBoards(*setup.input.image, boards, setup.config.detection, setup.config.detectorParameters);
  // The board with the most accepted corners, alone.
  CharucoBoard* best = nullptr;
  std::size_t most = 0;
  for (CharucoBoard* board : boards) {
    std::size_t n = 0;
    for (const HomgPointsCovCorrespondency& c : *board->getCorrespondences()) n += c.isInlier();
    if (n > most) most = n, best = board;
  }
  EXPECT_GE(most, 6u);
  if (!best) return out;
  Marker::CorrespondenceContainer corners;
  for (const HomgPointsCovCorrespondency& c : *best->getCorrespondences())
    if (c.isInlier()) corners.push_back(c);
  cornerOffsets(out, corners, camera, setup.truth);
  const EuclideanTransform pose = estimateCubePoseFromCorrespondences(corners, camera.sdk(), 10.0);
  poseError(out, pose, setup.truth, centroidOf(corners), 1000.0);
  return out;
}

Outcome cubeScene(const SceneCamera& camera, double azimuth, double elevation, double distance) {
  CubeSetup setup = renderedCube(camera, azimuth, elevation, distance);
  Outcome out;
  if (!setup.config.cube) return out;
  const CubePoseResult result = estimateCubePose(*setup.config.cube, setup.input, setup.config);
  const Marker::CorrespondenceContainer all = collectCorrespondencies(*setup.config.cube);
  cornerOffsets(out, all, camera, setup.truth);
  poseError(out, result.pose, setup.truth, centroidOf(all), 1000.0);
  return out;
}

}  // namespace

TEST(PixelConvention, RenderedScenesComeOutInTheSdksConvention) {
  const SceneCamera camera;
  struct Scene {
    const char* name;
    std::function<Outcome()> run;
  } scenes[] = {
      {"chessboard, head-on", [&] { return chessboardScene(camera, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 500)); }},
      {"chessboard, tilted and off-centre",
       [&] { return chessboardScene(camera, cv::Vec3d(0.35, -0.25, 0.2), cv::Vec3d(60, -40, 600)); }},
      {"marker, head-on", [&] { return markerScene(camera, cv::Vec3d(CV_PI, 0, 0), cv::Vec3d(0, 0, 300)); }},
      {"marker, tilted and off-centre",
       [&] { return markerScene(camera, cv::Vec3d(CV_PI - 0.3, 0.25, 0.1), cv::Vec3d(-40, 25, 320)); }},
      {"ChArUco board", [&] { return boardScene(camera, 0.6, 0.5, 0.6); }},
      {"ChArUco cube", [&] { return cubeScene(camera, 0.6, 0.5, 0.6); }},
      {"ChArUco cube, another side", [&] { return cubeScene(camera, 2.4, 0.4, 0.55); }},
  };
  std::printf("%-36s %7s %9s %9s %9s %11s %11s\n", "scene", "corners", "mean dx", "mean dy", "RMS px",
              "across mm", "along mm");
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const Outcome out = scene.run();
    const cv::Point2d mean = meanOf(out.offsets);
    std::printf("%-36s %7zu %9.4f %9.4f %9.4f %11.4f %11.4f\n", scene.name, out.offsets.size(), mean.x, mean.y,
                rmsOf(out.offsets), out.acrossMm, out.alongMm);
    ASSERT_GE(out.offsets.size(), 4u);
    // A half-pixel convention shows as a mean offset of 0.5 in x and y.
    EXPECT_LE(std::fabs(mean.x), 0.05);
    EXPECT_LE(std::fabs(mean.y), 0.05);
    EXPECT_TRUE(out.posed);
    // Half a pixel is 0.15 to 0.3 mm across the view at these distances.
    EXPECT_LE(out.acrossMm, 0.05);
  }
}
