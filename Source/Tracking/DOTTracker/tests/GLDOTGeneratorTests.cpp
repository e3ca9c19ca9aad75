// Template learning from renders of the textured box (through llvmpipe):
// templates per pose, the share of usable poses, progress and cancelling,
// the debug edge images and the corner pass.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <thread>

#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;

// The box model is in metres: a millimetre-based tracker configuration's
// rendering parameters with metric 1000.
DOTGenerator::Configuration boxConfiguration() {
  DOTGenerator::Configuration c;
  c.metric = 1000.0f;
  return c;
}

// Close enough that the box fills most of the 163-pixel learning view.
EuclideanTransform near(double rx, double ry, double rz) { return Box::pose(rx, ry, rz, 0.0, 0.0, 0.2); }

// The poses must stay pairwise different: the first test expects a template's camera to match
// exactly one of them.
std::vector<EuclideanTransform> boxPoses() {
  return {near(0.5, 0.6, 0.1), near(0.3, 0.2, 0.0), near(-0.4, 0.5, 0.1), near(0.6, -0.3, 0.0), near(0.1, 0.9, 0.2)};
}

// Takes the pose by value, so the caller's stays valid. Rotation and translation are kept and only
// the flag differs.
EuclideanTransform invalid(EuclideanTransform pose) {
  pose.setValid(false);
  return pose;
}

// For equal rotations d is the identity with trace 3. In general the trace is 1 + 2 cos(angle), so
// the 1e-9 limit allows an angle of about 3e-5 rad. The valid flag is not compared.
bool samePose(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getRotationMatrix() * b.getRotationMatrix().transpose();
  return (a.getTranslation() - b.getTranslation()).norm() < 1e-12 && std::abs(d(0, 0) + d(1, 1) + d(2, 2) - 3.0) < 1e-9;
}

// Writes the box model into the scratch folder and loads it anew for each test. Where nothing can
// be rendered the tests are skipped, not failed.
class GLDOTGenerator : public Testing::ScratchFolderTest {
 protected:
  GLDOTGenerator() : ScratchFolderTest("kw-dot-generator") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // Must come before canRender, which draws these models.
    models = Box::loadModelMap(Box::writeModelFiles(dir / "box"));
    if (!canRender()) GTEST_SKIP() << "no OpenGL device";
  }
  // Renders one view of the box and looks for a single non-zero edge pixel. An entirely blank edge
  // image counts as having no usable device.
  bool canRender() {
    DOTGenerator probe(boxConfiguration());
    const Camera camera(DOTGenerator::makeTemplateIntrinsics(Box::intrinsics(), 163, 163), boxPoses()[0]);
    const DOTGenerator::RenderedView view = probe.renderView(camera, models, nullptr);
    for (std::size_t i = 0; i < view.edges.getPixelCount(); ++i)
      if (view.edges.getPixels()[i].value) return true;
    return false;
  }
  ModelMap models;
};

