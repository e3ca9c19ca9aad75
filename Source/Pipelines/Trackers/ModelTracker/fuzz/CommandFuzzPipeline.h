#pragma once

// Fuzz-target support for the model tracker's commands: one pipeline per
// process holding a small box model, built once and brought back to that
// state after every input, so that no input sees what an earlier one left.
// Every scheme of the file system is replaced by one in-memory scheme first,
// which also serves as "mem": URIs in the inputs reach neither files nor the
// network. The scheme holds
// the box ("mem:box.obj"), a workspace document ("mem:ws.json") and a pose
// file ("mem:pose.json") for the inputs to find.

#include <exception>
#include <memory>
#include <string>

#include "InMemoryFuzzInput.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

/// A 100 x 80 x 50 mm box in metres, eight corners and twelve triangles.
inline const char* fuzzBoxObj() {
  return "v -0.05 -0.04 -0.025\nv 0.05 -0.04 -0.025\nv 0.05 0.04 -0.025\nv -0.05 0.04 -0.025\n"
         "v -0.05 -0.04 0.025\nv 0.05 -0.04 0.025\nv 0.05 0.04 0.025\nv -0.05 0.04 0.025\n"
         "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
         "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
}

/// The in-memory scheme that stands for every scheme of the context.
inline VFS::MemScheme& fuzzMemory() {
  return keepInMemory([](VFS::MemScheme& scheme) {
    scheme.addString("box.obj", fuzzBoxObj());
    scheme.addString(
        "ws.json",
        R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[{"type":"Simple","upVector":[0,1,0],)"
        R"("destination":{"parameters":{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}}]})");
    scheme.addString("pose.json", R"({"t": [0, 0, 400], "r": [0, 0, 0, 1]})");
  });
}

/// The configuration the pipeline was built from: the box, metric 1000.
inline const ModelTrackerConfig& fuzzBaseConfig() {
  static const ModelTrackerConfig config = [] {
    ModelTrackerConfig c;
    c.metric = 1000.0f;
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = "mem:box.obj";
    c.models = {box};
    return c;
  }();
  return config;
}

/// The process's pipeline, built on the first call.
inline ModelTrackerPipelineAsync& fuzzPipeline() {
  quietFuzzOutput();
  fuzzMemory();
  static InitIssueList issues;
  static ModelTrackerPipelineAsync pipeline(fuzzBaseConfig(), std::make_shared<ModelCache>(), issues);
  return pipeline;
}

/// Brings the pipeline back to its state after construction: no tracking
/// state, no learned or loaded templates, no line models, only the box.
inline void restoreFuzzPipeline(ModelTrackerPipelineAsync& pipeline) {
  try {
    pipeline.resetHard();
    pipeline.resetInitData();
    pipeline.removeAllModels();
    InitIssueList issues;
    pipeline.addModel(fuzzBaseConfig().models.front(), fuzzBaseConfig().metric, issues);
  } catch (const std::exception&) {
    // The box itself always loads; anything else would be a fault of the target.
    std::terminate();
  }
}

}  // namespace KRV::Testing
