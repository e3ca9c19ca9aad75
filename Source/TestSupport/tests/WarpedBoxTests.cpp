// The OpenCV-drawn textured box and its ground-truth files: the silhouette
// lies where the calibration projects the box (in the SDK's pixel
// convention), the orbit stays in view, and a written sequence reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "TestSupport/KRVTestGroundTruth.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

/// The box's corners projected through the calibration as the SDK reads it
/// (pixel (i, j)'s centre at (i + 0.5, j + 0.5)).
std::vector<cv::Point2f> projectedCorners(const EuclideanTransform& pose) {
  // The points are in pixels of this calibration, with its principal point used as it stands, so
  // they compare directly with pixel centres at x + 0.5.
  const IntrinsicData intrinsics = TexturedBox::intrinsics();
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  std::vector<cv::Point2f> points;
  // Walking the faces yields a corner once for each face that has it. The duplicates do no harm to
  // the callers, which take a convex hull or check each point against bounds.
  for (const TexturedBox::Face& face : TexturedBox::faces())
    for (const auto& p : face.corners) {
      double c[3];
      // Camera coordinates are R * p + t. The division by c[2] below needs the corner in front of
      // the camera, so this helper suits only poses that keep the whole box at positive depth.
      for (size_t r = 0; r < 3; ++r) c[r] = R(r, 0) * p[0] + R(r, 1) * p[1] + R(r, 2) * p[2] + t[r];
      points.emplace_back(float(intrinsics.getFx() * c[0] / c[2] + intrinsics.getCx()),
                          float(intrinsics.getFy() * c[1] / c[2] + intrinsics.getCy()));
    }
  return points;
}

// Rotation angle in radians between two poses; their translations play no part. The sum of the
// elementwise products is the trace of Ra transposed times Rb, which equals 1 + 2 cos(angle). For
// 70 degrees the trace is about 1.684, and (1.684 - 1) / 2 = 0.342 leads back to 70.
double angleBetween(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto Ra = a.getRotationMatrix(), Rb = b.getRotationMatrix();
  double trace = 0;
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) trace += Ra(r, c) * Rb(r, c);
  // Rounding can push the cosine of two equal rotations just above 1, where acos would return NaN
  // and make every comparison in the tests fail; the clamp prevents that.
  return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
}

}  // namespace

// The coverage's area and centroid match the silhouette polygon of the
// projected corners; drawing in OpenCV's convention without the half-pixel
// shift would move the centroid by 0.5 px.
TEST(WarpedBox, SilhouetteLiesWhereTheCalibrationProjectsTheBox) {
  const std::vector<GroundTruthPose> orbit = WarpedBox::orbit(50);
  // Besides the typical pose this takes the first, a middle and the last view of the orbit, so the
  // silhouette is checked from both ends of the sweep.
  for (const EuclideanTransform& pose : {TexturedBox::typicalPose(), orbit[0].cameraFromModel,
                                         orbit[24].cameraFromModel, orbit[49].cameraFromModel}) {
    cv::Mat coverage;
    const cv::Mat image = WarpedBox::draw(pose, 2, &coverage);
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.size(), cv::Size(640, 480));
    ASSERT_EQ(coverage.type(), CV_8UC1);

    std::vector<cv::Point2f> hull;
    // The box is convex, so the hull of its projected corners is exactly its silhouette, and the
    // polygon's moments give area and centroid without any rasterising.
    cv::convexHull(projectedCorners(pose), hull);
    const cv::Moments polygon = cv::moments(hull);
    double area = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < coverage.rows; ++y)
      for (int x = 0; x < coverage.cols; ++x) {
        const double c = coverage.at<uint8_t>(y, x) / 255.0;
        // Partly covered edge pixels count by their fraction, which is what makes subpixel
        // tolerances possible. Each pixel is weighted at its centre: a fully covered pixel in
        // column 10 adds 1 to the area and 10.5 to sumX.
        area += c, sumX += c * (x + 0.5), sumY += c * (y + 0.5);
      }
    EXPECT_NEAR(area / polygon.m00, 1.0, 0.005);
    // The tolerance of 0.05 px is a tenth of a half-pixel shift, so a mix-up of the two pixel
    // conventions cannot pass.
    EXPECT_NEAR(sumX / area, polygon.m10 / polygon.m00, 0.05);
    EXPECT_NEAR(sumY / area, polygon.m01 / polygon.m00, 0.05);
  }
}

