// The model tracker's attributes that reach its running pipeline: the
// loaded model's URI and bounding box, the edge thresholds that drop the
// pipeline's line models, the textured-model warning and the model
// replacement by "modelURI". The pipelines load the textured box (metres,
// 100 x 80 x 50 mm) or a plain cube without texture; nothing is rendered.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineTestData.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using ModelTrackerHelper::getAttribute;
using ModelTrackerHelper::setAttribute;

/// A 0.1 m cube without material, so without texture.
constexpr const char* kPlainCube =
    "v 0 0 0\nv 0.1 0 0\nv 0.1 0.1 0\nv 0 0.1 0\nv 0 0 0.1\nv 0.1 0 0.1\nv 0.1 0.1 0.1\nv 0 0.1 0.1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

constexpr const char* kTextureWarning =
    "ModelTracker_v1::setTextureColorSensitivity: Setting textureColorSensitivity without textured model will have "
    "no effect.";

class ModelTrackerPipelineAttributesTest : public Testing::ScratchFolderTest {
 protected:
  ModelTrackerPipelineAttributesTest() : ScratchFolderTest("kw-mt-attributes") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.textureCell = 8;
    boxUri = Box::writeModelFiles(dir / "box", options);
    cubeUri = write("cube.obj", kPlainCube);
    config.metric = 1000.0f;
  }

  std::unique_ptr<ModelTrackerPipelineAsync> load(const std::vector<std::string>& uris) {
    config.models.clear();
    for (const std::string& uri : uris) {
      NamedModelPropertiesUpdate entry;
      entry.name = "model" + std::to_string(config.models.size());
      entry.uri = uri;
      config.models.push_back(entry);
    }
    InitIssueList issues;
    auto pipeline = std::make_unique<ModelTrackerPipelineAsync>(config, cache, issues);
    EXPECT_TRUE(issues.empty());
    return pipeline;
  }

  /// Stores one line model of the pipeline's only model in its cache.
  void storeLineModel(ModelTrackerPipelineAsync& pipeline) {
    std::lock_guard<std::mutex> lock(pipeline.getMutex());
    const std::string uri = "file:" + (dir / "lines.binz").string();
    PipelineTest::writeLineModelFile(uri, pipeline.getPipeline().getScene()->getModelIDs().at(0));
    pipeline.getPipeline().readLineModelData(uri);
  }

  size_t lineModels(ModelTrackerPipelineAsync& pipeline) {
    std::lock_guard<std::mutex> lock(pipeline.getMutex());
    return pipeline.getPipeline().getEdgeTracker().getCacheSize();
  }

  std::string boxUri;
  std::string cubeUri;
  ModelTrackerConfig config;
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
};

