#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "Base/KRVException.h"
#include "PlanarPoseScene.h"
#include "PosterScene.h"
#include "PosterTracker/KRVPosterTrackerPipeline.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

class PosterPipelineTest : public Testing::ScratchFolderTest {
 protected:
  PosterPipelineTest() : ScratchFolderTest("kw_poster_pipeline_") {}

  PosterTrackerConfig configFor(const Testing::PosterScene& scene) const {
    PosterTrackerConfig config;
    config.imageURI = "file:" + scene.picturePath();
    config.realWidth = 0.3f;
    return config;
  }
  PosterFrameInput frame(const Testing::PosterScene& scene, const EuclideanTransform& pose, unsigned seed) const {
    PosterFrameInput input;
    input.slamPose.setValid(false);
    input.intrinsics = intrinsics;
    input.image = Testing::greyFromMat(scene.render(pose, intrinsics, 3.0, seed));
    return input;
  }
  PosterFrameInput blank() const {
    PosterFrameInput input;
    input.slamPose.setValid(false);
    input.intrinsics = intrinsics;
    input.image = Testing::uniformGrey(640, 480, 90);
    return input;
  }
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
};

EuclideanTransform poseAt(int i) { return Testing::planePose(1.2 + 0.01 * i, 10.0 + 1.5 * i, -5.0 + i, 0.005 * i); }

TEST_F(PosterPipelineTest, DetectsTracksLosesAndFindsThePosterAgain) {
  Testing::PosterScene scene(dir.string());
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(configFor(scene), warnings);
  EXPECT_EQ(pipeline.getState(), 2u);
  for (int i = 0; i < 6; ++i) {
    const PosterFrameResult result = pipeline.apply(frame(scene, poseAt(i), unsigned(i)));
    ASSERT_EQ(result.state, 0u) << i;
    ASSERT_TRUE(result.pose.isValid()) << i;
    const double error = scene.cornerError(result.pose, poseAt(i), intrinsics);
    std::printf("frame %d: corner error %.2f px, quality %.2f\n", i, error, result.quality);
    EXPECT_LT(error, 2.0) << i;
    // The first frame's features were not yet followed (their positions come from the
    // picture, not the frame): its quality is 0.
    if (i > 0) EXPECT_GT(result.quality, 0.0);
    EXPECT_FALSE(result.debugImage);  // debug level 0
  }
  // resetHard keeps the state: the next frame does not detect, tracks
  // nothing from the invalid pose, and lives on the prediction or the
  // last refined pose.
  pipeline.resetHard();
  EXPECT_EQ(pipeline.getState(), 0u);
  const PosterFrameResult afterReset = pipeline.apply(frame(scene, poseAt(6), 6));
  EXPECT_NE(afterReset.state, 1u);

  // Lost: the last valid pose with the flag cleared, quality 0.
  PosterFrameResult lost;
  for (int i = 0; i < 2; ++i) lost = pipeline.apply(blank());
  EXPECT_EQ(lost.state, 2u);
  EXPECT_FALSE(lost.pose.isValid());
  EXPECT_EQ(lost.quality, 0.0);
  EXPECT_GT(lost.pose.getTranslation()[2], 1.0);

  // Back in view: detected again.
  pipeline.setDebugLevel(1);
  const PosterFrameResult back = pipeline.apply(frame(scene, poseAt(3), 30));
  EXPECT_EQ(back.state, 0u);
  EXPECT_LT(scene.cornerError(back.pose, poseAt(3), intrinsics), 2.0);
  ASSERT_TRUE(back.debugImage);
  EXPECT_GT(back.debugImage->getWidth(), 0u);
}