// Inside the silhouette the pixels are the texture's, outside the background.
TEST(WarpedBox, FacesCoverTheBackgroundOnlyInsideTheSilhouette) {
  const EuclideanTransform pose = TexturedBox::typicalPose();
  cv::Mat coverage;
  const cv::Mat image = WarpedBox::draw(pose, 2, &coverage);
  const ImageRGB& background = TexturedBox::background();
  size_t outside = 0, changedOutside = 0;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      // Only pixels with no coverage at all must equal the background; edge pixels with partial
      // coverage are left out because they may mix both.
      if (coverage.at<uint8_t>(y, x) != 0) continue;
      ++outside;
      // The background is indexed row by row with the image width of 640. OpenCV stores blue
      // first, hence p[0] is compared with b.b and p[2] with b.r.
      const PixelRGB& b = background.getPixels()[size_t(y) * 640 + size_t(x)];
      const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
      if (p[0] != b.b || p[1] != b.g || p[2] != b.r) ++changedOutside;
    }
  // Guards against an empty comparison: if the coverage marked nearly everything as inside,
  // changedOutside would be zero without proving anything. More than 153600 pixels must have been
  // compared.
  EXPECT_GT(outside, 640u * 480u / 2);
  EXPECT_EQ(changedOutside, 0u);
  // The mean colour inside differs clearly from the grey background.
  cv::Mat inside = coverage == 255;
  // The mask keeps fully covered pixels only, so no background is mixed into the mean.
  const cv::Scalar mean = cv::mean(image, inside);
  // Grey has equal channels, which makes both differences zero; a sum above 20 therefore shows
  // real colour inside.
  EXPECT_GT(std::abs(mean[0] - mean[2]) + std::abs(mean[1] - mean[2]), 20.0);
}

TEST(WarpedBox, RefusesPosesBehindTheCameraAndBadSupersampling) {
  EuclideanTransform behind = TexturedBox::typicalPose();
  // The model origin still lies 0.03 ahead of the camera here, so a check of the translation's
  // sign alone would not refuse this pose.
  behind.setTranslation(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.03));
  EXPECT_THROW(WarpedBox::draw(behind), std::invalid_argument);
  EXPECT_THROW(WarpedBox::draw(TexturedBox::typicalPose(), 0), std::invalid_argument);
  EXPECT_THROW(WarpedBox::draw(TexturedBox::typicalPose(), 9), std::invalid_argument);
  EXPECT_THROW(WarpedBox::orbit(1), std::invalid_argument);
}

// The orbit sweeps its yaw, elevation and distance ranges smoothly with the
// whole box in view.
TEST(WarpedBox, OrbitKeepsTheBoxInViewAndMovesSmoothly) {
  const std::vector<GroundTruthPose> orbit = WarpedBox::orbit(50);
  ASSERT_EQ(orbit.size(), 50u);
  // The start values lie outside the expected range, so the first pose replaces both.
  double minDistance = 1e9, maxDistance = 0;
  for (size_t i = 0; i < orbit.size(); ++i) {
    EXPECT_EQ(orbit[i].frame, i);
    const EuclideanTransform& pose = orbit[i].cameraFromModel;
    // The translation of the inverted pose is the camera centre in model coordinates; its length
    // is the distance from the model origin.
    const auto centre = pose.getInverseTranslation();
    const double distance = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
    minDistance = std::min(minDistance, distance), maxDistance = std::max(maxDistance, distance);
    // Elevation is the angle above the model's xy plane: at distance 0.4, a height of 0.2 gives
    // asin(0.5) = 30 degrees.
    const double elevation = std::asin(centre[2] / distance) * 180 / std::numbers::pi;
    EXPECT_GE(elevation, 20.0 - 1e-9);
    EXPECT_LE(elevation, 35.0 + 1e-9);
    // With all corners in front of the camera, the whole box projects inside their hull, so
    // checking corners is enough. The limits leave a margin of 20 pixels on each side of the 640 x
    // 480 image.
    for (const cv::Point2f& p : projectedCorners(pose)) {
      EXPECT_GT(p.x, 20.f);
      EXPECT_LT(p.x, 620.f);
      EXPECT_GT(p.y, 20.f);
      EXPECT_LT(p.y, 460.f);
    }
    // The first view has no predecessor. A yaw sweep of 70 degrees over 49 steps averages about
    // 1.43 degrees, so the limit of 3 leaves room for the change in elevation but catches a jump.
    if (i > 0) {
      EXPECT_LT(angleBetween(pose, orbit[i - 1].cameraFromModel) * 180 / std::numbers::pi, 3.0);
    }
  }
  // The near end must be met by one of the frames almost exactly, while the far end may fall
  // slightly between two frames, hence the wider tolerance.
  EXPECT_NEAR(minDistance, 0.400, 1e-9);
  EXPECT_NEAR(maxDistance, 0.500, 1e-3);
  // The yaw goes from -35 to +35 degrees: 70 degrees between first and last view.
  EXPECT_NEAR(angleBetween(orbit.front().cameraFromModel, orbit.back().cameraFromModel) * 180 / std::numbers::pi,
              70.0, 0.5);
}

