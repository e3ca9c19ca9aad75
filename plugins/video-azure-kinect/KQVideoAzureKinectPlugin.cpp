// libKQVideoAzureKinect.so: the depth camera's plug-in. The SDK's plug-in
// manager loads it for a tracker configuration's device of type
// "azureKinect", checks getVersionHash against its own build hash and calls
// registerAllTypes. While it is loaded, its camera-info provider lists the
// connected depth cameras in the SDK's device info.

#include <string>

#include "Base/KRVTypeFactory.h"
#include "KQAzureKinectCameraInfoProvider.h"
#include "KQDeviceAzureKinect_v1.h"
#include "KQVideoSourceAzureKinectAction.h"

#ifndef KQ_BUILD_HASH
#error "KQ_BUILD_HASH must be defined"
#endif

namespace {
// Joins the SDK's provider list when the library is loaded, leaves it when unloaded.
KQ::AzureKinectCameraInfoProvider provider;
}  // namespace

extern "C" KW_EXPORT std::string getVersionHash() { return KQ_BUILD_HASH; }

extern "C" KW_EXPORT void registerAllTypes() {
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<KQ::DeviceAzureKinect_v1>("DeviceAzureKinect_v1", "PipelineInterface"));
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<KQ::VideoSourceAzureKinectAction>("VideoSourceAzureKinectAction", "Action"));
}
