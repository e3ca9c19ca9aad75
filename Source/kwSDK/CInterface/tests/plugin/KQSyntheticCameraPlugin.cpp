// The plug-in of the camera scenario: it lists the capture layer's synthetic
// cameras as the machine's cameras (dropping the device list the application
// took at its start) and fixes the machine score, so that the camera-mode
// keywords choose 640 x 480 whatever machine runs the test.

#include <string>

#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"

#ifndef KQ_BUILD_HASH
#error "KQ_BUILD_HASH must be defined"
#endif

extern "C" __attribute__((visibility("default"))) std::string getVersionHash() { return KQ_BUILD_HASH; }

extern "C" __attribute__((visibility("default"))) void registerAllTypes() {
  KRV::CaptureDeviceQuery query;
  query.devices = [] { return KRV::syntheticCaptureDevices(); };
  KRV::setCaptureDeviceQuery(query);
  KRV::setMachineScoreOverride(1.0);
  if (auto* mobile = dynamic_cast<KRV::AbstractMobileARApplication*>(KRV::AbstractApplication::the()))
    mobile->resetDeviceInfo();
}