// Fixture for the tests that write files; they work below the folder dir it inherits.
class WarpedBoxSequence : public ScratchFolderTest {
 protected:
  WarpedBoxSequence() : ScratchFolderTest("kw_warpedbox_") {}
};

// The files read back as the image-sequence source and the truth reader see
// them: the drawn frames in name order, the unshifted calibration, the same
// poses.
TEST_F(WarpedBoxSequence, WrittenSequenceReadsBack) {
  std::vector<GroundTruthPose> poses = WarpedBox::orbit(11);
  // Indices 9 and 10 cross from one digit to two, so the name order checked below depends on zero
  // padding: without it "frame10" would sort before "frame9".
  poses.erase(poses.begin(), poses.begin() + 9);  // frames 9 and 10
  WarpedBox::writeSequence(dir / "seq", poses);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "seq"))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  // The directory iterator returns entries in no specified order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame00009.png", "frame00010.png"}));
  for (const GroundTruthPose& pose : poses) {
    const std::string base = (dir / "seq" / sequenceFrameStem(pose.frame)).string();
    const cv::Mat image = cv::imread(base + ".png", cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << base;
    // PNG is lossless, so the largest channel difference to a fresh drawing must be exactly zero.
    // The redraw uses the default supersampling and so relies on the writer drawing the same way.
    EXPECT_EQ(cv::norm(image, WarpedBox::draw(pose.cameraFromModel), cv::NORM_INF), 0.0);
    std::ifstream in(base + "_intrDisp.xml");
    std::stringstream xml;
    xml << in.rdbuf();
    const IntrinsicData intrinsics =
        XMLSerialization::Legacy::read<IntrinsicDataPerspective>(xml.str())->getIntrinsicData();
    EXPECT_EQ(intrinsics.getResolution().getWidth(), 640u);
    EXPECT_EQ(intrinsics.getResolution().getHeight(), 480u);
    EXPECT_DOUBLE_EQ(intrinsics.getFx(), 729.6);
    // The principal point is the exact image middle; a half-pixel shift written into the file
    // would show up as 319.5 or 320.5.
    EXPECT_DOUBLE_EQ(intrinsics.getCx(), 320.0);
    EXPECT_DOUBLE_EQ(intrinsics.getCy(), 240.0);
  }
  const std::vector<GroundTruthPose> truth = readGroundTruth(dir / "seq" / "groundTruth.txt");
  ASSERT_EQ(truth.size(), 2u);
  for (size_t i = 0; i < truth.size(); ++i) {
    EXPECT_EQ(truth[i].frame, poses[i].frame);
    EXPECT_LT(angleBetween(truth[i].cameraFromModel, poses[i].cameraFromModel), 1e-7);  // acos resolution
    const auto a = truth[i].cameraFromModel.getTranslation(), b = poses[i].cameraFromModel.getTranslation();
    // The file's translations are a thousand times the pose's, so this also checks that writer and
    // reader agree on the scale.
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-9);
  }
}

