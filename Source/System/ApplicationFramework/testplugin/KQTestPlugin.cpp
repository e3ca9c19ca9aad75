// A plug-in used by the application-framework tests: it reports the build hash
// it was compiled with, registers one video-source type and contributes one
// camera through a static camera-info provider.

#include <memory>
#include <string>

#include "ApplicationFramework/KRVCameraInfoProvider.h"
#include "Base/KRVTypeFactory.h"
#include "ApplicationFramework/KRVVideoBase.h"

#ifndef KQ_TEST_HASH
#error "KQ_TEST_HASH must be defined"
#endif
#ifndef KQ_TEST_NAME
#error "KQ_TEST_NAME must be defined"
#endif

namespace {

class KQTestVideo : public KRV::VideoBase {
 public:
  void prepare() override {}
  void open(const KRV::URLParser&) override { opened = true; }
  void close() override { opened = false; }
  bool getImage(const std::shared_ptr<KRV::Image>&) override { return false; }
  void start() override { running = true; }
  void stop() override { running = false; }
};

class KQTestProvider : public KRV::CameraInfoProvider {
 public:
  ~KQTestProvider() override { unregisterProvider(); }
  std::vector<KRV::DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const override {
    KRV::DeviceInfoAvailableCamera camera;
    camera.deviceID = std::string(KQ_TEST_NAME) + "_Camera";
    camera.cameraName = text;
    camera.deviceType = "kqtest";
    return {camera};
  }
};

KQTestProvider provider;

}  // namespace

extern "C" __attribute__((visibility("default"))) std::string getVersionHash() { return KQ_TEST_HASH; }

extern "C" __attribute__((visibility("default"))) void registerAllTypes() {
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<KQTestVideo>(std::string("VideoKQ") + KQ_TEST_NAME, "VideoBase"));
}
