// Our tracker's row of the side-by-side: the demo configuration as read for
// it, the files it refuses, and the first demo frames tracked from the true
// pose with the poses handed back in metres.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "PipelineFrameTracker.h"
#include "SequenceReader.h"
#include "SideBySideTable.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;
using namespace KRV::Bench;

namespace {

const std::filesystem::path kDemo = KW_DEMO_DATA_DIR;

// The ground-truth file stands for the whole rendered demo; tests that need it are skipped, not
// failed, when it is absent.
bool demoRendered() { return std::filesystem::exists(kDemo / "groundTruth.txt"); }

// The base class provides the scratch folder `dir`, in which each case below gets a subfolder of
// its own.
class PipelineFrameTrackerFiles : public Testing::ScratchFolderTest {
 protected:
  PipelineFrameTrackerFiles() : ScratchFolderTest("kw_pipelinerow_") {}
};

TEST_F(PipelineFrameTrackerFiles, RefusedConfigurationsNameTheFile) {
  struct Case {
    const char* what;
    const char* text;  // null: no file at all
  };
  // The cases fail at successive stages: opening the file, parsing its text, and finding the
  // parameters in valid JSON.
  const Case cases[] = {
      {"missing", nullptr},
      {"not JSON", "{\"tracker\": "},
      {"no tracker parameters", "{\"tracker\": {\"type\": \"modelTracker\"}}"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = dir / c.what;
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the configuration is read.
    if (c.text) std::ofstream(folder / "boxTracker.json") << c.text;
    try {
      demoTrackerConfig(folder);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find((folder / "boxTracker.json").string()), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(PipelineFrameTracker, DemoConfigurationTracksTheDemoModelInMillimetres) {
  if (!demoRendered()) GTEST_SKIP() << "the box demo is not rendered at " << kDemo;
  // Without the second argument there is no search workspace; with true, further down, there is
  // exactly one entry.
  const ModelTrackerConfig withoutSearch = demoTrackerConfig(kDemo);
  EXPECT_TRUE(withoutSearch.synchronous);
  EXPECT_EQ(withoutSearch.metric, 1.0f);
  EXPECT_EQ(withoutSearch.workspace, nullptr);
  const ModelTrackerConfig withSearch = demoTrackerConfig(kDemo, true);
  // ASSERT rather than EXPECT, as the next line dereferences the pointer.
  ASSERT_NE(withSearch.workspace, nullptr);
  EXPECT_EQ(withSearch.workspace->size(), 1u);

  // Differs from the accepted configuration in this one flag, which ties the expected exception to
  // it.
  ModelTrackerConfig asynchronous = withoutSearch;
  asynchronous.synchronous = false;
  EXPECT_THROW(PipelineFrameTracker{asynchronous}, std::invalid_argument);
}

TEST(PipelineFrameTracker, TracksTheFirstDemoFramesFromTheTruePoseInMetres) {
  if (!demoRendered()) GTEST_SKIP() << "the box demo is not rendered at " << kDemo;
  // Three frames: the first is expected as predicted, the other two as tracked.
  const Sequence sequence = readSequence(kDemo / "sequence", kDemo / "groundTruth.txt", 3);
  PipelineFrameTracker tracker(demoTrackerConfig(kDemo));
  tracker.start(sequence, sequence.frames.front().truth);
  for (const SequenceFrame& frame : sequence.frames) {
    const std::optional<EuclideanTransform> pose = tracker.track(frame);
    // Ends the test on a lost frame, because the pose is dereferenced below.
    ASSERT_TRUE(pose) << "frame " << frame.index;
    // The start is reported critical until the next frame holds it.
    EXPECT_EQ(tracker.lastResult().status,
              frame.index == sequence.frames.front().index ? TrackingStatus::Predicted : TrackingStatus::Tracked)
        << "frame " << frame.index;
    // The bound also catches a wrong unit: a pose left in millimetres would give 500 instead of
    // 0.5 for an object half a metre away, an error of 499500 mm against the 5 allowed.
    const PoseError error = poseError(*pose, frame.truth);
    EXPECT_LT(error.translationMm, 5.0) << "frame " << frame.index;
    EXPECT_LT(error.rotationDeg, 5.0) << "frame " << frame.index;
  }
}

}  // namespace
