#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "PlanarPoseScene.h"
#include "PosterScene.h"
#include "PosterTracker/KRVPosterAppearanceCheck.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

class PosterAppearanceTest : public Testing::ScratchFolderTest {
 protected:
  PosterAppearanceTest() : ScratchFolderTest("kw_poster_appearance_") {}

  PosterAppearance compare(const cv::Mat& frame, const EuclideanTransform& pose) const {
    const ImagePyramid pyramid(Testing::greyFromMat(frame), 5, 3, 1);
    return PosterAppearanceCheck::compare(pyramid, intrinsics, pose, *scene->model);
  }
  /// Noise of sigma 3 on mid grey: what a camera sees of a plain wall.
  static cv::Mat noisyWall(unsigned seed) {
    cv::Mat wall(480, 640, CV_32F, cv::Scalar(128));
    cv::Mat noise(wall.size(), CV_32F);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    cv::Mat frame;
    cv::Mat(wall + noise).convertTo(frame, CV_8U);
    return frame;
  }
  /// `frame` with a dark bar over the picture's columns [from, to) (shares of its width).
  cv::Mat withBar(cv::Mat frame, const EuclideanTransform& pose, double from, double to) const {
    const cv::Matx33d H = scene->cameraFromPicture(pose, intrinsics);
    const double w = scene->model->getGreyImage()->getWidth(), h = scene->model->getGreyImage()->getHeight();
    std::vector<cv::Point> bar;
    for (const cv::Vec3d& c : {cv::Vec3d(from * w, -0.05 * h, 1), cv::Vec3d(to * w, -0.05 * h, 1),
                              cv::Vec3d(to * w, 1.05 * h, 1), cv::Vec3d(from * w, 1.05 * h, 1)}) {
      const cv::Vec3d p = H * c;
      bar.emplace_back(cvRound(p[0] / p[2]), cvRound(p[1] / p[2]));
    }
    cv::fillConvexPoly(frame, bar, cv::Scalar(40));
    return frame;
  }

  void SetUp() override {
    ScratchFolderTest::SetUp();
    scene = std::make_unique<Testing::PosterScene>(dir.string());
  }

  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  std::unique_ptr<Testing::PosterScene> scene;
};

// The check tells a pose that shows the poster from one that shows something
// else, near and far, whether it compares all cells or stops at a certain
// verdict, and keeps a right pose with a third of the poster covered. It is
// a coarse check: a pose off by some ten pixels still matches
// the cells near its centre of rotation (the refinement makes it accurate).
TEST_F(PosterAppearanceTest, ConfirmsTheRightPoseOnlyWhereTheFrameShowsThePoster) {
  const EuclideanTransform near = Testing::planePose(0.7, 20.0, 10.0), far = Testing::planePose(2.5, -15.0, 0.0);
  const cv::Mat nearFrame = scene->render(near, intrinsics, 3.0, 1), farFrame = scene->render(far, intrinsics, 3.0, 2);
  // Off by 20 px sideways (2.5 cm at 0.7 m), and rolled by 25 degrees.
  const EuclideanTransform shifted = Testing::planePose(0.7, 20.0, 10.0, 0.025),
                           rolled = Testing::planePose(0.7, 20.0, 35.0);
  struct Row {
    const char* name;
    cv::Mat frame;
    EuclideanTransform pose;
    bool confirmed;
  };
  const std::vector<Row> rows = {
      {"near, right pose", nearFrame, near, true},
      {"far, right pose", farFrame, far, true},
      {"right third covered", withBar(nearFrame.clone(), near, 0.67, 1.05), near, true},
      {"middle third covered", withBar(nearFrame.clone(), near, 0.33, 0.67), near, true},
      {"shifted pose", nearFrame, shifted, false},
      {"rolled pose", nearFrame, rolled, false},
      {"right pose on a noisy wall", noisyWall(3), near, false},
      {"far pose on a noisy wall", noisyWall(4), far, false},
      {"poster covered but a sixth", withBar(nearFrame.clone(), near, -0.05, 0.83), near, false},
  };
  for (const Row& row : rows) {
    const PosterAppearance a = compare(row.frame, row.pose);
    std::printf("%-28s %2u of %2u cells match\n", row.name, a.matched, a.evaluated);
    EXPECT_GT(a.evaluated, 0u) << row.name;
    EXPECT_EQ(PosterAppearanceCheck::confirms(a), row.confirmed) << row.name;
    // The check on the frame stops once the remaining cells cannot change
    // the verdict; it must be the verdict of all cells.
    const ImagePyramid pyramid(Testing::greyFromMat(row.frame), 5, 3, 1);
    EXPECT_EQ(PosterAppearanceCheck::confirms(pyramid, intrinsics, row.pose, *scene->model), row.confirmed)
        << row.name;
  }
}

// Nothing to compare: an invalid pose, a poster behind the camera, outside
// the frame or far larger than it evaluates no cell and confirms nothing.
TEST_F(PosterAppearanceTest, NoCellWithoutAViewOfThePoster) {
  const EuclideanTransform pose = Testing::planePose(0.8, 0.0, 0.0);
  const cv::Mat frame = scene->render(pose, intrinsics, 3.0, 5);
  EuclideanTransform invalid = pose;
  invalid.setValid(false);
  const EuclideanTransform behind = Testing::planePose(-0.8, 0.0, 0.0), aside = Testing::planePose(0.8, 0.0, 0.0, 3.0);
  // At the camera's centre the poster projects some 10^9 pixels wide.
  const EuclideanTransform atTheCamera = Testing::planePose(1e-7, 0.0, 0.0);
  for (const EuclideanTransform& p : {invalid, behind, aside, atTheCamera}) {
    const PosterAppearance a = compare(frame, p);
    EXPECT_EQ(a.evaluated, 0u);
    EXPECT_FALSE(PosterAppearanceCheck::confirms(a));
  }
  // A uniform frame has no texture to match.
  EXPECT_FALSE(PosterAppearanceCheck::confirms(compare(cv::Mat(480, 640, CV_8U, cv::Scalar(90)), pose)));
}

}  // namespace
}  // namespace KRV
