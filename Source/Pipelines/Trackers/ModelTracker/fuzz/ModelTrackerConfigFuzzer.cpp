// The "parameters" object of a model-tracker configuration is outside input:
// any JSON must read or be refused with an exception, and what reads must be
// written and read back. Every scheme of the file system is replaced by one
// in-memory scheme first, so URIs in the input ("workSpaceDefinitionURI",
// init poses by "uri") reach neither files nor the network; it holds one
// workspace document and one pose file for them to find.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "FuzzRefused.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

void keepInMemory() {
  static const bool done = [] {
    auto memory = std::make_shared<VFS::MemScheme>();
    memory->addString(
        "ws.json",
        R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[{"type":"Simple","upVector":[0,1,0],)"
        R"("destination":{"parameters":{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}}]})");
    memory->addString("pose.json", R"({"t": [0, 0, 400], "r": [0, 0, 0, 1]})");
    const std::shared_ptr<VFS::Context> context = KRV::getVFSContext();
    for (const std::string& name : context->getSchemeNames())
      context->registerScheme(name, memory, context->getSchemeInfo(name));
    return true;
  }();
  (void)done;
}

}  // namespace

using KRV::Testing::refused;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  keepInMemory();
  Json::Value params;
  if (!KRV::Testing::parseFuzzJson(data, size, params)) return 0;

  KRV::ModelTrackerConfig config;
  if (refused([&] { config = KRV::ModelTrackerConfig::parseModelTrackerConfig(params, config).first; })) return 0;

  // A configuration that was read is always written, and its JSON reads again.
  Json::Value written;
  if (refused([&] {
        written = config.toJson();
        config.toNonDefaultJson();
      }))
    std::abort();
  if (refused([&] { KRV::ModelTrackerConfig::parseModelTrackerConfig(written, KRV::ModelTrackerConfig()); }))
    std::abort();
  return 0;
}