TEST_F(GLDOTGenerator, LearnsOneTemplatePerUsablePoseOfTheBox) {
  DOTGenerator generator(boxConfiguration());
  EXPECT_DOUBLE_EQ(generator.getProgress(), 0.95) << "before any run";
  std::vector<EuclideanTransform> poses = boxPoses();
  // A pose the renderer refuses gives no template, not one of the view before it.
  poses.insert(poses.begin() + 2, invalid(poses[1]));
  const std::unique_ptr<DOTTemplateContainer> container = generator.generate(models, poses, Box::intrinsics());
  ASSERT_TRUE(container);
  EXPECT_TRUE(generator.isFinished());
  EXPECT_DOUBLE_EQ(generator.getProgress(), 1.0);
  // Six poses went in. The invalid one stands right behind its valid twin, so reusing the previous
  // view would show up as a sixth template.
  EXPECT_EQ(container->getNumberOfTemplates(), 5u);
  EXPECT_TRUE(container->isClustered());
  for (const auto& entry : container->getTemplateList()) {
    const DOTemplate& t = *entry->dotTemplate;
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.getClassNr(), 0);
    EXPECT_TRUE(t.getCamera().getExtrinsicData().isValid());
    int matches = 0;
    for (const EuclideanTransform& pose : boxPoses()) matches += samePose(pose, t.getCamera().getExtrinsicData());
    // Exactly one match shows that the template kept the pose it was learned from, unmixed with
    // the others.
    EXPECT_EQ(matches, 1);
    // The learning camera: 163 × 163 with the real camera's field of view and square pixels.
    const IntrinsicData& k = t.getCamera().getIntrinsicData();
    EXPECT_EQ(k.getWidth(), 163u);
    // 729.6 / 640 = 1.14, so the focal length is 1.14 * 163 = 185.82 pixels. The vertical one is
    // expected to be the same, which makes the pixels square.
    EXPECT_NEAR(k.getFxNorm() * 163, 729.6 / 640 * 163, 1e-9);
    EXPECT_NEAR(k.getFyNorm() * 163, 729.6 / 640 * 163, 1e-9);
    float x, y;
    t.getBoundingBoxCenter(x, y);
    // 163 / 2 = 81.5: the bounding box is centred in the learning view.
    EXPECT_EQ(x, 81.5f);
    EXPECT_EQ(y, 81.5f);
    // The centre ray meets the box between its near and far sides.
    EXPECT_GT(t.getDepth(), 0.2f - 0.07f);
    // The box centre lies 0.2 in front of the camera, so the depth has to fall between 0.13 and
    // 0.27.
    EXPECT_LT(t.getDepth(), 0.2f + 0.07f);
  }
}

TEST_F(GLDOTGenerator, WarnsWhenFewerThanThreeQuartersOfThePosesGiveATemplate) {
  const EuclideanTransform good = boxPoses()[0], bad = invalid(good);
  // The two cases lie below and exactly on the limit: 70 of 100 warns, 75 of 100 does not.
  for (const auto& [valid, warned] : {std::pair{70, true}, std::pair{75, false}}) {
    SCOPED_TRACE(valid);
    std::vector<EuclideanTransform> poses(std::size_t(valid), good);
    // Filling up to 100 poses makes the number of valid ones equal to the percentage in the
    // warning.
    poses.insert(poses.end(), std::size_t(100 - valid), bad);
    DOTGenerator generator(boxConfiguration());
    // Only text added after this point is searched; otherwise the second case would find the
    // warning of the first.
    const std::string before = logText();
    Log::the().setLogLevel(LOG_DEBUG);
    const auto container = generator.generate(models, poses, Box::intrinsics());
    // The log is shared by the whole process, so the level is set back before the ASSERT below can
    // leave the test.
    Log::the().setLogLevel(LOG_WARNING);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->getNumberOfTemplates(), uint32_t(valid));
    const std::string log = logText().substr(before.size());
    EXPECT_NE(log.find(std::to_string(valid) + " of 100 Poses have successfully been learned"), std::string::npos) << log;
    const std::string warning = "WARNING: AutoInit: Only 70.00 % of the poses of the WorkSpace could be used. Please "
                                "adjust your WorkSpace in a way, that the object is always visible and not too far "
                                "away.\n";
    // With a warning expected, its full text must appear. Otherwise just its beginning is searched
    // for, so a warning with any percentage fails the test.
    EXPECT_EQ(log.find(warned ? warning : std::string("AutoInit: Only")) != std::string::npos, warned) << log;
  }
}

TEST_F(GLDOTGenerator, CancelFromAnotherThreadReturnsNothing) {
  DOTGenerator generator(boxConfiguration());
  const std::vector<EuclideanTransform> poses(400, boxPoses()[1]);
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done && generator.getProgress() < 0.05) std::this_thread::yield();
    generator.cancel();
  });
  const std::unique_ptr<DOTTemplateContainer> container = generator.generate(models, poses, Box::intrinsics());
  // Set before the join, so that the waiting loop ends even if generate returned with the progress
  // still under 0.05.
  done = true;
  canceller.join();
  EXPECT_FALSE(container);
  EXPECT_FALSE(generator.isFinished());
  // A cancelled run leaves the progress where it stopped instead of setting it to 1.
  EXPECT_GT(generator.getProgress(), 0.0);
  EXPECT_LT(generator.getProgress(), 0.9) << "stopped after the view in progress";

  // The next run starts from the beginning and is not cancelled by the old request.
  const auto again = generator.generate(models, boxPoses(), Box::intrinsics());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getNumberOfTemplates(), 5u);
  EXPECT_DOUBLE_EQ(generator.getProgress(), 1.0);
}

