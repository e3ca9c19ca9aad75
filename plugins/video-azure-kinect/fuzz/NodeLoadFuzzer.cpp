// The depth-camera node's "parameters" are outside input: any JSON must load
// or be refused with the SDK's exceptions. The node opens one synthetic
// simulated camera, so every load reaches the camera start; a loaded node
// runs one frame. Every scheme of the file system except the built-in device
// templates is replaced by one empty in-memory scheme, so URIs in the input
// read no file of the machine.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

#include <json/value.h>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVJsonUtils.h"
#include "KQAzureKinectCameraInfoProvider.h"
#include "KQDeviceAzureKinect_v1.h"
#include "KRVFuzzMemorySchemes.h"
#include "KQVideoSourceAzureKinectAction.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"

namespace {

void setUpOnce() {
  static const bool done = [] {
    KRV::Testing::quietFuzzOutput();
    setenv("KW_SIMULATED_DEPTH_CAMERAS", "synthetic:000444", 1);
    KRV::CaptureDeviceQuery none;
    none.devices = [] { return std::vector<KRV::CaptureDeviceDescription>(); };
    KRV::setCaptureDeviceQuery(none);
    KRV::Testing::replaceSchemesWithMemory("tracking-devices");
    // As the plug-in's registerAllTypes does.
    KRV::TypeFactory::registerType(
        KRV::makeTypeDescriptor<KQ::DeviceAzureKinect_v1>("DeviceAzureKinect_v1", "PipelineInterface"));
    KRV::TypeFactory::registerType(
        KRV::makeTypeDescriptor<KQ::VideoSourceAzureKinectAction>("VideoSourceAzureKinectAction", "Action"));
    return true;
  }();
  (void)done;
}

// Lists the simulated camera, so that "deviceID" can find it.
KQ::AzureKinectCameraInfoProvider provider;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  Json::Value parameters;
  if (!KRV::Testing::parseFuzzJson(data, size, parameters)) return 0;
  KQ::DeviceAzureKinect_v1 node;
  try {
    node.load(parameters);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  node.apply();
  return 0;
}
