// The hand-held scene and its sequences: the object lies where the
// calibration projects it, the camera effects do what they say, the paths
// keep their promises (shake steps, leaving the view, the hand), and a
// written sequence reads back. Frames are drawn small (160 x 120) so that
// the sanitizer run stays short.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TestSupport/KRVTestGroundTruth.h"
#include "TestSupport/KRVTestHandHeldScene.h"
#include "TestSupport/KRVTestHandHeldSequences.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
using namespace KRV::Testing;
using namespace KRV::Testing::HandHeld;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
const Camera kSmall{160, 120};

/// The model box's outline through the camera in the SDK's convention.
std::vector<cv::Point2f> outline(const Camera& camera, const EuclideanTransform& pose) {
  const IntrinsicData intrinsics = camera.intrinsics();
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  std::vector<cv::Point2f> points;
  for (const TexturedBox::Face& face : TexturedBox::faces())
    for (const auto& p : face.corners) {
      double c[3];
      for (size_t r = 0; r < 3; ++r) c[r] = R(r, 0) * p[0] + R(r, 1) * p[1] + R(r, 2) * p[2] + t[r];
      points.emplace_back(float(intrinsics.getFx() * c[0] / c[2] + intrinsics.getCx()),
                          float(intrinsics.getFy() * c[1] / c[2] + intrinsics.getCy()));
    }
  std::vector<cv::Point2f> hull;
  cv::convexHull(points, hull);
  return hull;
}

struct Area {
  double area = 0, x = 0, y = 0;
};
Area coverageArea(const cv::Mat& coverage) {
  Area a;
  for (int y = 0; y < coverage.rows; ++y)
    for (int x = 0; x < coverage.cols; ++x) {
      const double c = coverage.at<uint8_t>(y, x) / 255.0;
      a.area += c, a.x += c * (x + 0.5), a.y += c * (y + 0.5);
    }
  if (a.area > 0) a.x /= a.area, a.y /= a.area;
  return a;
}

Exposure still(const EuclideanTransform& pose) {
  Exposure exposure;
  exposure.cameraFromModel = pose;
  exposure.noise = 0;
  return exposure;
}

}  // namespace

// Without the block and the distractors, the box's coverage is its projected
// outline (area and centroid, in the SDK's pixel convention); the block
// hides part of it; a loose fit widens it on one side only.
TEST(HandHeldScene, ObjectLiesWhereTheCalibrationProjectsIt) {
  const Camera camera{320, 240};
  const EuclideanTransform pose = makeSequence("clutterOrbit").exposures[60].cameraFromModel;
  const cv::Moments polygon = cv::moments(outline(camera, pose));

  cv::Mat coverage;
  FrameFacts facts;
  const cv::Mat image = draw(camera, {false, false, 0.0}, still(pose), &facts, &coverage);
  ASSERT_EQ(image.type(), CV_8UC3);
  ASSERT_EQ(image.size(), cv::Size(320, 240));
  const Area clean = coverageArea(coverage);
  EXPECT_NEAR(clean.area / polygon.m00, 1.0, 0.01);
  EXPECT_NEAR(clean.x, polygon.m10 / polygon.m00, 0.1);
  EXPECT_NEAR(clean.y, polygon.m01 / polygon.m00, 0.1);
  EXPECT_NEAR(facts.inView, 1.0, 1e-6);
  EXPECT_LT(facts.occluded, 0.01);

  draw(camera, {true, true, 0.0}, still(pose), &facts, &coverage);
  EXPECT_GT(facts.occluded, 0.03) << "the block on top hides part of the box";
  EXPECT_LT(facts.occluded, 0.3);

  draw(camera, {false, false, 2.0}, still(pose), &facts, &coverage);
  const Area loose = coverageArea(coverage);
  EXPECT_GT(loose.area, clean.area * 1.005);
  EXPECT_GT(std::hypot(loose.x - clean.x, loose.y - clean.y), 0.05);
}