TEST_F(GLDOTGenerator, WritesTheEdgeImagesToTheDebugFolderWithItsPrefix) {
  const Json::Value autoInit = [&] {
    Json::Value v(Json::objectValue);
    v["writeDebug"] = true;
    // The setting joins folder and file prefix in one path. parseConfiguration splits it at the
    // last separator, here into dbg and Edge_.
    v["writeDebugPath"] = "file:" + (dir / "dbg" / "Edge_").string();
    return v;
  }();
  EdgeRenderParameters rendering;
  rendering.laplaceThreshold = 5.0;
  rendering.normalThreshold = 1000.0;
  rendering.metric = 1000.0f;
  const DOTGenerator::Configuration c = DOTGenerator::parseConfiguration(autoInit, rendering, {}).first;
  EXPECT_EQ(c.debugDirectory, "file:" + (dir / "dbg").string());
  EXPECT_EQ(c.debugFilePrefix, "Edge_");
  // Both generators use the same configuration, yet the second writes to dbg_1: the number
  // appended to the folder counts up, so the images of the first run stay.
  for (const char* folder : {"dbg_0", "dbg_1"}) {
    DOTGenerator generator(c);
    ASSERT_TRUE(generator.generate(models, {boxPoses()[0], boxPoses()[1]}, Box::intrinsics()));
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir / folder)) names.push_back(file.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Edge_00000.png", "Edge_00001.png", "sequenceInfo.json"})) << folder;
  }
  ImageGREY written;
  ASSERT_TRUE(written.loadFile("file:" + (dir / "dbg_0" / "Edge_00000.png").string()));
  // The image has the width of the learning view, not that of the real camera.
  EXPECT_EQ(written.getWidth(), 163u);
}

TEST_F(GLDOTGenerator, CornerPassAddsTemplatesAndCountsIntoTheProgress) {
  // Colour and crease edges of the printed box, so that its faces are textured.
  DOTGenerator::Configuration c = boxConfiguration();
  c.normalThreshold = 0.8;
  c.textureColorSensitivity = 0.7;
  const std::vector<EuclideanTransform> poses = {Box::typicalPose(), Box::pose(0.3, 0.2, 0.0, 0.0, 0.0, 0.35)};
  // Baseline with the same poses and thresholds, so that the difference in template counts comes
  // from the corner pass alone.
  const auto centreOnly = DOTGenerator(c).generate(models, poses, Box::intrinsics());
  ASSERT_TRUE(centreOnly);

  c.useCornerDetector = true;
  DOTGenerator generator(c);
  std::atomic<bool> done{false};
  double highest = 0.0;
  std::thread watcher([&] {
    while (!done) {
      if (!generator.isFinished()) highest = std::max(highest, generator.getProgress());
      std::this_thread::yield();
    }
  });
  const auto withCorners = generator.generate(models, poses, Box::intrinsics());
  done = true;
  // highest is a plain double written by the watcher thread; it may be read only after this join.
  watcher.join();
  ASSERT_TRUE(withCorners);
  EXPECT_GT(withCorners->getNumberOfTemplates(), centreOnly->getNumberOfTemplates());
  // The corner pass may add up to three templates per pose, so at most 6 for these two.
  EXPECT_LE(withCorners->getNumberOfTemplates(), centreOnly->getNumberOfTemplates() + 3 * poses.size());
  EXPECT_LE(highest, 0.95) << "both passes count into the total";
  EXPECT_DOUBLE_EQ(generator.getProgress(), 1.0);
  // Corner templates are learned in the full-size view, with its camera.
  int fullSize = 0;
  for (const auto& entry : withCorners->getTemplateList())
    fullSize += entry->dotTemplate->getCamera().getIntrinsicData().getWidth() == 640u;
  // The width tells the passes apart: centre templates come from the 163-pixel view, corner
  // templates from the 640-pixel one. Their number must equal the surplus over the baseline.
  EXPECT_EQ(uint32_t(fullSize), withCorners->getNumberOfTemplates() - centreOnly->getNumberOfTemplates());
}

}  // namespace
}  // namespace KRV
