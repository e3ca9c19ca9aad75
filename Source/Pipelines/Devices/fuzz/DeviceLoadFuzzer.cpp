// Image-source parameters are outside input: every device node must load
// arbitrary "data" JSON, take the attribute "cameras" and JSON commands, or
// refuse them with the SDK's exceptions. Every URI the input names is sent to
// an in-memory scheme and no camera is listed, so nothing reaches files,
// cameras or the network. The first byte picks the node, the rest is
// "<data JSON>\n<attribute text>\n<command JSON>".
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <json/reader.h>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Devices/KRVDeviceCamera_v1.h"
#include "Devices/KRVDeviceImageSequenceMultiView_v1.h"
#include "Devices/KRVDeviceImageSequence_v1.h"
#include "Devices/KRVDeviceInjectMultiView_v1.h"
#include "Devices/KRVDeviceInject_v1.h"
#include "Devices/KRVDeviceVideo_v1.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

void setUpOnce() {
  static const bool done = [] {
    KRV::Testing::keepOffline();
    auto memory = std::make_shared<VFS::MemScheme>();
    memory->addString("frame.png", "not an image");
    KRV::getVFSContext()->registerScheme(
        "fuzz-mem", memory, VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    KRV::CaptureDeviceQuery none;
    none.devices = [] { return std::vector<KRV::CaptureDeviceDescription>(); };
    KRV::setCaptureDeviceQuery(none);
    KRV::Log::the().setLogLevel(KRV::LOG_ERROR);
    return true;
  }();
  (void)done;
}

// Every string under a key that names a URI is moved into the memory scheme.
void confine(Json::Value& value) {
  if (value.isArray()) {
    for (Json::Value& element : value) confine(element);
    return;
  }
  if (!value.isObject()) return;
  for (const std::string& key : value.getMemberNames()) {
    Json::Value& member = value[key];
    const bool names = key == "uri" || (key.size() >= 3 && key.compare(key.size() - 3, 3, "URI") == 0);
    if (names && member.isString()) {
      std::string text = member.asString();
      for (char& c : text)
        if (c == ':' || c == '/' || c == '\\') c = '_';
      member = "fuzz-mem:" + text;
    } else if (names) {
      member = "fuzz-mem:frame.png";
    } else {
      confine(member);
    }
  }
}

std::unique_ptr<KRV::DevicePipelineInterface> makeNode(uint8_t choice) {
  switch (choice % 6) {
    case 0: return std::make_unique<KRV::DeviceCamera_v1>();
    case 1: return std::make_unique<KRV::DeviceImageSequence_v1>();
    case 2: return std::make_unique<KRV::DeviceImageSequenceMultiView_v1>();
    case 3: return std::make_unique<KRV::DeviceInject_v1>();
    case 4: return std::make_unique<KRV::DeviceInjectMultiView_v1>();
    default: return std::make_unique<KRV::DeviceVideo_v1>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  setUpOnce();
  std::istringstream input(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::string parameters, attribute, command;
  std::getline(input, parameters);
  std::getline(input, attribute);
  std::getline(input, command);
  Json::Value json;
  if (!KRV::Testing::parseFuzzJson(reinterpret_cast<const uint8_t*>(parameters.data()), parameters.size(), json))
    return 0;
  confine(json);
  std::unique_ptr<KRV::DevicePipelineInterface> node = makeNode(data[0]);
  try {
    node->load(json);
  } catch (const std::exception&) {
    return 0;
  }
  KRV::InitIssueList issues;
  try {
    node->setAttribute("cameras", attribute, issues);
  } catch (const std::exception&) {
  }
  try {
    Json::Value commandJson;
    if (Json::Reader().parse(command, commandJson)) node->processJsonCommand(KRV::JsonCommandDescription::fromJson(commandJson));
  } catch (const std::exception&) {
  }
  return 0;
}
