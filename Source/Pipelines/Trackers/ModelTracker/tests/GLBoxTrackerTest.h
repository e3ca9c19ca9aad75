#pragma once

// A scratch folder with the textured box (64-pixel texture cells) and a
// model-tracker configuration over it with the box's auto-init settings;
// "local-storage-dir:" points into the folder. Skips the test where no
// OpenGL device can be made.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AutoInitBoxFixtures.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "VFS/VFSFileScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

class GLBoxTrackerTest : public ScratchFolderTest {
 protected:
  explicit GLBoxTrackerTest(const char* folder) : ScratchFolderTest(folder) {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    std::filesystem::create_directories(dir / "storage");
    registerStandardScheme(*getVFSContext(), "local-storage-dir",
                           std::make_shared<VFS::FileScheme>((dir / "storage").string()));
    TexturedBox::ModelFileOptions options;
    options.textureCell = 64;
    const std::string objUri = TexturedBox::writeModelFiles(dir / "box", options);
    if (!TexturedBox::Renderer::create(objUri, 1)) GTEST_SKIP() << "no OpenGL device";
    config.metric = 1000.0f;  // the box model is in metres
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri;
    config.models = {box};
    config.autoInit = AutoInitBox::boxConfiguration(true);
  }

  ModelTrackerConfig config;
};

}  // namespace KRV::Testing