// The header, the empty line, the line of blanks and the indented note are skipped, and the
// carriage return does not spoil the last number. Translations are divided by 1000, so 450 becomes
// 0.450 and 1e3 becomes 1.0. The second quaternion has unit length, since 0.36 + 0.64 = 1.
TEST(GroundTruth, ReadsCommentsBlankLinesAndCarriageReturns) {
  const auto poses = parseGroundTruth("# header\n\n  \n3 0 0 0 1 1 2 450\r\n  # note\n7 0 0 0.6 0.8 -5 0 1e3\n");
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0].frame, 3u);
  EXPECT_DOUBLE_EQ(poses[0].cameraFromModel.getTranslation()[2], 0.450);
  EXPECT_DOUBLE_EQ(poses[1].cameraFromModel.getRotation().z, 0.6);
  EXPECT_DOUBLE_EQ(poses[1].cameraFromModel.getRotation().w, 0.8);
  EXPECT_DOUBLE_EQ(poses[1].cameraFromModel.getTranslation()[2], 1.0);
  EXPECT_TRUE(poses[1].cameraFromModel.isValid());
}

// Messages are compared in full. Line numbers count comment lines too, as the "# x" case shows.
// Frame indices must rise strictly, so a repeat is refused like a step back; 5e9 is a whole number
// but exceeds the 32-bit range.
TEST(GroundTruth, RefusesMalformedLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 0 0 0 1 0 0\n", "line 1: expected 8 numbers: frame qx qy qz qw tx ty tz"},
      {"0 0 0 0 1 0 0 500 9\n", "line 1: expected 8 numbers: frame qx qy qz qw tx ty tz"},
      {"0 0 0 0 1 0 0 500mm\n", "line 1: expected 8 numbers: frame qx qy qz qw tx ty tz"},
      {"0 0 0 0 1 nan 0 500\n", "line 1: expected 8 numbers: frame qx qy qz qw tx ty tz"},
      {"0 0 0 0 1 inf 0 500\n", "line 1: expected 8 numbers: frame qx qy qz qw tx ty tz"},
      {"# x\n-1 0 0 0 1 0 0 500\n", "line 2: the frame index must be a non-negative integer"},
      {"1.5 0 0 0 1 0 0 500\n", "line 1: the frame index must be a non-negative integer"},
      {"5e9 0 0 0 1 0 0 500\n", "line 1: the frame index must be a non-negative integer"},
      {"2 0 0 0 1 0 0 500\n2 0 0 0 1 0 0 500\n", "line 2: frame 2 does not follow frame 2"},
      {"2 0 0 0 1 0 0 500\n1 0 0 0 1 0 0 500\n", "line 2: frame 1 does not follow frame 2"},
      {"0 0 0 0 0 0 0 500\n", "line 1: the quaternion is not a unit quaternion"},
      {"0 0 0 0 2 0 0 500\n", "line 1: the quaternion is not a unit quaternion"},
  };
  // A wrongly accepted text is recorded without ending the loop, so one run reports every failing
  // case.
  for (const auto& c : cases) {
    try {
      parseGroundTruth(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.text;
    }
  }
}

TEST_F(WarpedBoxSequence, MissingTruthFileIsNamed) {
  try {
    readGroundTruth(dir / "none.txt");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read " + (dir / "none.txt").string());
  }
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read.
  std::ofstream(dir / "bad.txt") << "0 1 2\n";
  try {
    readGroundTruth(dir / "bad.txt");
    FAIL();
  } catch (const std::runtime_error& e) {
    // For a file, the parser's message is kept and the path is put in front of it.
    EXPECT_EQ(std::string(e.what()),
              (dir / "bad.txt").string() + ": line 1: expected 8 numbers: frame qx qy qz qw tx ty tz");
  }
}

// Indices are padded to five digits, and a longer one keeps all its digits instead of being cut.
TEST(GroundTruth, FrameStemsSortInFrameOrder) {
  EXPECT_EQ(sequenceFrameStem(0), "frame00000");
  EXPECT_EQ(sequenceFrameStem(12), "frame00012");
  EXPECT_EQ(sequenceFrameStem(99999), "frame99999");
  EXPECT_EQ(sequenceFrameStem(123456), "frame123456");
}
