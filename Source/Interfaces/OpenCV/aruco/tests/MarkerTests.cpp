/*
 * Tests the marker value type: validity, measurements, copying, pose estimation, export of the
 * pose and drawing. Poses are checked by a round trip, in which projectedMarker projects a known
 * pose to image corners and calculateExtrinsics has to recover it from them. Both steps depend on
 * the same corner order and camera matrix. The pose fields hold -999999 until a calculation
 * succeeds, and several tests use that value to see whether the pose was written.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "ArucoErrorExpectation.h"
#include "aruco/marker.h"

using ArucoTest::expectArucoError;

namespace {

const char* const kUnit = "marker";

const cv::Mat kCamera = (cv::Mat_<float>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);

// Corners of a marker of side s projected from a pose, in the marker's own
// corner order.
aruco::Marker projectedMarker(float side, const cv::Vec3d& rvec, const cv::Vec3d& tvec, int id = 5) {
  const float h = side / 2;
  // Goes from (-h, -h) along y first. calculateExtrinsics pairs corners by index, so another order
  // here would describe a different pose.
  const std::vector<cv::Point3f> object = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
  std::vector<cv::Point2f> image;
  cv::projectPoints(object, rvec, tvec, kCamera, cv::noArray(), image);
  return aruco::Marker(image, id);
}

TEST(ArucoMarker, DefaultsAndValidity) {
  aruco::Marker m;
  EXPECT_EQ(m.id, -1);
  EXPECT_EQ(m.markerSize, -1);
  for (const cv::Mat* v : {&m.rvec, &m.tvec}) {
    // cv::Size is width by height, so this means three rows and one column.
    ASSERT_EQ(v->size(), cv::Size(1, 3));
    ASSERT_EQ(v->type(), CV_32FC1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v->at<float>(i), -999999.0f);
  }
  EXPECT_FALSE(m.isValid());
  // Id 0 already counts as valid. The three-corner marker with the same id is not, so four corners
  // are needed as well.
  const aruco::Marker square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
  EXPECT_TRUE(square.isValid());
  EXPECT_FALSE(aruco::Marker({{0, 0}, {10, 0}, {10, 10}}, 0).isValid());
}

TEST(ArucoMarker, AreaPerimeterAndCentre) {
  const aruco::Marker square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
  EXPECT_FLOAT_EQ(square.getArea(), 100);
  EXPECT_FLOAT_EQ(square.getPerimeter(), 40);
  EXPECT_EQ(square.getCenter(), cv::Point2f(5, 5));
  // Without four corners there is no quadrilateral to measure.
  const aruco::Marker three({{0, 0}, {10, 0}, {10, 10}}, 0);
  EXPECT_EQ(three.getArea(), 0);
  EXPECT_EQ(three.getPerimeter(), 0);
  EXPECT_EQ(aruco::Marker().getArea(), 0);
}

TEST(ArucoMarker, CopiesOwnTheirPoseButAssignmentShares) {
  aruco::Marker source({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 3);
  const aruco::Marker copy(source);
  // Declared first and assigned afterwards, because initialising it from source would run the copy
  // constructor instead of the assignment.
  aruco::Marker assigned;
  assigned = source;
  // Written through source after both copies exist: the assigned marker sees it because its matrix
  // shares the data, while the constructed copy keeps its own.
  source.rvec.at<float>(0) = 1.5f;
  EXPECT_EQ(copy.rvec.at<float>(0), -999999.0f);
  EXPECT_EQ(assigned.rvec.at<float>(0), 1.5f);
  EXPECT_EQ(assigned.id, 3);
  EXPECT_TRUE(aruco::Marker({}, 1) < aruco::Marker({}, 2));
}

TEST(ArucoMarker, ExtrinsicsErrorsInOrder) {
  aruco::CameraParameters invalid;
  aruco::Marker notValid;
  // A 40-pixel square around the principal point, in the corner order used by projectedMarker, so
  // only the other arguments can cause the errors.
  aruco::Marker valid({{300, 220}, {300, 260}, {340, 260}, {340, 220}}, 0);
  expectArucoError([&] { valid.calculateExtrinsics(0.1f, invalid, false); },
                   {9004, "!CP.isValid(): invalid camera parameters. It is not possible to calculate extrinsics",
                    "calculateExtrinsics", kUnit});
  // The marker is tested before its size, the size before the matrix.
  expectArucoError([&] { notValid.calculateExtrinsics(0, cv::Mat(), cv::Mat(), false); },
                   {9004, "!isValid(): invalid marker. It is not possible to calculate extrinsics",
                    "calculateExtrinsics", kUnit});
  // Size and matrix are both bad here, and the size is the one reported.
  expectArucoError([&] { valid.calculateExtrinsics(0, cv::Mat(), cv::Mat(), false); },
                   {9004, "markerSize<=0: invalid markerSize", "calculateExtrinsics", kUnit});
  expectArucoError([&] { valid.calculateExtrinsics(0.1f, cv::Mat(), cv::Mat(), false); },
                   {9004, "CameraMatrix is empty", "calculateExtrinsics", kUnit});
  // The failed calls have left the pose and the size at their defaults.
  EXPECT_EQ(valid.tvec.at<float>(0), -999999.0f);
  EXPECT_EQ(valid.markerSize, -1);
}

TEST(ArucoMarker, PoseAgreesWithSolvePnPAndYPerpendicularTurnsAQuarter) {
  const cv::Vec3d rvec(0.2, -0.3, 0.1), tvec(0.05, -0.02, 1.0);
  aruco::Marker m = projectedMarker(0.1f, rvec, tvec);
  const aruco::CameraParameters camera(kCamera, cv::Mat::zeros(5, 1, CV_32F), cv::Size(640, 480));
  m.calculateExtrinsics(0.1f, camera, false);
  EXPECT_EQ(m.markerSize, 0.1f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(m.rvec.at<float>(i), rvec[i], 1e-4);
    EXPECT_NEAR(m.tvec.at<float>(i), tvec[i], 1e-5);
  }

  // Facing the camera at 1 m on the optical axis, against OpenCV directly.
  aruco::Marker facing = projectedMarker(0.1f, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 1));
  // The overload with separate matrices takes an empty distortion matrix as no distortion.
  facing.calculateExtrinsics(0.1f, kCamera, cv::Mat(), false);
  const std::vector<cv::Point3f> object = {{-0.05f, -0.05f, 0}, {-0.05f, 0.05f, 0}, {0.05f, 0.05f, 0},
                                           {0.05f, -0.05f, 0}};
  cv::Mat r, t;
  cv::solvePnP(object, std::vector<cv::Point2f>(facing), kCamera, cv::noArray(), r, t);
  // solvePnP returns doubles while the marker stores floats, hence the different element types.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(facing.tvec.at<float>(i), t.at<double>(i), 1e-6);
  EXPECT_NEAR(facing.tvec.at<float>(2), 1.0, 1e-5);

  aruco::Marker turned = projectedMarker(0.1f, rvec, tvec);
  turned.calculateExtrinsics(0.1f, kCamera, cv::Mat(), true);
  cv::Mat R0, R1;
  cv::Rodrigues(m.rvec, R0);
  cv::Rodrigues(turned.rvec, R1);
  // A quarter turn about x that takes y to z. It multiplies from the right, so the turn happens in
  // the marker's own axes and not in the camera's.
  const cv::Mat quarter = (cv::Mat_<float>(3, 3) << 1, 0, 0, 0, 0, -1, 0, 1, 0);
  EXPECT_LT(cv::norm(R0 * quarter, R1, cv::NORM_INF), 1e-4);
}

TEST(ArucoMarker, ModelViewAndPoseParameters) {
  aruco::Marker m;
  m.rvec = cv::Mat::zeros(3, 1, CV_32F);
  m.tvec = (cv::Mat_<float>(3, 1) << 1, 2, 3);
  double mv[16];
  m.getModelViewMatrix(mv);
  // Stored column by column, so the translation is in elements 12 to 14. The z row changes sign:
  // the diagonal 1 becomes -1 and the depth 3 becomes -3.
  const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, -3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], expected[i]) << i;

  double position[3], q[4];
  m.getPoseParameters(position, q);
  // x and y change sign while z is kept, unlike in the model view matrix.
  EXPECT_EQ(position[0], -1);
  EXPECT_EQ(position[1], -2);
  EXPECT_EQ(position[2], 3);
  // Axes (-1,0,0), (0,-1,0), (0,0,1): a half turn about z.
  EXPECT_NEAR(q[0], 0, 1e-12);
  EXPECT_NEAR(q[1], 0, 1e-12);
  EXPECT_NEAR(q[2], 0, 1e-12);
  // The scalar part comes first, so a half turn about z puts everything in the last element. Its
  // sign is free, since q and -q are the same rotation.
  EXPECT_NEAR(std::abs(q[3]), 1, 1e-12);
}

TEST(ArucoMarker, DrawPutsTheIdAtTheTruncatedCentre) {
  const aruco::Marker m({{0.9f, 0.9f}, {10.9f, 0.9f}, {10.9f, 10.9f}, {0.9f, 10.9f}}, 7);
  cv::Mat drawn(60, 60, CV_8UC3, cv::Scalar::all(0));
  m.draw(drawn, cv::Scalar(0, 0, 255), 1, true);
  cv::Mat expected(60, 60, CV_8UC3, cv::Scalar::all(0));
  // Converting these to integer points rounds, so 0.9 becomes 1 and 10.9 becomes 11. The text
  // position is truncated instead: the centre (5.9, 5.9) gives (5, 5).
  const cv::Point2f c[4] = {m[0], m[1], m[2], m[3]};
  for (int i = 0; i < 4; ++i) cv::line(expected, c[i], c[(i + 1) % 4], cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
  // In BGR order corner 0 gets a red box, corner 1 a green one and corner 2 a blue one. Corner 3
  // has none.
  const cv::Scalar boxes[3] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
  for (int i = 0; i < 3; ++i)
    cv::rectangle(expected, c[i] - cv::Point2f(2, 2), c[i] + cv::Point2f(2, 2), boxes[i], 1, cv::LINE_AA);
  cv::putText(expected, "id=7", cv::Point(5, 5), cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(255, 255, 0, 255), 2);
  EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0.0);

  cv::Mat untouched(20, 20, CV_8UC3, cv::Scalar::all(0));
  aruco::Marker({{1, 1}, {5, 5}}, 1).draw(untouched, cv::Scalar(255, 255, 255));
  // countNonZero takes a single channel, so the three channels are laid out as one. Two corners
  // must draw nothing.
  EXPECT_EQ(cv::countNonZero(untouched.reshape(1)), 0);
}

}  // namespace