// A camera turned to a plain wall sees sensor noise only. The corner
// alignment converges on such a frame from the corners an earlier frame
// left; no such frame may count as tracked, and the poster coming back at
// another pose is detected afresh instead of being missed under a pose
// locked on the wall.
TEST_F(PosterPipelineTest, ANoisyWallIsNeverTrackedAndThePosterIsFoundAgain) {
  Testing::PosterScene scene(dir.string());
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(configFor(scene), warnings);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pipeline.apply(frame(scene, poseAt(i), unsigned(i))).state, 0u);
  // Something uniform in front of the camera first: the refinement fails
  // often enough to give up its corners, which keep their last positions.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pipeline.apply(blank()).state, 2u);
  for (int i = 0; i < 8; ++i) {
    cv::Mat wall(480, 640, CV_32F, cv::Scalar(128)), noise(480, 640, CV_32F);
    cv::RNG(100 + i).fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    cv::Mat grey;
    cv::Mat(wall + noise).convertTo(grey, CV_8U);
    PosterFrameInput input = blank();
    input.image = Testing::greyFromMat(grey);
    const PosterFrameResult result = pipeline.apply(input);
    EXPECT_EQ(result.state, 2u) << "wall frame " << i;
    EXPECT_FALSE(result.pose.isValid()) << "wall frame " << i;
    EXPECT_EQ(result.quality, 0.0);
  }
  const EuclideanTransform elsewhere = Testing::planePose(1.0, -20.0, 15.0, -0.05);
  int found = -1;
  for (int i = 0; i < 3 && found < 0; ++i) {
    const PosterFrameResult result = pipeline.apply(frame(scene, elsewhere, 200u + unsigned(i)));
    if (result.state == 0) {
      found = i;
      EXPECT_LT(scene.cornerError(result.pose, elsewhere, intrinsics), 2.0);
    }
  }
  EXPECT_EQ(found, 0);
}

TEST_F(PosterPipelineTest, CriticalOnTheSlamPoseOnceThePosterLeaves) {
  Testing::PosterScene scene(dir.string());
  PosterTrackerConfig config = configFor(scene);
  config.slam.extendibleTracking = true;
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(config, warnings);
  // The camera moves in a world in which the poster is fixed.
  const EuclideanTransform worldFromPosterTruth =
      EuclideanTransform(OXM::Math::VectorF<double, 3>(0.2, -0.1, 0.5),
                         rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(0.1, 0.2, 0.3)), true);
  EuclideanTransform last;
  for (int i = 0; i < 4; ++i) {
    PosterFrameInput input = frame(scene, poseAt(i), unsigned(i));
    input.slamPose = poseAt(i) * worldFromPosterTruth.inverse();
    input.slamPose.setValid(true);
    last = pipeline.apply(input).pose;
    ASSERT_TRUE(last.isValid());
  }
  ASSERT_TRUE(pipeline.getWorldFromPoster().isValid());
  const EuclideanTransform anchor = pipeline.getWorldFromPoster();
  for (int i = 4; i < 7; ++i) {
    PosterFrameInput input = blank();
    input.slamPose = poseAt(i) * worldFromPosterTruth.inverse();
    input.slamPose.setValid(true);
    const PosterFrameResult result = pipeline.apply(input);
    EXPECT_EQ(result.state, 1u) << i;
    ASSERT_TRUE(result.pose.isValid());
    const EuclideanTransform expected = input.slamPose * anchor;
    EXPECT_LT(Testing::translationError(result.pose, expected), 1e-9);
    EXPECT_LT(Testing::rotationErrorDeg(result.pose, expected), 1e-6);
  }
  // A frame without a SLAM pose and without the poster is lost and clears the anchor.
  const PosterFrameResult lost = pipeline.apply(blank());
  EXPECT_EQ(lost.state, 2u);
  EXPECT_FALSE(pipeline.getWorldFromPoster().isValid());
}

TEST_F(PosterPipelineTest, ImageTypesAndTheGreyConversion) {
  Testing::PosterScene scene(dir.string());
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(configFor(scene), warnings);
  PosterFrameInput input = blank();
  auto rgba = std::make_shared<ImageRGBA>();
  rgba->allocate(64, 48);
  for (uint32_t i = 0; i < 64 * 48; ++i) rgba->getPixels()[i] = PixelRGBA{10, 20, 30, 255};
  input.image = rgba;
  EXPECT_EQ(pipeline.apply(input).state, 2u);
  EXPECT_EQ(pipeline.getGreyFrame().getPixels()[100].value, 20);

  struct Row {
    std::shared_ptr<Image> image;
    const char* message;
  };
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(8, 8);
  for (const Row& row : {Row{nullptr, "PosterTrackerPipeline::setImage: input image is empty"},
                         Row{std::make_shared<ImageGREY>(), "PosterTrackerPipeline::setImage: input image is empty"},
                         Row{rgb, "PosterTrackerPipeline::apply: Unsupported image type "}}) {
    input.image = row.image;
    try {
      pipeline.apply(input);
      ADD_FAILURE() << row.message;
    } catch (const InternalError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(pipeline.getState(), 2u);

  PosterTrackerConfig missing;
  missing.imageURI = "file:" + (dir / "none.png").string();
  EXPECT_THROW(PosterTrackerPipeline(missing, warnings), IssueException);
}

}  // namespace
}  // namespace KRV

