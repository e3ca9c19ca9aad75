// The multi-model tracker's render device on renders of the textured box
// (metres): starting the tracker makes the device its anchors' first frame
// renders with, once for all anchors, and only when an anchor draws its own
// line models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include "ARE/AREDevice.h"
#include "ARE/opengl/GLDevice.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "Trackers/KRVMultiModelTracker_v1.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;

class GLMultiModelTracker : public Testing::ScratchFolderTest {
 protected:
  GLMultiModelTracker() : ScratchFolderTest("kw-gl-multi-model-") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.textureCell = 64;
    objUri = Box::writeModelFiles(dir, options);
    std::unique_ptr<Box::Renderer> renderer = Box::Renderer::create(objUri, 1);
    if (!renderer) GTEST_SKIP() << "no OpenGL device to render the box";
    ImageRGB colour;
    frame = std::make_shared<ImageGREY>();
    renderer->render(Box::typicalPose(), colour, frame.get());
  }

  /// One box tracker tracking inline, its initial pose 2 mm beside the
  /// rendered one; `models` false leaves the box out.
  Json::Value anchorParameters(bool models, bool externalEdgeShader) const {
    ModelTrackerConfig config;
    config.metric = 1000.0f;
    config.synchronous = true;
    if (models) {
      NamedModelPropertiesUpdate box;
      box.name = "box";
      box.uri = objUri;
      config.models = {box};
    }
    config.useExternalEdgeShader = externalEdgeShader;
    config.initPose = Box::pose(0.0, 0.0, 0.0, 0.002, 0.0, 0.0) * Box::typicalPose();
    return config.toNonDefaultJson();
  }

  /// A root with a child, both tracking the box.
  Json::Value forest(bool models, bool externalEdgeShader) const {
    Json::Value configuration;
    Json::Value& root = configuration["parameters"]["anchors"][0];
    root["name"] = "root";
    root["parameters"] = anchorParameters(models, externalEdgeShader);
    Json::Value& child = root["children"][0];
    child["name"] = "child";
    child["parameters"] = anchorParameters(models, externalEdgeShader);
    return configuration;
  }

  static std::unique_ptr<MultiModelTracker_v1> load(const Json::Value& configuration) {
    auto node = std::make_unique<MultiModelTracker_v1>();
    node->setName("multi");
    node->load(configuration);
    const auto intrinsic = std::make_shared<IntrinsicDataPerspective>(Box::intrinsics());
    node->setIntrinsic(intrinsic);
    node->setIntrinsicDisplay(intrinsic);
    return node;
  }

  std::string objUri;
  std::shared_ptr<ImageGREY> frame;
};

double translationError(const EuclideanTransform& pose, const EuclideanTransform& truth) {
  const auto d = pose.getTranslation() - truth.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

double rotationErrorDegrees(const EuclideanTransform& pose, const EuclideanTransform& truth) {
  const auto& a = pose.getRotation();
  const auto& b = truth.getRotation();
  const double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}

TEST_F(GLMultiModelTracker, StartingMakesTheRenderDeviceTheFirstFrameUses) {
  // The frame's renderer keeps the device it was made with; dropping the
  // process's device makes the next user set a new one up.
  ARE::Device::reset();
  const uint64_t beforeLoad = ARE::GLDevice::contextSetUps();
  std::unique_ptr<MultiModelTracker_v1> node = load(forest(true, false));
  EXPECT_EQ(ARE::GLDevice::contextSetUps(), beforeLoad);
  ASSERT_TRUE(node->init());
  const uint64_t afterStart = ARE::GLDevice::contextSetUps();
  EXPECT_EQ(afterStart, beforeLoad + 1);

  node->setImage(frame);
  ASSERT_TRUE(node->apply());
  EXPECT_EQ(ARE::GLDevice::contextSetUps(), afterStart);
  for (const char* name : {"root", "child"}) {
    SCOPED_TRACE(name);
    const Anchor& anchor = node->getAnchor(name);
    // An accepted start is reported critical until the next frame holds it.
    EXPECT_EQ(anchor.result.trackingState.state, 1);
    EXPECT_GT(anchor.result.trackingState.numberOfLineModels, 0);
    const ExtrinsicData pose = anchor.getCameraExtrinsic();
    ASSERT_TRUE(pose.isValid());
    // Started 2 mm off, the anchor found the rendered pose.
    EXPECT_LT(translationError(pose.getTransform(), Box::typicalPose()), 0.001);
    EXPECT_LT(rotationErrorDegrees(pose.getTransform(), Box::typicalPose()), 1.0);
  }
}

TEST_F(GLMultiModelTracker, StartingWithNothingToRenderMakesNoDevice) {
  struct Case {
    const char* name;
    Json::Value configuration;
  };
  Json::Value noAnchors;
  noAnchors["parameters"] = Json::objectValue;
  const Case cases[] = {
      {"no anchors", noAnchors},
      {"anchors without models", forest(false, false)},
      {"anchors drawn by an external edge shader", forest(true, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ARE::Device::reset();
    const uint64_t before = ARE::GLDevice::contextSetUps();
    std::unique_ptr<MultiModelTracker_v1> node = load(c.configuration);
    ASSERT_TRUE(node->init());
    EXPECT_EQ(ARE::GLDevice::contextSetUps(), before);
  }
}

}  // namespace
}  // namespace KRV
