// The frame-history file that "SFHDatasetPath" names is outside input: any
// document must be read into the node's histories or refused with an
// exception, and a node that loaded it answers the commands that read the
// histories (the cube's pose in the rig over fuzzed frames, the frame id,
// the camera poses, "reset"). The document is served from a writable
// in-memory scheme; every other scheme except the built-in templates and
// cube descriptions is replaced by an empty in-memory one.
#include <cstdint>
#include <exception>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"

namespace {

const char* const kUri = "kwfuzzhistories:/histories.xml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory("tracking-pipelines");
  KRV::Testing::WritableMemScheme& files = KRV::Testing::writableMemoryScheme("kwfuzzhistories");
  files.clear();
  files.set(VFS::URI(kUri).getPath(), std::string(reinterpret_cast<const char*>(data), size));

  Json::Value configuration;
  configuration["parameters"]["numberOfCameras"] = 2;
  configuration["parameters"]["CubeSerial"] = "0001_00_09";
  configuration["parameters"]["SFHDatasetPath"] = kUri;
  KRV::MultiViewCubeCalibration_v1 node;
  try {
    node.load(configuration);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  Json::Value frames;
  frames["frameIds"] = Json::arrayValue;
  for (int id : {0, 1, 2}) frames["frameIds"].append(id);
  for (const char* name : {"getModelToSceneTransforms", "getCurrentFrameID", "getExtrinsics", "reset",
                           "getCurrentFrameID"}) {
    KRV::JsonCommandDescription command;
    command.name = name;
    command.param = frames;
    try {
      (void)node.processJsonCommand(command);
    } catch (const std::exception&) {
    } catch (const JsonUtils::JsonParsingException&) {
    }
  }
  return 0;
}
