// The workspaces of a model-tracker configuration: loading the pipeline
// learns the auto-init templates of the textured box's workspace (rendered
// through llvmpipe), so the tracker is ready before its first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "AutoInitBoxFixtures.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "VFS/VFSFileScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using namespace Testing::AutoInitBox;

class GLModelTrackerPipeline : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerPipeline() : ScratchFolderTest("kw-gl-mt-pipeline") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    std::filesystem::create_directories(dir / "storage");
    registerStandardScheme(*getVFSContext(), "local-storage-dir",
                           std::make_shared<VFS::FileScheme>((dir / "storage").string()));
    Box::ModelFileOptions options;
    options.textureCell = 64;
    const std::string objUri = Box::writeModelFiles(dir / "box", options);
    if (!Box::Renderer::create(objUri, 1)) GTEST_SKIP() << "no OpenGL device";
    config.metric = 1000.0f;  // the box model is in metres
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri;
    config.models = {box};
    config.autoInit = boxConfiguration(true);
  }

  ModelTrackerConfig config;
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
};

TEST_F(GLModelTrackerPipeline, ConfiguredWorkspacesAreLearnedWhileLoading) {
  {
    ModelTrackerPipeline withoutWorkspace(config, cache, issues);
    EXPECT_NE(withoutWorkspace.getReinitialization().getAutoInitStatus()->state, AutoInitManager::READY);
  }
  config.workspace = std::make_shared<const std::vector<WorkSpace::Definition>>(boxWorkspace(5));
  ModelTrackerPipeline pipeline(config, cache, issues);
  const auto status = pipeline.getReinitialization().getAutoInitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->state, AutoInitManager::READY);
  EXPECT_TRUE(issues.empty());
}

}  // namespace
}  // namespace KRV
