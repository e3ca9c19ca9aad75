#pragma once

// Data files the pipeline tests load: the textured box in a scratch folder,
// a line-model file for a model of the scene and init data with templates
// learned from the DOT test scenes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV::PipelineTest {

/// A scratch folder holding the textured box ("box.obj", in metres, with a
/// texture of 8-pixel cells); `boxUri` names it.
class BoxModelTest : public Testing::ScratchFolderTest {
 protected:
  explicit BoxModelTest(const char* folder) : ScratchFolderTest(folder) {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Testing::TexturedBox::ModelFileOptions options;
    options.textureCell = 8;
    boxUri = Testing::TexturedBox::writeModelFiles(dir / "box", options);
  }

  static NamedModelPropertiesUpdate modelEntry(const std::string& name, const std::string& uri) {
    NamedModelPropertiesUpdate entry;
    entry.name = name;
    entry.uri = uri;
    return entry;
  }

  /// A file URI inside the scratch folder.
  std::string uriOf(const std::string& name) const { return "file:" + (dir / name).string(); }

  std::string boxUri;
};

/// A line-model file of one two-point line model rendered for `modelID`.
inline void writeLineModelFile(const std::string& uri, uint32_t modelID) {
  EdgeAndDepthTracking::CorrespondencyCreator::TrackingCorrespondencies model;
  for (int i = 0; i < 2; ++i) {
    LineControlPointCorrespondency c;
    c.setControlPoint(0.01 * i, -0.02, 0.03);
    c.setDirection3D(0.0, 0.01, 0.0);
    c.setModelIDs(ModelIDs(modelID));
    model.correspondences.push_back(c);
  }
  model.camera = Camera(Testing::TexturedBox::intrinsics(), Testing::TexturedBox::typicalPose());
  EdgeAndDepthTracking::CorrespondencyCache cache;
  cache.insert(model);
  cache.writeFile(uri);
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Templates learned from the DOT test scenes, as the re-initialiser writes them.
inline std::string learnedInitData() {
  return readBytes(std::filesystem::path(KW_MODELTRACKER_CORPUS_DIR) / "learned_with_images.binz");
}

}  // namespace KRV::PipelineTest
