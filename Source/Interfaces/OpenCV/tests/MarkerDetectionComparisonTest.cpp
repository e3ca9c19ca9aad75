// Marker detection on rendered tag36h11 boards, side by side with AprilTag
// and OpenCV's marker detection (with and without its sub-pixel corners).
// Every case and size prints the detection rate, the false detections and
// the mean corner error of each detector; only the marker detection action's
// results on the clean and perspective cases are held to a bound.
//
// The reference detectors are other libraries, which the sanitizers slow
// down most (three quarters of the table's time at 1080p): the sanitizer
// builds run the action alone on the same scenes, and the optimised build's
// accuracy stage prints the whole table. The cases run side by side
// (KW_ACCURACY_THREADS threads); the table does not depend on their number.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "Tag36h11Scenes.h"
#include "TestSupport/KRVTestParallelTrials.h"

using namespace KRV::Testing;

namespace {

#ifdef NDEBUG
constexpr bool kWithReferences = true;
#else
constexpr bool kWithReferences = false;
#endif

void print(const char* detector, const TagTally& t) {
  std::printf("  %-22s rate %.3f  false %3.0f  corner error %.3f px\n", detector, t.rate(), t.falsePositives,
              t.meanError());
}

}  // namespace

TEST(MarkerDetectionComparison, Tag36h11BoardsBesideAprilTagAndOpenCV) {
  cv::setNumThreads(1);
  struct Cell {
    cv::Size size;
    TagCase c;
  };
  struct Tallies {
    TagTally ours, april, cv, cvSubpix;
  };
  std::vector<Cell> cells;
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(1920, 1080)})
    for (TagCase c : {TagCase::Clean, TagCase::Perspective, TagCase::Blur, TagCase::Noise, TagCase::LowContrast,
                      TagCase::Small, TagCase::Ramp})
      cells.push_back({size, c});
  // Each case draws its scenes from a generator of its own, so the cells run
  // side by side (a tag detector per thread) and print in this order.
  const std::vector<Tallies> tallies = runTrialsInParallel(
      cells.size(), accuracyTrialThreads(), [] { return std::make_unique<AprilTagDetector>(); },
      [&](std::unique_ptr<AprilTagDetector>& april, std::size_t i) {
        const Cell& cell = cells[i];
        const std::vector<MarkerScene> scenes = tagScenes(cell.c, cell.size);
        ActionTagDetector ours(cell.c);
        Tallies t;
        for (const MarkerScene& scene : scenes) {
          ours.prepare(scene.image);
          ours.run();
          t.ours.add(scene, ours.detections());
          if (!kWithReferences) continue;
          t.april.add(scene, AprilTagDetector::toScene(april->detect(scene.image), scene));
          t.cv.add(scene, detectWithOpenCV(scene.image, false));
          t.cvSubpix.add(scene, detectWithOpenCV(scene.image, true));
        }
        return t;
      });
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const TagCase c = cells[i].c;
    const cv::Size size = cells[i].size;
    const Tallies& t = tallies[i];
    std::printf("%s, %dx%d (%0.f visible markers)\n", tagCaseName(c), size.width, size.height, t.ours.visible);
    print("OCVMarkerDetectAction", t.ours);
    if (kWithReferences) {
      print("AprilTag", t.april);
      print("cv::aruco", t.cv);
      print("cv::aruco SUBPIX", t.cvSubpix);
    }
    if (c == TagCase::Clean || c == TagCase::Perspective) {
      SCOPED_TRACE(std::string(tagCaseName(c)) + " " + std::to_string(size.width));
      EXPECT_GE(t.ours.rate(), 0.98);
      EXPECT_EQ(t.ours.falsePositives, 0);
    }
  }
}

// Dim, blurred, noisy 1080p scenes of boards at known poses: the action with
// the settings for them finds at least the markers OpenCV's detection with
// sub-pixel corners finds, none falsely, with a median corner error no
// larger than OpenCV's.
TEST(MarkerDetectionComparison, RealisticScenesAtLeastAsGoodAsOpenCVSubpix) {
  cv::setNumThreads(1);
  ActionTagDetector ours(TagCase::Clean);
  configureForRealisticScenes(ours);
  TagTally oursTally, cvTally;
  for (const MarkerScene& scene : realisticScenes()) {
    ours.prepare(scene.image);
    ours.run();
    oursTally.add(scene, ours.detections());
    cvTally.add(scene, detectWithOpenCV(scene.image, true));
  }
  std::printf("realistic, 1920x1080 (%0.f visible markers)\n", oursTally.visible);
  print("OCVMarkerDetectAction", oursTally);
  print("cv::aruco SUBPIX", cvTally);
  std::printf("  median corner error: ours %.3f px, cv::aruco SUBPIX %.3f px\n", oursTally.medianError(),
              cvTally.medianError());
  ASSERT_GT(oursTally.visible, 0);
  EXPECT_GE(oursTally.rate(), cvTally.rate());
  EXPECT_EQ(oursTally.falsePositives, 0);
  EXPECT_LE(oursTally.medianError(), cvTally.medianError());
}