namespace KRV {
namespace {

/// The per-frame OpenCV chain: ORB features of the poster and the frame,
/// the ratio test, a RANSAC homography (2 px) and IPPE on its inliers.
std::optional<EuclideanTransform> openCVChain(const Testing::PosterScene& scene, const cv::Mat& frame,
                                              const IntrinsicData& intrinsics) {
  const ImageGREY& poster = *scene.model->getGreyImage();
  const cv::Mat reference(int(poster.getHeight()), int(poster.getWidth()), CV_8UC1,
                          const_cast<PixelGREY*>(poster.getPixels()));
  cv::Ptr<cv::ORB> orb = cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31);
  std::vector<cv::KeyPoint> kr, kf;
  cv::Mat dr, df;
  orb->detectAndCompute(reference, cv::noArray(), kr, dr);
  orb->detectAndCompute(frame, cv::noArray(), kf, df);
  if (dr.empty() || df.empty()) return std::nullopt;
  std::vector<std::vector<cv::DMatch>> knn;
  cv::BFMatcher(cv::NORM_HAMMING).knnMatch(df, dr, knn, 2);
  std::vector<cv::Point2f> from, to;
  for (const auto& m : knn) {
    if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
      from.push_back(kr[size_t(m[0].trainIdx)].pt);
      to.push_back(kf[size_t(m[0].queryIdx)].pt);
    }
  }
  if (from.size() < 4) return std::nullopt;
  std::vector<unsigned char> mask;
  const cv::Mat H = cv::findHomography(from, to, cv::RANSAC, 2.0, mask);
  if (H.empty()) return std::nullopt;
  const auto M = scene.model->getPlaneToModelMatrix();
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> image;
  for (size_t i = 0; i < from.size(); ++i) {
    if (!mask[i]) continue;
    const double u = from[i].x, v = from[i].y;
    object.emplace_back(M[0] * u + M[1] * v + M[3], M[4] * u + M[5] * v + M[7], M[8] * u + M[9] * v + M[11]);
    image.emplace_back(to[i].x, to[i].y);
  }
  if (object.size() < 4) return std::nullopt;
  const auto& K = intrinsics.getK();
  const cv::Mat camera = (cv::Mat_<double>(3, 3) << K[0], K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8]);
  cv::Mat rvec, tvec;
  if (!cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return std::nullopt;
  return EuclideanTransform(
      OXM::Math::VectorF<double, 3>(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)),
      rotationVectorToQuaternion(
          OXM::Math::VectorF<double, 3>(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2))),
      true);
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 1e9 : v[v.size() / 2];
}

// Side by side on the same frames: the tracked poses against the per-frame
// OpenCV chain; our median corner error is at most the chain's.
TEST_F(PosterPipelineTest, MedianErrorAtMostTheOpenCVChains) {
  Testing::PosterScene scene(dir.string());
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(configFor(scene), warnings);
  std::vector<double> ours, theirs, oursRotation, theirsRotation;
  for (int i = 0; i < 8; ++i) {
    const EuclideanTransform truth = poseAt(i);
    const cv::Mat frame = scene.render(truth, intrinsics, 3.0, unsigned(100 + i));
    PosterFrameInput input;
    input.slamPose.setValid(false);
    input.intrinsics = intrinsics;
    input.image = Testing::greyFromMat(frame);
    const PosterFrameResult result = pipeline.apply(input);
    if (result.pose.isValid()) {
      ours.push_back(scene.cornerError(result.pose, truth, intrinsics));
      oursRotation.push_back(Testing::rotationErrorDeg(result.pose, truth));
    }
    if (const auto chain = openCVChain(scene, frame, intrinsics)) {
      theirs.push_back(scene.cornerError(*chain, truth, intrinsics));
      theirsRotation.push_back(Testing::rotationErrorDeg(*chain, truth));
    }
  }
  std::printf("median corner error: ours %.3f px (%zu frames), OpenCV chain %.3f px (%zu frames); rotation %.3f vs %.3f deg\n",
              medianOf(ours), ours.size(), medianOf(theirs), theirs.size(), medianOf(oursRotation),
              medianOf(theirsRotation));
  EXPECT_EQ(ours.size(), 8u);
  EXPECT_LE(medianOf(ours), medianOf(theirs));
  EXPECT_LE(medianOf(oursRotation), medianOf(theirsRotation));
}

}  // namespace
}  // namespace KRV
