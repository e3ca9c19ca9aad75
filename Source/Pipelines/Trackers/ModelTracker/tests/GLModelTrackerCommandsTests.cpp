// The workspace commands of a model tracker: "setWorkSpaces" learns the
// auto-init templates of the textured box's workspace (rendered through
// llvmpipe, synchronously), and "setWorkSpacesFromFile" reads the same
// workspace from a file and finds the learned templates in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "GLBoxTrackerTest.h"
#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "VFS/VFSFileScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {
namespace {

using namespace Testing::AutoInitBox;

// The workspace of boxWorkspace(5) as the document the commands take.
const char* kWorkspaceDocument = R"({"type": "KorvelleWorkSpacesConfig", "version": 1, "workSpaces": [{
    "type": "Simple", "fieldOfView": 17, "rollAngleRange": 20, "rollAngleStep": 10, "upVector": [0, 1, 0],
    "destination": {"parameters": {"boundingBoxMin": [-0.05, -0.04, -0.025], "boundingBoxMax": [0.05, 0.04, 0.025]}},
    "origin": {"parameters": {"sphereSamples": 5, "sphereThetaStart": 40, "sphereThetaLength": 50,
                              "spherePhiLength": 180}}}]})";

class GLModelTrackerCommands : public Testing::GLBoxTrackerTest {
 protected:
  GLModelTrackerCommands() : GLBoxTrackerTest("kw-gl-mt-commands") {}
  void SetUp() override {
    GLBoxTrackerTest::SetUp();
    if (IsSkipped()) return;
    InitIssueList issues;
    pipeline = std::make_unique<ModelTrackerPipelineAsync>(config, std::make_shared<ModelCache>(), issues);
  }

  Json::Value run(const std::string& name, const Json::Value& param) {
    JsonCommandDescription command;
    command.name = name;
    command.param = param;
    return ModelTrackerHelper::processJsonCommand(config, *pipeline, EuclideanTransform::identity(), command);
  }

  int autoInitState() { return pipeline->getPipeline().getReinitialization().getAutoInitStatus()->state; }

  std::unique_ptr<ModelTrackerPipelineAsync> pipeline;
};

TEST_F(GLModelTrackerCommands, WorkspaceCommandsLearnTheAutoInitTemplates) {
  EXPECT_NE(autoInitState(), AutoInitManager::READY);
  EXPECT_TRUE(run("setWorkSpaces", Testing::json(kWorkspaceDocument)).isNull());
  EXPECT_EQ(autoInitState(), AutoInitManager::READY);

  // The same workspace from a file: the cache of the first learning serves it.
  pipeline->resetInitData();
  EXPECT_NE(autoInitState(), AutoInitManager::READY);
  const std::string uri = write("workspace.json", kWorkspaceDocument);
  Json::Value param(Json::objectValue);
  param["uri"] = uri;
  EXPECT_TRUE(run("setWorkSpacesFromFile", param).isNull());
  EXPECT_EQ(autoInitState(), AutoInitManager::READY);

  // A file that is not there fails before the tracker is touched.
  param["uri"] = "file:" + (dir / "missing.json").string();
  EXPECT_THROW(run("setWorkSpacesFromFile", param), IssueException);
  EXPECT_THROW(run("setWorkSpaces", Testing::json(R"({"type": "KorvelleWorkSpacesConfig", "version": 1})")),
               std::exception);
}

}  // namespace
}  // namespace KRV
