// The model tracker's command operations on a loaded pipeline (the textured
// box, in metres): which model changes empty the line models of both caches,
// the model queries and their errors, the external-edge-shader providers and
// the quality grid.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineTestData.h"
#include "Rendering/KRVExternalCallbackTable.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

using PipelineTest::writeLineModelFile;
using Testing::messageOf;

/// The message of the ModelNotFoundException `f` throws.
template <class F>
std::string notFoundMessageOf(F&& f) {
  // Only ModelNotFoundException is caught here. Any other type leaves the helper and fails the
  // test, and a call that throws nothing yields "no exception", which cannot equal the expected
  // text.
  try {
    f();
  } catch (const ModelNotFoundException& e) {
    return e.message;
  }
  return "no exception";
}

// Leaves its buffer untouched and returns 0, because the provider test needs only the function's
// address: once inside an ImageCallback to register, and once as a bare number that is not a
// registered handle.
int32_t depthInHost(float, float, float, float*, const float*, const float*, uint32_t, uint32_t, void*) { return 0; }

class ModelTrackerPipelineCommandsTest : public PipelineTest::BoxModelTest {
 protected:
  ModelTrackerPipelineCommandsTest() : BoxModelTest("kw-mt-commands") {}
  void SetUp() override {
    // Must come first, so that the base fixture is ready before boxUri goes into the
    // configuration.
    BoxModelTest::SetUp();
    // Millimetres per model unit: the longest side of 0.1 units comes to 100 mm and passes the
    // size check, which a metric of 90 would fail with 9 mm.
    config.metric = 1000.0f;
    config.models = {modelEntry("box", boxUri)};
  }

  /// The box with one line model in each cache.
  std::unique_ptr<ModelTrackerPipelineAsync> loadedWithLineModels() {
    auto async = std::make_unique<ModelTrackerPipelineAsync>(config, cache, issues);
    const std::string lines = uriOf("box.lines");
    // Line models are tied to model IDs, so the file has to carry the ID the scene gave the box;
    // data for a model outside the scene is refused.
    writeLineModelFile(lines, async->getPipeline().getScene()->getModelIDs().at(0));
    async->readLineModelData(lines);
    // One read fills both caches. These are EXPECTs because an ASSERT returns without a value,
    // which does not compile in a function that returns a pointer.
    EXPECT_EQ(trackingLineModels(*async), 1);
    EXPECT_EQ(reinitLineModels(*async), 1);
    return async;
  }

  static int32_t trackingLineModels(ModelTrackerPipelineAsync& async) {
    return async.getPipeline().getEdgeTracker().getCacheSize();
  }
  static int32_t reinitLineModels(ModelTrackerPipelineAsync& async) {
    return async.getPipeline().getReinitialization().getCacheSize();
  }

  ModelTrackerConfig config;
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  // Passed to the constructor and to most operations, so a final check for emptiness covers
  // everything that happened up to that point.
  InitIssueList issues;
};

