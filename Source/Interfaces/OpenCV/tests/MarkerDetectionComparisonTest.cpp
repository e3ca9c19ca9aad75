// Marker detection on rendered tag36h11 boards, side by side with AprilTag
// and OpenCV's marker detection (with and without its sub-pixel corners).
// Every case and size prints the detection rate, the false detections and
// the mean corner error of each detector; only the marker detection action's
// results on the clean and perspective cases are held to a bound. A second
// table gives the action's rates on the difficult scenes with its defaults
// and with the adaptive threshold.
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

// The difficult scenes (dim, blurred, noisy, unevenly lit, low contrast, and
// the realistic 1080p scenes that combine a dim print, blur and noise) with
// the action's defaults (the fixed threshold 127) and with the adaptive
// threshold over 23 x 23 pixels with the constant 7, everything else left
// at its default, beside OpenCV's detection with sub-pixel corners. The
// fixed threshold finds nothing in the dim and the realistic scenes, which
// the adaptive one finds whole; neither reports a marker falsely.
TEST(MarkerDetectionComparison, DefaultsAndAdaptiveThresholdOnDifficultScenes) {
  cv::setNumThreads(1);
  struct Cell {
    cv::Size size;
    TagCase c;
    bool realistic;
  };
  struct Tallies {
    TagTally defaults, adaptive, cvSubpix;
  };
  std::vector<Cell> cells;
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(1920, 1080)})
    for (TagCase c : {TagCase::Dim, TagCase::Blur, TagCase::Noise, TagCase::Ramp, TagCase::LowContrast})
      cells.push_back({size, c, false});
  cells.push_back({cv::Size(1920, 1080), TagCase::Clean, true});
  const std::vector<Tallies> tallies = runTrialsInParallel(
      cells.size(), accuracyTrialThreads(), [] { return 0; },
      [&](int&, std::size_t i) {
        const Cell& cell = cells[i];
        // The sanitizer builds render a third of the scenes.
        const int count = kWithReferences ? 20 : 7;
        const std::vector<MarkerScene> scenes =
            cell.realistic ? realisticScenes(count) : tagScenes(cell.c, cell.size, count);
        ActionTagDetector defaults(TagCase::Clean);
        ActionTagDetector adaptive(TagCase::Clean);
        adaptive.set("ThresholdMethod", "ADPT_THRES");
        adaptive.set("ArucoParameter_1", "23");
        adaptive.set("ArucoParameter_2", "7");
        Tallies t;
        for (const MarkerScene& scene : scenes) {
          defaults.prepare(scene.image);
          defaults.run();
          t.defaults.add(scene, defaults.detections());
          adaptive.prepare(scene.image);
          adaptive.run();
          t.adaptive.add(scene, adaptive.detections());
          if (kWithReferences) t.cvSubpix.add(scene, detectWithOpenCV(scene.image, true));
        }
        return t;
      });
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    const Tallies& t = tallies[i];
    std::printf("%s, %dx%d (%0.f visible markers)\n", cell.realistic ? "realistic" : tagCaseName(cell.c),
                cell.size.width, cell.size.height, t.defaults.visible);
    print("defaults (fixed 127)", t.defaults);
    print("adaptive 23, 7", t.adaptive);
    if (kWithReferences) print("cv::aruco SUBPIX", t.cvSubpix);
    SCOPED_TRACE(std::string(tagCaseName(cell.c)) + " " + std::to_string(cell.size.width));
    ASSERT_GT(t.defaults.visible, 0);
    EXPECT_EQ(t.defaults.falsePositives, 0);
    EXPECT_EQ(t.adaptive.falsePositives, 0);
    if (cell.c == TagCase::Dim || cell.realistic) {
      EXPECT_EQ(t.defaults.detected, 0);
      EXPECT_GE(t.adaptive.rate(), 0.95);
    }
  }
}
