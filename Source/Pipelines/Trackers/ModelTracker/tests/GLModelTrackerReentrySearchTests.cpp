// The initial-pose search of the model tracker on the rendered box demo
// (KW_RENDERED_DEMO_DIR, rendered by the release tree), with the demo tracker
// configuration as the C scenarios load it: its auto-init templates come
// from the build-time cache. The frame where the box is fully back in view
// after leaving the image shows it from where the tracker never was, so with
// the templates learned while tracking dropped and neither init pose nor a
// proposal, only the workspace templates can find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>

#include "DemoPoses.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVImageCodec.h"
#include "DataBases/KRVImageFunctions.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "ModelTracker/KRVTrackingParameters.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
const std::filesystem::path kDemo = KW_RENDERED_DEMO_DIR;

/// Whether all eight corners of the box (millimetres) at `pose` project into
/// the 640 x 480 image, in front of the camera.
bool boxFullyInView(const EuclideanTransform& pose) {
  const IntrinsicData camera = Box::intrinsics();
  const double fx = camera.getFx(), fy = camera.getFy(), cx = camera.getCx(), cy = camera.getCy();
  for (int corner = 0; corner < 8; ++corner) {
    const OXM::Math::Vector3d model((corner & 1 ? 0.5 : -0.5) * Box::kSizeX * 1000.0,
                                    (corner & 2 ? 0.5 : -0.5) * Box::kSizeY * 1000.0,
                                    (corner & 4 ? 0.5 : -0.5) * Box::kSizeZ * 1000.0);
    const OXM::Math::Vector3d p = pose * model;
    if (p[2] <= 0.0) return false;
    const double u = fx * p[0] / p[2] + cx, v = fy * p[1] / p[2] + cy;
    if (u < 0.0 || v < 0.0 || u > Box::kWidth || v > Box::kHeight) return false;
  }
  return true;
}

/// One demo frame as the image source hands it to the tracker.
CameraFrameReference readFrame(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "frame%05d.png", index);
  std::ifstream in(kDemo / "sequence" / name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << name;
  CameraFrameReference reference;
  reference.colorImage = std::make_shared<ImageRGB>();
  reference.greyImage = std::make_shared<ImageGREY>();
  reference.displayImage = std::make_shared<ImageRGBA>();
  decodeImage(bytes.data(), static_cast<unsigned>(bytes.size()), *reference.colorImage);
  ImageFunctions::copyImage(*reference.colorImage, *reference.greyImage);
  reference.intrinsic = Box::intrinsics();
  reference.displayIntrinsic = Box::intrinsics();
  reference.cameraPose = EuclideanTransform::identity();
  return reference;
}

/// The demo tracker's parameters as written, "project-dir:" at the demo folder.
ModelTrackerConfig reentryDemoConfiguration() {
  return ModelTrackerConfig::parseModelTrackerConfig(Testing::readDemoTrackerParameters(kDemo / "boxTracker.json"),
                                                     ModelTrackerConfig())
      .first;
}

using Testing::rotationErrorDegrees;
using Testing::translationError;

class GLModelTrackerReentrySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kDemo / "groundTruth.txt"))
        << kDemo << " has no rendered demo: the release tree renders it (scripts/build release)";
    context = getVFSContext();
    context->registerScheme("project-dir",
                            std::make_shared<VFS::RelativeURLScheme>(context, "file:" + kDemo.string() + "/"),
                            VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
    truth = Testing::readDemoPoses(kDemo / "groundTruth.txt");
    ASSERT_EQ(truth.size(), 100u);
  }
  void TearDown() override {
    if (context) context->removeTemporarySchemes();
  }

  std::shared_ptr<VFS::Context> context;
  std::vector<EuclideanTransform> truth;
};

TEST_F(GLModelTrackerReentrySearch, FindsTheReentryFrameFromTheWorkspaceTemplatesAlone) {
  // The box leaves the image in frames 50-69; re-entry is the first frame
  // from 70 on that shows all of it.
  int reentry = 70;
  while (reentry < 100 && !boxFullyInView(truth[reentry])) ++reentry;
  ASSERT_LT(reentry, 100);
  for (int i = 60; i < 70; ++i) EXPECT_FALSE(boxFullyInView(truth[i])) << "frame " << i;

  ModelTrackerConfig config = reentryDemoConfiguration();
  ASSERT_TRUE(config.synchronous);
  ASSERT_TRUE(config.workspace != nullptr);
  // Learning from the second tracked frame in a row on.
  config.learnTemplates = true;
  config.frameCounterThreshold = 2;
  InitIssueList issues;
  ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
  ModelTrackerInitialization& initialization = pipeline.getReinitialization();
  const std::optional<AutoInitStatus> status = initialization.getAutoInitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->state, AutoInitManager::READY) << "the auto-init templates come from the build-time cache";

  // The first frames tracked from the init pose (the start reported critical
  // until the next frame holds it) teach the tracker templates...
  for (int i = 0; i < 4; ++i) {
    const auto result =
        pipeline.trackFrame(config, prepareTrackingFrames({readFrame(i)}, false), EuclideanTransform::identity());
    EXPECT_EQ(result.status, i == 0 ? TrackingStatus::Predicted : TrackingStatus::Tracked) << "frame " << i;
  }
  EXPECT_GT(initialization.getNumberOfLearnedTemplates(), 0);
  // ...which are dropped: no templates of the tracker's own remain.
  initialization.clearLearnedTemplates();
  EXPECT_EQ(initialization.getNumberOfLearnedTemplates(), 0);
  EXPECT_EQ(initialization.getNumberOfLoadedTemplates(), 0);

  // Neither the configured init pose nor a caller's proposal.
  config.initPose.reset();
  const std::optional<SimilarityTransform> found = initialization.findInitPose(
      prepareTrackingFrames({readFrame(reentry)}, false), EuclideanTransform::identity(), config.constraint,
      EuclideanTransform::identity(), *pipeline.getScene(), makeTrackingSettings(config), std::nullopt, std::nullopt);
  ASSERT_TRUE(found.has_value()) << "frame " << reentry;
  EXPECT_TRUE(found->isValid());
  const double t = translationError(*found, truth[reentry]);
  const double r = rotationErrorDegrees(*found, truth[reentry]);
  // The scenario's limits for any tracked frame.
  EXPECT_LE(t, 5.0) << "frame " << reentry;
  EXPECT_LE(r, 5.0) << "frame " << reentry;
  std::printf("re-entry frame %d found %.2f mm, %.2f deg from the truth\n", reentry, t, r);
}

}  // namespace
}  // namespace KRV
