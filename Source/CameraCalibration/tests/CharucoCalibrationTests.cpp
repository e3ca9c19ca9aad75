// ChArUco calibration through the process: a 7 x 5 board of DICT_4X4_50
// (40 mm squares, 20 mm markers), drawn by OpenCV at high resolution and
// sampled through a camera with a barrel lens (area-averaged 4 x 4
// supersampling), is detected in 20 frames, posed with a wrong start camera
// and filed into a frame history by the actions the multi-view template
// chains; a synchronous calibration process then recovers the camera, as
// cv::aruco::calibrateCameraCharuco does on the same corners and ids.
#include <gtest/gtest.h>

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Actions/KRVComputeCameraAction.h"
#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "Actions/KRVSFHAddCameraAction.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "CalibrationTestScene.h"
#include "CameraCalibration/KRVCalibrationProcess.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoBoardDetectAction.h"
#include "ChArUco/KRVCharucoCube.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVMarkersToCorrespondenciesAction.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"

using namespace KRV;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kSuper = 4;
constexpr double kSquare = 0.04, kMarker = 0.02;
constexpr int kSquaresX = 7, kSquaresY = 5, kFrames = 20;
// The flat board drawing is therefore 1400 x 1000 pixels, or 5000 pixels per metre.
constexpr int kFlatPixelsPerSquare = 200;

// The camera that renders the frames and serves as the truth in the final comparison.
Testing::ChessboardLens trueLens() {
  Testing::ChessboardLens lens;
  lens.K = cv::Matx33d(1000.0, 0.0, 640.0, 0.0, 1000.0, 360.0, 0.0, 0.0, 1.0);
  lens.k1 = -0.25;
  lens.k2 = 0.08;
  lens.p1 = 0.0008;
  lens.p2 = -0.0005;
  lens.k3 = 0.0;
  return lens;
}

// The two lensOf overloads bring the calibrated camera and OpenCV's result into one form, so that
// the same displacement measure applies to both.
Testing::ChessboardLens lensOf(const IntrinsicData& c) {
  Testing::ChessboardLens lens;
  lens.K = cv::Matx33d(c.getFx(), 0.0, c.getCx(), 0.0, c.getFy(), c.getCy(), 0.0, 0.0, 1.0);
  const LensDistortionPerspective& d = c.getDistortionParameters();
  lens.k1 = d.getK1();
  lens.k2 = d.getK2();
  lens.p1 = d.getP1();
  lens.p2 = d.getP2();
  lens.k3 = d.getK3();
  return lens;
}

// Both matrices must be CV_64F, since at<double> does not convert, and D must hold five
// coefficients in OpenCV's order k1, k2, p1, p2, k3.
Testing::ChessboardLens lensOf(const cv::Mat& K, const cv::Mat& D) {
  Testing::ChessboardLens lens;
  lens.K = cv::Matx33d(K.at<double>(0, 0), 0.0, K.at<double>(0, 2), 0.0, K.at<double>(1, 1), K.at<double>(1, 2), 0, 0, 1);
  lens.k1 = D.at<double>(0);
  lens.k2 = D.at<double>(1);
  lens.p1 = D.at<double>(2);
  lens.p2 = D.at<double>(3);
  lens.k3 = D.at<double>(4);
  return lens;
}

/// The largest difference of two cameras' distortion displacements on a
/// 32 x 18 grid spanning the image.
double largestDisplacementDifference(const Testing::ChessboardLens& a, const Testing::ChessboardLens& b) {
  double largest = 0.0;
  for (int j = 0; j < 18; ++j)
    for (int i = 0; i < 32; ++i) {
      // Dividing by 31 and 17 puts the outer grid points on the border pixels: i = 31 gives x =
      // 1279 and j = 17 gives y = 719. The corners count, as lens models tend to differ most
      // there.
      const cv::Point2d p(i * (kWidth - 1.0) / 31.0, j * (kHeight - 1.0) / 17.0);
      largest = std::max(largest, cv::norm((Testing::distortPixel(a, p) - p) - (Testing::distortPixel(b, p) - p)));
    }
  return largest;
}