TEST_F(ModelTrackerPipelineCommandsTest, ModelChangesEmptyBothLineModelCaches) {
  struct Case {
    const char* name;
    std::function<void(ModelTrackerPipelineAsync&, InitIssueList&)> operation;
    // The scene starts with one model, so 2 means one was added and 0 that all were removed. A
    // result of 1 says that the model was kept or, for setModelURI, replaced.
    size_t modelsAfter;
  };
  // The lambdas capture this by reference, which holds because they run before the test body ends.
  // It names the box file again, so the added model differs from the first in name only.
  const std::string second = boxUri;
  // Removing a name that is not loaded neither throws nor changes the scene, yet it empties both
  // caches like the other operations.
  const std::vector<Case> cases = {
      {"resetHypotheses", [](auto& a, auto&) { a.resetHypotheses(); }, 1},
      {"removeModel of a name not loaded", [](auto& a, auto&) { a.removeModel("unknown"); }, 1},
      {"removeModel", [](auto& a, auto&) { a.removeModel("box"); }, 0},
      {"removeAllModels", [](auto& a, auto&) { a.removeAllModels(); }, 0},
      {"addModel", [&](auto& a, auto& i) { a.addModel(modelEntry("second", second), 1000.0, i); }, 2},
      {"setModelURI", [&](auto& a, auto& i) { a.setModelURI(second, 1000.0, i); }, 1},
      {"setModelProperties disabling the box",
       [](auto& a, auto& i) {
         NamedModelPropertiesUpdate update;
         update.name = "box";
         // Disabling leaves the model in the scene, so the expected size stays 1 and only the line
         // models go.
         update.enabled = false;
         a.setModelProperties(update, i);
       },
       1},
      {"setModelPropertiesForAll moving the models",
       [](auto& a, auto& i) {
         ModelPropertiesUpdate update;
         // The non-zero shift makes this a real change; an update that sets no field would leave
         // both caches filled.
         update.transform.t = Eigen::Vector3f(0.0f, 0.01f, 0.0f);
         a.setModelPropertiesForAll(update, i);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a newly filled pipeline, because the operation before it has already emptied
    // both caches.
    auto async = loadedWithLineModels();
    InitIssueList caseIssues;
    c.operation(*async, caseIssues);
    EXPECT_EQ(trackingLineModels(*async), 0);
    EXPECT_EQ(reinitLineModels(*async), 0);
    EXPECT_EQ(async->getPipeline().getScene()->size(), c.modelsAfter);
  }
}

TEST_F(ModelTrackerPipelineCommandsTest, PropertiesThatChangeNothingKeepTheLineModels) {
  auto async = loadedWithLineModels();
  // No field is set, so there is nothing to apply to any model.
  ModelPropertiesUpdate nothing;
  async->setModelPropertiesForAll(nothing, issues);
  ModelPropertiesUpdate sameValue;
  // The box is already enabled. Setting the value it has must not count as a change, so the caches
  // depend on comparing values and not on whether a field is present.
  sameValue.enabled = true;
  async->setModelPropertiesForAll(sameValue, issues);
  NamedModelPropertiesUpdate named;
  named.name = "box";
  named.occluder = false;
  async->setMultipleModelProperties({named}, issues);
  // One check after all three updates is enough: nothing refills the caches in between, so a
  // single update that emptied them would show here.
  EXPECT_EQ(trackingLineModels(*async), 1);
  EXPECT_EQ(reinitLineModels(*async), 1);
  EXPECT_TRUE(issues.empty());
}

TEST_F(ModelTrackerPipelineCommandsTest, UnknownModelNamesFailWithTheScenesText) {
  const std::string notFound = "The model with the name \"nope\" was not found.";
  auto async = loadedWithLineModels();
  EXPECT_EQ(notFoundMessageOf([&] { async->getModelData("nope"); }), notFound);

  // The entries before the unknown name stay applied, and the line models
  // rendered before them are gone.
  NamedModelPropertiesUpdate disable;
  disable.name = "box";
  disable.enabled = false;
  NamedModelPropertiesUpdate unknown;
  unknown.name = "nope";
  unknown.enabled = false;
  // The order of the list matters: the box comes first, so its update is applied before "nope"
  // throws, and it is not rolled back.
  EXPECT_EQ(notFoundMessageOf([&] { async->setMultipleModelProperties({disable, unknown}, issues); }), notFound);
  EXPECT_FALSE(async->getPipeline().getScene()->findOrThrow("box").enabled);
  EXPECT_EQ(trackingLineModels(*async), 0);
  EXPECT_EQ(reinitLineModels(*async), 0);
  // The mutex was released on the way out.
  EXPECT_TRUE(async->getMutex().try_lock());
  // A successful try_lock leaves this thread owning the mutex, so it has to be released before the
  // pipeline is used again or destroyed.
  async->getMutex().unlock();
}

TEST_F(ModelTrackerPipelineCommandsTest, ModelURIServesExactlyOneModel) {
  ModelTrackerPipelineAsync async(config, cache, issues);
  EXPECT_EQ(async.getModelURI(), boxUri);
  async.removeAllModels();
  // With no model the answer is an empty string and not an error; only two or more models make the
  // query throw.
  EXPECT_EQ(async.getModelURI(), "");
  async.addModel(modelEntry("a", boxUri), 1000.0, issues);
  async.addModel(modelEntry("b", boxUri), 1000.0, issues);
  EXPECT_EQ(messageOf([&] { async.getModelURI(); }), "More than one model loaded, modelURI cannot be used.");

  // Setting it replaces both by one model under a generated name.
  async.setModelURI(boxUri, 1000.0, issues);
  EXPECT_EQ(async.getModelURI(), boxUri);
  // A reference to the pipeline's own scene, not a copy. The emptiness check at the end relies on
  // setModelURI changing this map in place.
  const ModelMap& scene = *async.getPipeline().getScene();
  ASSERT_EQ(scene.size(), 1u);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test;
  // the rest of the generated name is left open.
  EXPECT_EQ(scene.begin()->first.rfind("Model_", 0), 0u) << scene.begin()->first;
  EXPECT_TRUE(issues.empty());

  // A file that cannot be loaded leaves no model behind.
  EXPECT_THROW(async.setModelURI(uriOf("missing.obj"), 1000.0, issues), CouldNotLoadModelException);
  // The model that was loaded before the failed call is gone too, so a caller cannot count on the
  // old scene after this exception.
  EXPECT_TRUE(scene.empty());
  EXPECT_EQ(async.getModelURI(), "");
}

TEST_F(ModelTrackerPipelineCommandsTest, AddModelAnswersTheNameAndChecksTheSize) {
  // Starts from an empty scene, so the property list at the end holds just the models added here.
  config.models.clear();
  ModelTrackerPipelineAsync async(config, cache, issues);
  NamedModelPropertiesUpdate unnamed;
  unnamed.uri = boxUri;
  const std::string generated = async.addModel(unnamed, 1000.0, issues);
  EXPECT_EQ(generated.rfind("Model_", 0), 0u) << generated;
  EXPECT_EQ(async.addModel(modelEntry("named", boxUri), 1000.0, issues), "named");
  EXPECT_TRUE(issues.empty());

  // 90 mm per model unit makes the box 9 mm long: implausible.
  InitIssueList smallIssues;
  // The size issue is a warning: the model is still added, which is why three models are listed
  // below.
  async.addModel(modelEntry("small", boxUri), 90.0, smallIssues);
  ASSERT_EQ(smallIssues.issues().size(), 1u);
  EXPECT_EQ(smallIssues.issues()[0].getCode(), 302);

  // A model that cannot be loaded is not added; the others stay.
  EXPECT_THROW(async.addModel(modelEntry("missing", uriOf("missing.obj")), 1000.0, issues),
               CouldNotLoadModelException);
  // The three names stand in the order of adding, which is also their byte order, as an upper-case
  // M sorts before n and s.
  const Json::Value properties = async.getModelProperties();
  ASSERT_TRUE(properties.isArray());
  ASSERT_EQ(properties.size(), 3u);
  EXPECT_EQ(properties[0]["name"].asString(), generated);
  EXPECT_EQ(properties[1]["name"].asString(), "named");
  EXPECT_EQ(properties[2]["name"].asString(), "small");
}

TEST_F(ModelTrackerPipelineCommandsTest, SceneQueries) {
  ModelTrackerPipelineAsync async(config, cache, issues);
  EXPECT_TRUE(async.hasTexturedModel());
  // Elements 0 to 2 hold the minimum and 3 to 5 the maximum, in model units. The extents are
  // therefore 0.1, 0.08 and 0.05, not millimetres.
  const ARE::BoundingBox box = async.getBoundingBox();
  EXPECT_NEAR(box[3] - box[0], 0.1f, 1e-5f);
  EXPECT_NEAR(box[4] - box[1], 0.08f, 1e-5f);
  EXPECT_NEAR(box[5] - box[2], 0.05f, 1e-5f);

  JsonAndBinaryData one = async.getModelData("box");
  JsonAndBinaryData all = async.getAllModelData();
  EXPECT_EQ(all.json["models"].size(), 1u);
  EXPECT_EQ(all.json["models"][0]["name"].asString(), "box");
  EXPECT_GT(all.dataSize, 0u);
  EXPECT_EQ(one.dataSize, all.dataSize);
  // The binary parts belong to the caller and are array allocations, so each result needs its own
  // delete[].
  delete[] one.data;
  delete[] all.data;

  EXPECT_FALSE(async.getWorldScaleTransform().isValid());

  async.removeAllModels();
  EXPECT_FALSE(async.hasTexturedModel());
  // Without models the box is inverted, with minimum above maximum. Code that takes extents has to
  // test for this first, since -FLT_MAX - FLT_MAX overflows a float to minus infinity.
  const ARE::BoundingBox empty = async.getBoundingBox();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(empty[i], FLT_MAX);
    EXPECT_EQ(empty[i + 3], -FLT_MAX);
  }
}

TEST_F(ModelTrackerPipelineCommandsTest, QualityGridIsNullWhileOff) {
  ModelTrackerPipelineAsync async(config, cache, issues);
  const JsonAndBinaryData grid = async.getQualityGrid();
  EXPECT_TRUE(grid.json.isNull());
  EXPECT_EQ(grid.data, nullptr);
  EXPECT_EQ(grid.dataSize, 0u);
}

TEST_F(ModelTrackerPipelineCommandsTest, ProvidersTakeOnlyRegisteredHandles) {
  ModelTrackerPipelineAsync async(config, cache, issues);
  const ExternalRendering::CallbackHandle handle =
      ExternalRendering::registerCallback(ExternalRendering::ImageCallback{&depthInHost, nullptr});
  // Zero is what a provider without a callback reports, so a real registration must give another
  // value.
  ASSERT_NE(handle, 0u);

  JsonAndBinaryDataCommandDescription command;
  command.name = "externalEdgeShader.setImageProvider";
  // The binary part is the raw bytes of the handle itself, and the command only points at this
  // local variable.
  command.data = &handle;
  command.dataSize = sizeof(handle);
  async.setImageProvider(command);
  EXPECT_EQ(async.getPipeline().getImageProvider()->getHandle(), handle);

  struct Case {
    const char* name;
    const void* data;
    uint32_t size;
    int code;
  };
  // As long as a handle but never registered, so it shows that a provider looks the number up and
  // does not take it for a pointer.
  const uint64_t address = reinterpret_cast<uint64_t>(&depthInHost);
  for (const Case& c : {Case{"no binary part", nullptr, 0, 702}, Case{"a function address", &address, 8, 703},
                        Case{"a short part", &handle, 4, 703}}) {
    SCOPED_TRACE(c.name);
    command.data = c.data;
    command.dataSize = c.size;
    try {
      async.setImageProvider(command);
      // Reached only if the call returns. ADD_FAILURE records the failure and lets the remaining
      // cases run, where FAIL would leave the test.
      ADD_FAILURE() << "accepted";
    } catch (const CommandException& e) {
      EXPECT_EQ(static_cast<int>(e.code), c.code);
      if (c.code == 702) {
        EXPECT_EQ(e.message, "Called command without binary part.");
      }
    }
    // A refused command must leave the provider set earlier in place.
    EXPECT_EQ(async.getPipeline().getImageProvider()->getHandle(), handle);
  }

  // An image callback is no bounding-box callback.
  command.name = "externalEdgeShader.setBoundingBoxProvider";
  command.data = &handle;
  command.dataSize = sizeof(handle);
  // The handle is registered, but for the other kind of callback, so being known is not enough to
  // be accepted.
  EXPECT_THROW(async.setBoundingBoxProvider(command), CommandException);
  EXPECT_EQ(async.getPipeline().getBoundingBoxProvider()->getHandle(), 0u);
  // Registration goes through free functions and not through the pipeline, so the handle is given
  // back explicitly.
  ExternalRendering::unregisterCallback(handle);
}

}  // namespace
}  // namespace KRV
