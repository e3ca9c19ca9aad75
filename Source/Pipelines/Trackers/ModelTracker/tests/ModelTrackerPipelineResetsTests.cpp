// The soft and the hard reset of a loaded pipeline: what each forgets and
// what each keeps (models, line models of both caches, learned and loaded
// DOT templates).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DOTReinitTestFrames.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineTestData.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using PipelineTest::learnedInitData;
using PipelineTest::writeLineModelFile;

// Builds its own box model instead of using a ready-made fixture. The pipeline helpers below read
// config, so SetUp has to fill it before a test calls them.
class ModelTrackerPipelineResetsTest : public Testing::ScratchFolderTest {
 protected:
  ModelTrackerPipelineResetsTest() : ScratchFolderTest("kw-mt-resets") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.textureCell = 8;
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = Box::writeModelFiles(dir / "box", options);
    config.metric = 1000.0f;
    config.models = {box};
  }

  /// The box with one line model in each cache, loaded templates from init
  /// data and templates learned from the shapes scene.
  std::unique_ptr<ModelTrackerPipelineAsync> trainedPipeline() {
    auto async = std::make_unique<ModelTrackerPipelineAsync>(config, cache, issues);
    const std::string lines = "file:" + (dir / "box.lines").string();
    // The ID is read from the built pipeline, because the line models must name a model of this
    // very scene.
    writeLineModelFile(lines, async->getPipeline().getScene()->getModelIDs().at(0));
    async->readLineModelData(lines);
    // Learned first: loaded templates at the same poses would cover them.
    async->getPipeline().getReinitialization().learn(DOTReinitTest::framesAt({0.0, 0.1}),
                                                     SimilarityTransform::identity(),
                                                     DOTReinitTest::waitingSettings());
    // Loading adds to what was learned and does not replace it. The two kinds are counted
    // separately, which is what lets the tests tell the resets apart.
    const std::string initData = learnedInitData();
    async->setInitData(reinterpret_cast<const uint8_t*>(initData.data()), initData.size());
    return async;
  }

  // A snapshot by value, so the counts taken before a reset stay unchanged while the pipeline
  // moves on.
  struct Counts {
    int32_t trackingLineModels, reinitLineModels;
    int learned, loaded;
    size_t models;
  };
  static Counts countsOf(ModelTrackerPipelineAsync& async) {
    const ModelTrackerPipeline& p = async.getPipeline();
    // The values follow the member order of Counts. Swapping two of the same type would still
    // compile and would silently mix up the caches or the template kinds.
    return {p.getEdgeTracker().getCacheSize(), p.getReinitialization().getCacheSize(),
            p.getReinitialization().getNumberOfLearnedTemplates(),
            p.getReinitialization().getNumberOfLoadedTemplates(), p.getScene()->size()};
  }

  ModelTrackerConfig config;
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
};

TEST_F(ModelTrackerPipelineResetsTest, SoftResetKeepsModelsLineModelsAndTemplates) {
  auto async = trainedPipeline();
  const Counts before = countsOf(*async);
  ASSERT_EQ(before.trackingLineModels, 1);
  ASSERT_EQ(before.reinitLineModels, 1);
  // Without these preconditions the later comparisons could pass by comparing zero with zero.
  ASSERT_GT(before.learned, 0);
  ASSERT_GT(before.loaded, 0);

  async->resetSoft();
  const Counts after = countsOf(*async);
  EXPECT_EQ(after.trackingLineModels, 1);
  EXPECT_EQ(after.reinitLineModels, 1);
  // Compared with the earlier count and not with a fixed number, since how many templates learning
  // yields is not part of the rule tested here.
  EXPECT_EQ(after.learned, before.learned);
  EXPECT_EQ(after.loaded, before.loaded);
  EXPECT_EQ(after.models, 1u);
  EXPECT_FALSE(async->getPipeline().getLastTracking().has_value());
  EXPECT_FALSE(async->getPipeline().getWorldScaleTransform().isValid());
}

TEST_F(ModelTrackerPipelineResetsTest, HardResetEmptiesLineModelsAndLearnedTemplatesOnly) {
  auto async = trainedPipeline();
  const Counts before = countsOf(*async);
  ASSERT_GT(before.learned, 0);
  ASSERT_GT(before.loaded, 0);

  async->resetHard();
  const Counts after = countsOf(*async);
  EXPECT_EQ(after.trackingLineModels, 0);
  EXPECT_EQ(after.reinitLineModels, 0);
  EXPECT_EQ(after.learned, 0);
  // Templates from init data outlive even the hard reset; it takes resetInitData to drop them.
  // After this call the pipeline therefore still holds its models and its loaded templates, but
  // has to render line models and learn again.
  EXPECT_EQ(after.loaded, before.loaded);
  EXPECT_EQ(after.models, 1u);
  EXPECT_FALSE(async->getPipeline().getLastTracking().has_value());
  EXPECT_FALSE(async->getPipeline().getPoseDelay().oldest().has_value());
  // Both resets leave the mutex free.
  EXPECT_TRUE(async->getMutex().try_lock());
  // Gives back the lock that the successful try_lock has just taken, before the pipeline is
  // destroyed.
  async->getMutex().unlock();
}

}  // namespace
}  // namespace KRV