/// The ideal (undistorted) pixel of every supersample of the image, shared
/// by all frames.
cv::Mat idealSamples(const Testing::ChessboardLens& lens) {
  cv::Mat ideal(kHeight * kSuper, kWidth * kSuper, CV_32FC2);
  for (int r = 0; r < ideal.rows; ++r) {
    cv::Vec2f* row = ideal.ptr<cv::Vec2f>(r);
    // Sample centres in pixel coordinates, where pixel 0 covers -0.5 to 0.5: rows 0 to 3 give
    // -0.375, -0.125, 0.125 and 0.375, evenly spread around 0.
    const double y = (r + 0.5) / kSuper - 0.5;
    cv::Point2d last;
    for (int c = 0; c < ideal.cols; ++c) {
      const cv::Point2d distorted((c + 0.5) / kSuper - 0.5, y);
      // Each sample passes on the result of its left neighbour. Column 0 has none, because last is
      // declared anew for each row, so it passes null.
      const cv::Point2d p = Testing::undistortPixel(lens, distorted, nullptr, c > 0 ? &last : nullptr);
      last = p;
      row[c] = cv::Vec2f(float(p.x), float(p.y));
    }
  }
  return ideal;
}

/// The board seen by the lens's camera at pose (R, t) of board metres.
cv::Mat renderFrame(const cv::Mat& flat, const cv::Mat& ideal, const cv::Matx33d& K, const cv::Matx33d& R,
                    const cv::Vec3d& t, unsigned seed) {
  // This maps board metres to undistorted pixels. The lens enters only through the ideal
  // coordinates, which is why one table serves all poses.
  const cv::Matx33d boardToIdeal = Testing::poseBoardToImage(K, R, t);
  // Board metres to drawn pixels: pixel (c, r) covers [c - 0.5, c + 0.5].
  const double ppm = kFlatPixelsPerSquare / kSquare;
  // With ppm = 5000, the board edge x = 0 maps to -0.5 and the first square's far edge x = 0.04 to
  // 199.5, the border between pixels 199 and 200.
  const cv::Matx33d metresToFlat(ppm, 0, -0.5, 0, ppm, -0.5, 0, 0, 1);
  cv::Mat flatCoordinates;
  // remap needs a source position for each output sample, so the chain runs backwards: ideal pixel
  // to board metres by the inverse, then to drawn pixels.
  cv::perspectiveTransform(ideal, flatCoordinates, cv::Matx33d(metresToFlat * boardToIdeal.inv()));
  cv::Mat super;
  // Samples that miss the board become white, which gives it a plain bright surrounding.
  cv::remap(flat, super, flatCoordinates, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::Mat image;
  // The size ratio is exactly 4, so area interpolation averages each 4 x 4 block of samples into
  // one pixel.
  cv::resize(super, image, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
  cv::Mat f;
  // Blur and noise are applied in float; rounding and clipping to 0..255 happen once, in the last
  // conversion.
  image.convertTo(f, CV_32F);
  cv::GaussianBlur(f, f, cv::Size(0, 0), 1.0);
  cv::Mat noise(f.size(), CV_32F);
  // The caller gives each frame its own seed, so the noise differs between frames but repeats
  // between runs, and it draws nothing from the pose generator.
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
  f += noise;
  f.convertTo(image, CV_8UC1);
  return image;
}

// Tells whether the whole board outline lies in front of the camera and, after distortion, at
// least 20 pixels inside the image.
bool inView(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& t) {
  const cv::Matx33d H = Testing::poseBoardToImage(K, R, t);
  // H(2, 2) is the third homogeneous coordinate of the board's origin; zero or less means that it
  // is not in front of the camera.
  if (H(2, 2) <= 0) return false;
  // Walks the outline with 20 points per side, since the lens bends straight edges and testing the
  // four corners would not be enough. Example: k = 25 is side 1 with u = 0.25, the point (0.28,
  // 0.05).
  for (int k = 0; k < 80; ++k) {
    const double u = (k % 20) / 20.0;
    const int side = k / 20;
    const double x = (side == 0 ? u : side == 1 ? 1.0 : side == 2 ? 1.0 - u : 0.0) * kSquaresX * kSquare;
    const double y = (side == 0 ? 0.0 : side == 1 ? u : side == 2 ? 1.0 : 1.0 - u) * kSquaresY * kSquare;
    const cv::Vec3d q = H * cv::Vec3d(x, y, 1.0);
    if (q[2] <= 0) return false;
    const cv::Point2d p = Testing::distortPixel(trueLens(), {q[0] / q[2], q[1] / q[2]});
    if (p.x < 20 || p.y < 20 || p.x > kWidth - 21 || p.y > kHeight - 21) return false;
  }
  return true;
}

cv::Matx33d rotation(const cv::Vec3d& v) {
  cv::Matx33d R;
  cv::Rodrigues(v, R);
  return R;
}

/// Frame i: 0.45 to 0.9 m away, tilted up to 40 degrees, turned in plane by
/// up to 30 degrees, shifted towards the image's edges as far as it fits.
void framePose(int i, cv::RNG& rng, const cv::Matx33d& K, cv::Matx33d& R, cv::Vec3d& t) {
  // The distance depends on the frame number alone, from 0.45 at i = 0 to 0.9 at i = 19; tilt,
  // spin and shift are random.
  const double distance = 0.45 + 0.45 * i / (kFrames - 1.0);
  const cv::Vec3d centre(0.5 * kSquaresX * kSquare, 0.5 * kSquaresY * kSquare, 0.0);
  // Draws poses until one fits the image. Each attempt uses up random numbers, so a change to
  // inView also changes the poses of later frames.
  for (int attempt = 0; attempt < 400; ++attempt) {
    const double tilt = rng.uniform(0.0, 40.0) * CV_PI / 180.0, axis = rng.uniform(0.0, 2.0 * CV_PI);
    const double spin = rng.uniform(-30.0, 30.0) * CV_PI / 180.0;
    R = rotation(cv::Vec3d(std::cos(axis), std::sin(axis), 0.0) * tilt) * rotation(cv::Vec3d(0, 0, spin));
    // Subtracting R * centre makes the board turn about its middle: the centre lands exactly on
    // the drawn shift, at depth distance.
    t = cv::Vec3d(rng.uniform(-0.45, 0.45) * distance, rng.uniform(-0.25, 0.25) * distance, distance) - R * centre;
    if (inView(K, R, t)) return;
  }
  // Fallback when no attempt fits: the board faces the camera, centred on the optical axis. Even
  // at 0.45 m its 0.28 m width spans only about 622 pixels before distortion.
  R = cv::Matx33d::eye();
  t = cv::Vec3d(0.0, 0.0, distance) - centre;
}

std::shared_ptr<ImageGREY> toImage(const cv::Mat& mat) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(unsigned(mat.cols), unsigned(mat.rows));
  // Copies row by row because a cv::Mat may pad its rows, while the target is addressed with
  // exactly cols bytes per row. The input must be 8-bit with one channel.
  for (int r = 0; r < mat.rows; ++r)
    std::memcpy(reinterpret_cast<uint8_t*>(image->getPixels()) + std::size_t(r) * std::size_t(mat.cols), mat.ptr(r),
                std::size_t(mat.cols));
  return image;
}

}  // namespace

