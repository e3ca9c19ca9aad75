// A tracking anchor on rendered frames of the textured box: the prior pose a
// parent hands in (alone or before the configured relative pose) is the
// frame's initial pose while the stored configuration stays, and each
// frame's validation is filed as initialisation or tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "ModelTracker/KRVTrackingAnchor.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using Vector3 = OXM::Math::VectorF<double, 3>;

double distance(const Vector3& a, const Vector3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class GLTrackingAnchor : public Testing::ScratchFolderTest {
 protected:
  GLTrackingAnchor() : ScratchFolderTest("kw-gl-anchor") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.textureCell = 64;
    const std::string objUri = Box::writeModelFiles(dir / "box", options);
    renderer = Box::Renderer::create(objUri, 1);
    if (!renderer) GTEST_SKIP() << "no OpenGL device";
    config.metric = 1000.0f;  // the box model is in metres
    config.synchronous = true;
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri;
    config.models = {box};
    // Far enough from the rendered pose that tracking from it fails.
    config.initPose = Box::pose(0.0, 0.0, 0.0, 0.0, 0.0, 1.5);
    data.cameras[0].cameraPose = EuclideanTransform::identity();
    data.cameraFromWorld = EuclideanTransform::identity();
    data.cameras[0].intrinsic = Box::intrinsics();
    data.cameras[0].displayIntrinsic = Box::intrinsics();
  }

  void showBoxAt(const EuclideanTransform& objectToCamera) {
    ImageRGB colour;
    auto grey = std::make_shared<ImageGREY>();
    renderer->render(objectToCamera, colour, grey.get());
    ModelTrackerPipelineHelper::setImage(grey, data.cameras, false);
  }

  std::unique_ptr<Box::Renderer> renderer;
  ModelTrackerConfig config;
  PipelineData data;
  Anchor anchor{std::make_shared<ModelCache>()};
};

TEST_F(GLTrackingAnchor, PriorPoseIsTheFramesInitialPoseBeforeTheRelativePose) {
  const EuclideanTransform truth = Box::typicalPose();
  // A relative pose 3 cm to the side: the parent's pose is then that much off.
  const EuclideanTransform relative = Box::pose(0.0, 0.0, 0.0, 0.03, 0.0, 0.0);
  struct Case {
    const char* name;
    std::optional<EuclideanTransform> relativeInitPose;
    std::optional<EuclideanTransform> prior;
  };
  const Case cases[] = {
      {"prior alone", std::nullopt, truth},
      {"prior before the relative pose", relative, truth * relative.inverse()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.relativeInitPose = c.relativeInitPose;
    anchor.load(config);
    showBoxAt(truth);
    anchor.apply(data, c.prior);
    // Critical until the next frame holds the start.
    EXPECT_EQ(anchor.result.trackingState.state, 1);
    const EuclideanTransform tracked = anchor.result.pose.getEuclideanTransform();
    EXPECT_LT(distance(tracked.getTranslation(), truth.getTranslation()), 0.003);
    // The frame's initial pose never reaches the stored configuration.
    ASSERT_TRUE(anchor.config.initPose.has_value());
    EXPECT_EQ(anchor.config.initPose->getTranslation()[2], 1.5);
    EXPECT_EQ(anchor.config.relativeInitPose.has_value(), c.relativeInitPose.has_value());
  }

  // Without a prior the configured initial pose is used, which misses the box.
  config.relativeInitPose.reset();
  anchor.load(config);
  showBoxAt(truth);
  anchor.apply(data);
  EXPECT_NE(anchor.result.trackingState.state, 0);
}

TEST_F(GLTrackingAnchor, ValidationsAreFiledByTheModeOfTheirFrame) {
  config.initPose = Box::typicalPose();
  anchor.load(config);
  showBoxAt(Box::typicalPose());

  anchor.apply(data);
  ASSERT_TRUE(anchor.result.trackingState.initialising);
  const int32_t initCorrespondences = anchor.initValidation.getNumOfCorresp();
  EXPECT_GT(initCorrespondences, 0);
  EXPECT_EQ(anchor.trackingValidation.getNumOfCorresp(), 0);
  ASSERT_EQ(anchor.result.trackingState.state, 1) << "a start awaiting the next frame";

  showBoxAt(Box::pose(0.0, 0.0, 0.0, 0.002, 0.0, 0.0) * Box::typicalPose());
  anchor.apply(data);
  ASSERT_FALSE(anchor.result.trackingState.initialising);
  EXPECT_GT(anchor.trackingValidation.getNumOfCorresp(), 0);
  EXPECT_EQ(anchor.initValidation.getNumOfCorresp(), initCorrespondences);

  // The tracking-state document reports both.
  const Json::Value state = anchor.getTrackingState()["objects"][0];
  EXPECT_EQ(state["_InitNumOfCorresp"].asInt(), initCorrespondences);
  EXPECT_EQ(state["_TrackingNumOfCorresp"].asInt(), anchor.trackingValidation.getNumOfCorresp());
}

}  // namespace
}  // namespace KRV