// Gain scales the brightness, noise grows with it, and motion during the
// exposure blurs the frame.
TEST(HandHeldScene, CameraEffects) {
  const EuclideanTransform pose = makeSequence("clutterOrbit").exposures[30].cameraFromModel;
  Exposure exposure = still(pose);
  const cv::Mat bright = draw(kSmall, {}, exposure);
  exposure.gain = 0.5;
  const cv::Mat dark = draw(kSmall, {}, exposure);
  EXPECT_NEAR(cv::mean(dark)[0] / cv::mean(bright)[0], 0.5, 0.02);

  exposure.gain = 1.0;
  exposure.noise = 4.0;
  cv::Mat noisy = draw(kSmall, {}, exposure), difference;
  cv::Mat a, b;
  noisy.convertTo(a, CV_32FC3);
  bright.convertTo(b, CV_32FC3);
  cv::Scalar mean, deviation;
  cv::meanStdDev(a - b, mean, deviation);
  EXPECT_GT(deviation[0], 2.0);
  EXPECT_LT(deviation[0], 6.0);

  // A 3 degree turn during the exposure: fewer strong gradients.
  const Sequence shaky = makeSequence("strongShake");
  exposure = still(shaky.exposures[40].cameraFromModel);
  const auto sharpness = [](const cv::Mat& image) {
    cv::Mat grey, gx;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    return cv::mean(cv::abs(gx))[0];
  };
  const double sharp = sharpness(draw(kSmall, {}, exposure));
  exposure.startPose = shaky.exposures[39].cameraFromModel;
  const double blurred = sharpness(draw(kSmall, {}, exposure));
  EXPECT_LT(blurred, 0.9 * sharp);

  EXPECT_THROW(draw({16, 12}, {}, exposure), std::invalid_argument);
  exposure.gain = 0;
  EXPECT_THROW(draw(kSmall, {}, exposure), std::invalid_argument);
}

// Every path keeps the shake within 20 mm and 3 degrees per frame; the shaky
// one comes near that; the object leaves the view and comes back; the hand
// covers a good part of the object.
TEST(HandHeldSequences, PathsKeepTheirPromises) {
  ASSERT_EQ(sequenceNames().size(), 5u);
  for (const std::string& name : sequenceNames()) {
    SCOPED_TRACE(name);
    const Sequence sequence = makeSequence(name);
    EXPECT_EQ(sequence.name, name);
    EXPECT_GE(sequence.exposures.size(), 100u);
    const Step step = largestStep(sequence);
    EXPECT_LE(step.translation, 0.020 + 1e-9);
    EXPECT_LE(step.rotation, 3.0 * kDegree + 1e-9);
    if (name == "strongShake") {
      EXPECT_GT(step.translation, 0.010);
      EXPECT_GT(step.rotation, 2.0 * kDegree);
    }
    EXPECT_TRUE(sequence.scene.partialModel && sequence.scene.distractors);
  }
  EXPECT_THROW(makeSequence("nothing"), std::invalid_argument);

  const Sequence leave = makeSequence("leaveReenter");
  unsigned out = 0;
  FrameFacts facts;
  for (unsigned i : {0u, 20u, 55u, 60u, 65u, 100u, 119u}) {
    draw(kSmall, leave.scene, still(leave.exposures[i].cameraFromModel), &facts);
    if (i < 24 || i > 98) {
      EXPECT_NEAR(facts.inView, 1.0, 1e-6) << i;
    }
    if (facts.inView == 0.0) ++out;
  }
  EXPECT_EQ(out, 3u);

  const Sequence hand = makeSequence("handOcclusion");
  double most = 0;
  for (unsigned i = 40; i < 60; i += 4) {
    draw(kSmall, hand.scene, hand.exposures[i], &facts);
    most = std::max(most, facts.occluded);
  }
  EXPECT_GT(most, 0.3);
}

class HandHeldFiles : public ScratchFolderTest {
 protected:
  HandHeldFiles() : ScratchFolderTest("kw_handheld_") {}
};

// A written sequence reads back: frames, intrinsics, ground truth, facts.
TEST_F(HandHeldFiles, WrittenSequenceReadsBack) {
  const Sequence sequence = makeSequence("lightingChange");
  writeSequence(dir, kSmall, sequence, 68, 3);
  const std::vector<GroundTruthPose> truth = readGroundTruth(dir / "groundTruth.txt");
  ASSERT_EQ(truth.size(), 3u);
  EXPECT_EQ(truth[0].frame, 68u);
  EXPECT_EQ(truth[2].frame, 70u);
  const cv::Mat image = cv::imread((dir / (sequenceFrameStem(69) + ".png")).string());
  EXPECT_EQ(image.size(), cv::Size(160, 120));
  EXPECT_TRUE(std::filesystem::exists(dir / (sequenceFrameStem(70) + "_intrDisp.xml")));
  std::ifstream in(dir / "frameFacts.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<FrameFactsLine> facts = parseFrameFacts(text.str());
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts[1].frame, 69u);
  EXPECT_GT(facts[2].gain, facts[1].gain) << "the exposure jumps at frame 70";
  EXPECT_NEAR(facts[0].facts.inView, 1.0, 1e-3);

  for (const char* bad : {"1 0.5 0 1 7\n", "x 1 0 1\n", "-1 1 0 1\n", "3 1 0 1\n2 1 0 1\n", "1 1 0\n"})
    EXPECT_THROW(parseFrameFacts(bad), std::runtime_error) << bad;
}