TEST_F(ModelTrackerPipelineAttributesTest, PipelineAnswersModelURIAndBoundingBox) {
  auto pipeline = load({boxUri});
  EXPECT_EQ(getAttribute(config, pipeline.get(), true, "modelURI"), boxUri);

  const std::string boxText = getAttribute(config, pipeline.get(), true, "boundingBox");
  EXPECT_EQ(boxText.back(), '\n');
  const Json::Value box = Testing::json(boxText);
  ASSERT_TRUE(box["min"].isArray() && box["max"].isArray()) << boxText;
  const double sides[] = {0.1, 0.08, 0.05};
  for (Json::ArrayIndex axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(box["max"][axis].asDouble() - box["min"][axis].asDouble(), sides[axis], 1e-6) << axis;

  // The configuration answers first; the pipeline only what it does not know.
  EXPECT_EQ(getAttribute(config, pipeline.get(), true, "keyFrameRotation"), "20.000000");
  EXPECT_EQ(Testing::thrownText([&] { getAttribute(config, pipeline.get(), true, "modelUri"); }),
            "Attribute \"modelUri\" is not supported in this pipeline");
}

TEST_F(ModelTrackerPipelineAttributesTest, ModelURIOfNoneOrSeveralModels) {
  EXPECT_EQ(getAttribute(config, load({}).get(), true, "modelURI"), "");
  auto two = load({boxUri, cubeUri});
  EXPECT_EQ(Testing::thrownText([&] { getAttribute(config, two.get(), true, "modelURI"); }),
            "More than one model loaded, modelURI cannot be used.");
}

TEST_F(ModelTrackerPipelineAttributesTest, EdgeThresholdsDropTheLineModelsOnlyWithTheApplyFlag) {
  auto pipeline = load({boxUri});
  storeLineModel(*pipeline);
  ASSERT_EQ(lineModels(*pipeline), 1u);

  setAttribute(config, pipeline.get(), false, "laplaceThreshold", "7");
  EXPECT_EQ(config.laplaceThreshold, 7.0);
  EXPECT_EQ(lineModels(*pipeline), 1u);

  for (const char* name : {"laplaceThreshold", "normalThreshold", "textureColorSensitivity"}) {
    storeLineModel(*pipeline);
    EXPECT_TRUE(setAttribute(config, pipeline.get(), true, name, "0.5").empty());
    EXPECT_EQ(lineModels(*pipeline), 0u) << name;
  }
  // Other names leave them.
  storeLineModel(*pipeline);
  setAttribute(config, pipeline.get(), true, "minInitQuality", "0.5");
  EXPECT_EQ(lineModels(*pipeline), 1u);
}

TEST_F(ModelTrackerPipelineAttributesTest, TextureColorSensitivityWarnsWithoutATexturedModel) {
  struct Case {
    bool textured;
    const char* value;
    bool warns;
  };
  for (const Case& c : {Case{false, "0.5", true}, Case{false, "0", false}, Case{true, "0.5", false}}) {
    SCOPED_TRACE(std::string(c.textured ? "textured " : "plain ") + c.value);
    auto pipeline = load({c.textured ? boxUri : cubeUri});
    storeLineModel(*pipeline);
    const size_t logged = logText().size();
    setAttribute(config, pipeline.get(), true, "textureColorSensitivity", c.value);
    EXPECT_EQ(logText().find(kTextureWarning, logged) != std::string::npos, c.warns) << logText();
    EXPECT_EQ(lineModels(*pipeline), 0u);
  }
  // Without the apply flag the value is only stored.
  auto plain = load({cubeUri});
  const size_t logged = logText().size();
  setAttribute(config, plain.get(), false, "textureColorSensitivity", "0.75");
  EXPECT_EQ(config.textureColorSensitivity, 0.75);
  EXPECT_EQ(logText().find(kTextureWarning, logged), std::string::npos);
}

TEST_F(ModelTrackerPipelineAttributesTest, ModelURIReplacesThePipelinesModelWithTheApplyFlag) {
  auto pipeline = load({boxUri});
  EXPECT_EQ(Testing::thrownText([&] { setAttribute(config, pipeline.get(), false, "modelURI", cubeUri); }),
            "Attribute \"modelURI\" is not supported in this pipeline");
  EXPECT_EQ(getAttribute(config, pipeline.get(), true, "modelURI"), boxUri);

  EXPECT_TRUE(setAttribute(config, pipeline.get(), true, "modelURI", cubeUri).empty());
  EXPECT_EQ(getAttribute(config, pipeline.get(), true, "modelURI"), cubeUri);

  // The configuration's metric decides the size check: the box at one
  // millimetre per unit is far too small, and the replacement says so.
  config.metric = 1.0f;
  const InitIssueList issues = setAttribute(config, pipeline.get(), true, "modelURI", boxUri);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 302);
  EXPECT_EQ(getAttribute(config, pipeline.get(), true, "modelURI"), boxUri);

  // Other unknown names stay unknown to the pipeline too.
  EXPECT_EQ(Testing::thrownText([&] { setAttribute(config, pipeline.get(), true, "boundingBox", "{}"); }),
            "Attribute \"boundingBox\" is not supported in this pipeline");
}

TEST_F(ModelTrackerPipelineAttributesTest, PipelineNamesWithoutALoadedPipelineFailCleanly) {
  EXPECT_EQ(Testing::thrownText([&] { getAttribute(config, nullptr, true, "modelURI"); }),
            "Tracking anchor is not loaded");
  EXPECT_EQ(Testing::thrownText([&] { setAttribute(config, nullptr, true, "modelURI", boxUri); }),
            "Tracking anchor is not loaded");
  // A threshold is still stored; there are no line models to drop.
  EXPECT_TRUE(setAttribute(config, nullptr, true, "laplaceThreshold", "9").empty());
  EXPECT_EQ(config.laplaceThreshold, 9.0);
}

}  // namespace
}  // namespace KRV