TEST(CharucoCalibration, ProcessAgreesWithOpenCVsCharucoCalibration) {
  AbstractApplication::the()->clear();
  const Testing::ChessboardLens lens = trueLens();
  // The marker size comes before the square size. Both are plain doubles, so a swap would still
  // compile.
  auto board = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 0, kMarker, kSquare, kSquaresX,
                                              kSquaresY, 0);
  cv::Mat flat;
  // The margin of 0 makes each square exactly 200 pixels wide, as metresToFlat in renderFrame
  // assumes.
  board->getCVCharucoBoard()->draw(cv::Size(kSquaresX * kFlatPixelsPerSquare, kSquaresY * kFlatPixelsPerSquare), flat,
                                   0, 1);
  // Built once, before the frame loop: it has 5120 x 2880 samples, each of which needs an
  // undistortion.
  const cv::Mat ideal = idealSamples(lens);

  // The data of one camera of the multi-view template: the world with the
  // cube holding the board, the start camera, the history.
  IntrinsicData start(Resolution(kWidth, kHeight), 1100.0 / kWidth, 1100.0 / kHeight, 630.0 / kWidth,
                      370.0 / kHeight, 0.0);
  // The start camera has focal lengths of 1100 instead of 1000, a centre 10 pixels off in x and y,
  // and no distortion.
  start.calibrated(true);
  auto data = std::make_shared<DataSet>();
  auto world = std::make_shared<World>();
  auto cube = std::make_shared<CharucoCube>();
  // The names set here form the path World.CharucoCube that the action keys below refer to.
  cube->set("CharucoBoard", board);
  world->set("CharucoCube", cube);
  data->set("World", world);
  auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
  intrinsics->getIntrinsicData() = start;
  data->set("IntrinsicData", intrinsics);
  const ActionScope scope(data, nullptr);

  // The actions are linked only by key strings, so an output key must match the next input key
  // exactly: correspondences lead to Extrinsics, Extrinsics with the intrinsics to CameraSFH, and
  // camera and corners end up in FrameHistory.
  CharucoBoardDetectAction detect;
  detect.setKey(1, "ImageGREY");
  detect.setKey(2, "World");
  MarkersToCorrespondenciesAction gather;
  gather.setKey(0, "World.CharucoCube");
  gather.setKey(1, "");
  gather.setKey(2, "World.CharucoCube.Correspondences");
  PointPoseAction pose;
  pose.setKey(0, "IntrinsicData");
  pose.setKey(1, "World.CharucoCube.Correspondences");
  pose.setKey(2, "Extrinsics");
  pose.getAttributes().setAttributeS("UseInliersOnly", "1");
  pose.getAttributes().setAttributeS("PlanarityThreshold", "0.018");
  ComputeCameraAction camera;
  camera.setKey(0, "IntrinsicData");
  camera.setKey(1, "Extrinsics");
  camera.setKey(2, "CameraSFH");
  SFHAddCameraAction addCamera;
  addCamera.setKey(0, "FrameHistory");
  addCamera.setKey(1, "CameraSFH");
  CorrespondencyContainerToSFHAction addCorners;
  addCorners.setKey(0, "FrameHistory");
  addCorners.setKey(1, "World.CharucoCube.Correspondences");

  // OpenCV's input: the corners the SDK accepted, under OpenCV's ids (the
  // SDK numbers a first board's corners from 1).
  std::vector<cv::Mat> cornersPerFrame, idsPerFrame;
  cv::RNG rng(7);
  bool initialised = false;
  for (int i = 0; i < kFrames; ++i) {
    cv::Matx33d R;
    cv::Vec3d t;
    framePose(i, rng, lens.K, R, t);
    data->set("ImageGREY", toImage(renderFrame(flat, ideal, lens.K, R, t, unsigned(i + 1))));
    // Initialisation happens once, when the first image is already in the data set, and in the
    // same order as the actions are applied.
    if (!initialised) {
      for (Action* a : std::initializer_list<Action*>{&detect, &gather, &pose, &camera, &addCamera, &addCorners})
        ASSERT_TRUE(a->init(scope));
      initialised = true;
    }
    detect.apply(scope);
    gather.apply(scope);
    pose.apply(scope);
    const auto extrinsics = data->get<ExtrinsicData>("Extrinsics");
    ASSERT_TRUE(extrinsics);
    EXPECT_TRUE(extrinsics->isValid()) << "frame " << i;
    // A frame without a valid pose fails the check above but does not end the test; it enters
    // neither the history nor OpenCV's input, so both keep the same views.
    if (extrinsics->isValid()) {
      camera.apply(scope);
      addCamera.apply(scope);
      addCorners.apply(scope);
      std::vector<cv::Point2f> corners;
      std::vector<int> ids;
      for (const HomgPointsCovCorrespondency& c : *board->getCorrespondences()) {
        if (!c.isInlier()) continue;
        const HomgPoint2d& p = c.get2DPoint();
        corners.emplace_back(float(p.x() / p.w()), float(p.y() / p.w()));
        // The SDK's corner 1 is OpenCV's corner 0.
        ids.push_back(int(c.getID()) - 1);
      }
      // The least-squares runs take frames with more than 20 observations.
      if (corners.size() > 20) {
        // The second argument makes cv::Mat copy the data; without it the matrix would point into
        // a vector that ends with this iteration.
        cornersPerFrame.push_back(cv::Mat(corners, true));
        idsPerFrame.push_back(cv::Mat(ids, true));
      }
    }
    AbstractApplication::the()->step();
  }
  const auto history = data->get<SparseFrameHistory>("FrameHistory");
  ASSERT_TRUE(history);
  // Exact, so every frame must have had a valid pose. The next check lets up to two frames miss
  // the limit on corners.
  EXPECT_EQ(history->getNbrFrames(), kFrames);
  EXPECT_GE(cornersPerFrame.size(), std::size_t(kFrames - 2));

  // Two thirds of the board's 24 corners.
  CalibrationProcess process(16, true);
  std::optional<CalibrationProcess::CalibrationResult> result;
  // The process runs synchronously, so the result can be fetched right after the trigger; the
  // capture keeps its console output out of the test log.
  CalibrationTesting::captureStdout([&] {
    process.triggerCalibration(start, history);
    result = process.getCalibrationResult();
  });
  ASSERT_TRUE(result);
  const IntrinsicData& sdk = result->withDistortion;
  ASSERT_TRUE(sdk.getCalibrated());

  // OpenCV starts from the same wrong camera, which CALIB_USE_INTRINSIC_GUESS makes it read from K
  // and D.
  cv::Mat K = (cv::Mat_<double>(3, 3) << 1100.0, 0, 630.0, 0, 1100.0, 370.0, 0, 0, 1);
  cv::Mat D = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::aruco::calibrateCameraCharuco(cornersPerFrame, idsPerFrame, board->getCVCharucoBoard(),
                                                       cv::Size(kWidth, kHeight), K, D, rvecs, tvecs,
                                                       cv::CALIB_USE_INTRINSIC_GUESS);
  const double fromTruth = largestDisplacementDifference(lensOf(sdk), lens);
  const double fromOpenCv = largestDisplacementDifference(lensOf(sdk), lensOf(K, D));
  std::printf("SDK fx %.3f fy %.3f cx %.3f cy %.3f error %.5f; OpenCV fx %.3f fy %.3f cx %.3f cy %.3f RMS %.5f "
              "(%zu views); displacement difference %.4f px from the truth, %.4f px from OpenCV's\n",
              sdk.getFx(), sdk.getFy(), sdk.getCx(), sdk.getCy(), sdk.getCalibrationError(), K.at<double>(0, 0),
              K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2), rms, cornersPerFrame.size(), fromTruth,
              fromOpenCv);
  // Limits against the truth are wider than those against OpenCV below: corner detection errors
  // move both calibrations away from the truth together, but hardly apart.
  EXPECT_NEAR(sdk.getFx(), 1000.0, 2.0);
  EXPECT_NEAR(sdk.getFy(), 1000.0, 2.0);
  EXPECT_NEAR(sdk.getCx(), 640.0, 1.5);
  EXPECT_NEAR(sdk.getCy(), 360.0, 1.5);
  EXPECT_LE(fromTruth, 0.5);
  EXPECT_NEAR(sdk.getFx(), K.at<double>(0, 0), 0.5);
  EXPECT_NEAR(sdk.getFy(), K.at<double>(1, 1), 0.5);
  EXPECT_NEAR(sdk.getCx(), K.at<double>(0, 2), 0.3);
  EXPECT_NEAR(sdk.getCy(), K.at<double>(1, 2), 0.3);
  EXPECT_LE(fromOpenCv, 0.1);
  // The calibration error is compared with the RMS directly, without a root, and may differ from
  // it by one percent.
  EXPECT_NEAR(sdk.getCalibrationError(), rms, 0.01 * rms);
  AbstractApplication::the()->clear();
}
