// The workspaces of a model-tracker configuration: loading the pipeline
// learns the auto-init templates of the textured box's workspace (rendered
// through llvmpipe), so the tracker is ready before its first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "GLBoxTrackerTest.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "VFS/VFSFileScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {
namespace {

using namespace Testing::AutoInitBox;

class GLModelTrackerPipeline : public Testing::GLBoxTrackerTest {
 protected:
  GLModelTrackerPipeline() : GLBoxTrackerTest("kw-gl-mt-pipeline") {}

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
