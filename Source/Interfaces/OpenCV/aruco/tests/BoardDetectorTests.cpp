/*
 * Tests board detection and pose estimation against known poses. One path renders a printed board
 * and sends the image through detection as a whole; the other projects the configured corners with
 * the camera matrix and hands the resulting markers straight to the detect overload that takes
 * markers, so image noise plays no part. Both compare the returned rvec and tvec with the pose
 * that produced the input. The remaining checks cover the returned fraction, cases that leave the
 * pose unset, errors and the quarter turn about x.
 */
#include <gtest/gtest.h>

#include <random>

#include <opencv2/calib3d.hpp>

#include "ArucoErrorExpectation.h"
#include "RenderedGridBoard.h"
#include "aruco/boarddetector.h"

using aruco::Board;
using aruco::BoardConfiguration;
using aruco::BoardDetector;
using ArucoTest::expectArucoError;

namespace {

using ArucoTest::camera;
using ArucoTest::cameraMatrix;
using ArucoTest::Pose;
using ArucoTest::randomPose;

// R transposed times the true rotation is the turn that separates the two. Its rotation vector has
// the angle in radians as its length, so the norm gives one error figure whatever the axis.
double rotationErrorDegrees(const cv::Mat& rvec, const cv::Matx33d& truth) {
  cv::Mat R;
  cv::Rodrigues(rvec, R);
  R.convertTo(R, CV_64F);
  cv::Vec3d delta;
  cv::Rodrigues(cv::Mat(cv::Matx33d(R).t() * truth), delta);
  return cv::norm(delta) * 180 / CV_PI;
}

// The error is a fraction of the true camera distance, so one limit serves near and far poses:
// 0.01 allows 5 mm at 0.5 m.
double relativeTranslationError(const cv::Mat& tvec, const cv::Vec3d& truth) {
  cv::Mat t;
  tvec.convertTo(t, CV_64F);
  return cv::norm(cv::Vec3d(t.at<double>(0), t.at<double>(1), t.at<double>(2)) - truth) / cv::norm(truth);
}

// A printed grid board rendered at known poses.
TEST(BoardDetector, PoseOfARenderedGridBoard) {
  const ArucoTest::RenderedGridBoard printed;
  std::mt19937 rng(1906);
  int poses = 0;
  double worstRotation = 0, worstTranslation = 0;
  while (poses < 12) {
    // The second argument cycles through 0.35, 0.45 and 0.55. A pose that is not visible is
    // skipped without counting, so the next draw uses the same value and 12 usable poses are
    // always tested.
    const Pose pose = randomPose(rng, 0.35 + 0.1 * (poses % 3));
    if (!printed.visible(pose)) continue;
    ++poses;
    const cv::Mat image = printed.render(pose, rng);
    const float markerSize = static_cast<float>(printed.markerSize);

    BoardDetector detector(false);
    detector.configure(printed.config, camera(), markerSize);
    // A result of 1 means that as many board markers were detected as the configuration lists.
    EXPECT_EQ(detector.detect(image), 1.0f);
    const Board& found = detector.detectedBoard;
    for (const aruco::Marker& m : found) EXPECT_EQ(m.markerSize, markerSize);
    const double rotation = rotationErrorDegrees(found.rvec, pose.R);
    const double translation = relativeTranslationError(found.tvec, pose.t);
    EXPECT_LT(rotation, 0.5) << "pose " << poses;
    EXPECT_LT(translation, 0.01) << "pose " << poses;
    worstRotation = std::max(worstRotation, rotation);
    worstTranslation = std::max(worstTranslation, translation);

    // findBoard gives the same board.
    const Board copy = aruco::findBoard(image, printed.config, camera(), markerSize);
    EXPECT_EQ(copy.size(), found.size());
    EXPECT_LT(cv::norm(copy.tvec, found.tvec, cv::NORM_INF), 1e-6);
  }
  std::printf("worst board pose errors: %.3f deg, %.3f %% of the distance\n", worstRotation, 100 * worstTranslation);
}

// Markers projected exactly from a known pose of a configuration in pixels.
struct ProjectedBoard {
  BoardConfiguration config;
  std::vector<aruco::Marker> markers;
  Pose pose;
  // Metres per configuration pixel: a marker of 0.05 m drawn 200 pixels wide gives 0.00025.
  double factor;
};

// Builds a 4x3 board with 200 pixel markers and 50 pixel gaps, then projects its corners without
// distortion. The configuration stays in pixels while the pose is in metres, so the corners are
// scaled before projection. The fixed seed gives each test the same pose.
ProjectedBoard projectedBoard(float markerSize) {
  ProjectedBoard b;
  aruco::FiducidalMarkers::createGridBoardImage({4, 3}, 200, 50, b.config);
  b.factor = markerSize / 200.0;
  std::mt19937 rng(5);
  b.pose = randomPose(rng, 1.2);
  for (const aruco::MarkerInfo& info : b.config) {
    std::vector<cv::Point3f> object;
    for (const cv::Point3f& q : info)
      object.push_back(cv::Point3f(static_cast<float>(q.x * b.factor), static_cast<float>(q.y * b.factor), 0));
    std::vector<cv::Point2f> image;
    cv::Mat rvec;
    cv::Rodrigues(cv::Mat(b.pose.R), rvec);
    cv::projectPoints(object, rvec, cv::Mat(b.pose.t), cameraMatrix(), cv::Mat(), image);
    b.markers.push_back(aruco::Marker(image, info.id));
  }
  return b;
}

TEST(BoardDetector, ReprojectionPassDropsAMovedCorner) {
  ProjectedBoard b = projectedBoard(0.05f);
  // A shift of 10 pixels is well beyond the threshold of 3 used below, while the other corners are
  // projected exactly and should stay under it even in a first pose pulled off by this one.
  b.markers[5][2] += cv::Point2f(10, 0);

  // The pose solved on every corner but the moved one.
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  for (size_t m = 0; m < b.markers.size(); ++m)
    for (int p = 0; p < 4; ++p) {
      // Leaving out this corner gives 47 of the 48 correspondences, the set the filtered run is
      // expected to solve on.
      if (m == 5 && p == 2) continue;
      const cv::Point3f& q = b.config.getMarkerInfo(b.markers[m].id)[p];
      object.push_back(cv::Point3f(static_cast<float>(q.x * b.factor), static_cast<float>(q.y * b.factor), 0));
      image.push_back(b.markers[m][p]);
    }
  cv::Mat rvecKept, tvecKept;
  cv::solvePnP(object, image, cameraMatrix(), cv::Mat::zeros(1, 4, CV_32F), rvecKept, tvecKept);

  BoardDetector detector(false);
  Board plain, filtered;
  detector.detect(b.markers, b.config, plain, cameraMatrix(), cv::Mat(), 0.05f);
  detector.reprojErrorThreshold = 3;
  detector.detect(b.markers, b.config, filtered, cameraMatrix(), cv::Mat(), 0.05f);

  cv::Mat r, t;
  rvecKept.convertTo(r, CV_32F);
  tvecKept.convertTo(t, CV_32F);
  EXPECT_LT(cv::norm(filtered.rvec, r, cv::NORM_INF), 1e-5);
  EXPECT_LT(cv::norm(filtered.tvec, t, cv::NORM_INF), 1e-5);
  EXPECT_LT(relativeTranslationError(filtered.tvec, b.pose.t), 1e-4);
  // Guards against a test that passes trivially: without the filter the moved corner must spoil
  // the translation at least tenfold.
  EXPECT_GT(relativeTranslationError(plain.tvec, b.pose.t), 10 * relativeTranslationError(filtered.tvec, b.pose.t));

  // A bound no correspondence meets leaves the solver nothing: its error.
  detector.reprojErrorThreshold = 1e-12f;
  EXPECT_THROW(detector.detect(b.markers, b.config, filtered, cameraMatrix(), cv::Mat(), 0.05f), cv::Exception);
}

TEST(BoardDetector, CoreDetectCases) {
  const ProjectedBoard b = projectedBoard(0.05f);
  Board untouched;
  // The translation a new board starts with serves as the mark for "no pose computed"; cases that
  // are not posed must still hold it after detect.
  const float unset = untouched.tvec.at<float>(0);

  struct Case {
    const char* name;
    std::vector<size_t> markers;  // indices into b.markers, repeats allowed
    bool withCamera;
    int unit;
    float size;
    float fraction;
    bool posed;
    float boardMarkerSize;
  };
  const int pixels = BoardConfiguration::INFO_PIXELS, metres = BoardConfiguration::INFO_METERS;
  // The expected fraction is board markers found over the 12 configured. Repeats count each time,
  // so 14 detections give 14 / 12, above 1. A size of zero or less with a pixel configuration
  // gives no scale, hence no pose and a marker size of -1.
  const Case cases[] = {
      {"no board marker", {}, true, pixels, 0.05f, 0, false, 0.05f},
      {"3 of 12 without camera", {0, 4, 7}, false, pixels, 0.05f, 0.25f, false, 0.05f},
      {"pixels, size 0", {0, 1, 2, 3}, true, pixels, 0, 4 / 12.0f, false, -1},
      {"pixels, negative size", {0, 1, 2, 3}, true, pixels, -1, 4 / 12.0f, false, -1},
      {"pixels, size 0.05", {0, 1, 2, 3, 4, 5}, true, pixels, 0.05f, 0.5f, true, 0.05f},
      {"unit not set", {0, 1, 2, 3}, true, BoardConfiguration::INFO_NONE, 0.05f, 4 / 12.0f, false, 0.05f},
      {"twice detected", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 3}, true, pixels, 0.05f, 14 / 12.0f, true, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardConfiguration config = b.config;
    config.mInfoType = c.unit;
    std::vector<aruco::Marker> markers;
    for (size_t i : c.markers) markers.push_back(b.markers[i]);
    markers.push_back(aruco::Marker({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 2000));  // not on the board
    Board board;
    BoardDetector detector(false);
    EXPECT_FLOAT_EQ(detector.detect(markers, config, board, c.withCamera ? cameraMatrix() : cv::Mat(), cv::Mat(), c.size),
                    c.fraction);
    // The extra marker with id 2000 must be missing here, and it must not have raised the fraction
    // above.
    ASSERT_EQ(board.size(), c.markers.size());
    for (size_t i = 0; i < c.markers.size(); ++i) {
      EXPECT_EQ(board[i].id, b.markers[c.markers[i]].id);
      EXPECT_EQ(board[i].markerSize, c.boardMarkerSize);
    }
    EXPECT_EQ(board.config.size(), config.size());
    if (c.posed)
      EXPECT_LT(relativeTranslationError(board.tvec, b.pose.t), 1e-4);
    else
      EXPECT_EQ(board.tvec.at<float>(0), unset);
  }

  // In metres the configured side is the scale; the size argument plays no part.
  BoardConfiguration inMetres = b.config;
  inMetres.mInfoType = metres;
  // Scales the corners in place: a side of 200 pixels times 0.00025 becomes 0.05 m, the marker
  // size expected below despite the argument of 7.
  for (aruco::MarkerInfo& info : inMetres)
    for (cv::Point3f& q : info) q *= static_cast<float>(b.factor);
  Board board;
  BoardDetector detector(false);
  detector.detect(b.markers, inMetres, board, camera(), 7.0f);
  EXPECT_LT(relativeTranslationError(board.tvec, b.pose.t), 1e-4);
  EXPECT_NEAR(board[0].markerSize, 0.05f, 1e-6);

  // An empty distortion matrix is four zero coefficients.
  Board withZeros;
  detector.detect(b.markers, inMetres, withZeros, cameraMatrix(), cv::Mat::zeros(1, 4, CV_32F), -1);
  EXPECT_EQ(cv::norm(withZeros.tvec, board.tvec, cv::NORM_INF), 0.0);

  // Configuration entries with fewer corners pair only the corners they have.
  inMetres[3].resize(2);
  EXPECT_NO_THROW(detector.detect(b.markers, inMetres, board, cameraMatrix(), cv::Mat(), -1));
  EXPECT_LT(relativeTranslationError(board.tvec, b.pose.t), 1e-4);

  // yPerpendicular turns the pose about the board's x axis.
  BoardDetector turned(true);
  Board turnedBoard;
  turned.detect(b.markers, b.config, turnedBoard, cameraMatrix(), cv::Mat(), 0.05f);
  // At this point board holds the pose of the run with the shortened entry, solved in metres,
  // while turnedBoard was solved from pixels and a size. The two agree only within a tolerance.
  cv::Mat rv = board.rvec.clone();
  BoardDetector::rotateAboutX(rv);
  EXPECT_LT(cv::norm(turnedBoard.rvec, rv, cv::NORM_INF), 1e-4);
}

TEST(BoardDetector, ErrorsAndTheQuarterTurn) {
  Board board;
  // One marker is put in beforehand so that the size check after both failures can show that the
  // board was not cleared.
  board.push_back(aruco::Marker());
  BoardDetector detector(false);
  BoardConfiguration config;
  expectArucoError([&] { detector.detect(std::vector<aruco::Marker>(), config, board); },
                   {8881, "Invalid BoardConfig that is empty", "BoardDetector::detect", "boarddetector"});
  config.push_back(aruco::MarkerInfo(1));
  // A single corner in the first entry is still refused, with a message of its own.
  config[0].push_back({0, 0, 0});
  expectArucoError([&] { detector.detect(std::vector<aruco::Marker>(), config, board); },
                   {8881, "Invalid BoardConfig that is empty 2", "BoardDetector::detect", "boarddetector"});
  EXPECT_EQ(board.size(), 1u);  // untouched

  // The zero vector is no rotation, so the result is the quarter turn itself: -90 degrees about x,
  // or about -1.5708.
  cv::Mat r = cv::Mat::zeros(3, 1, CV_32F);
  BoardDetector::rotateAboutX(r);
  EXPECT_NEAR(r.at<float>(0), -CV_PI / 2, 1e-6);
  EXPECT_NEAR(r.at<float>(1), 0, 1e-6);
  EXPECT_NEAR(r.at<float>(2), 0, 1e-6);
}

}  // namespace
