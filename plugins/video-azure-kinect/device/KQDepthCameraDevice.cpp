/*
 * Chooses the process's camera backend from the environment and the build, and keeps the one debug
 * message handler that the backends share, each behind its own mutex.
 */
#include "KQDepthCameraDevice.h"

#include <cstdlib>
#include <mutex>

#include "KQSimulatedDepthCamera.h"
#ifdef KQ_DEPTH_CAMERA_VENDOR_BACKEND
#include "KQVendorDepthCamera.h"
#endif

namespace KQ::DepthCamera {

namespace {

// One lock covers all three fields, so a handler is never paired with another handler's context.
struct DebugHandlerSetting {
  std::mutex mutex;
  DebugMessageHandler handler = nullptr;
  void* context = nullptr;
  int minimumLevel = LevelError;
};

DebugHandlerSetting& debugHandler() {
  static DebugHandlerSetting setting;
  return setting;
}

}  // namespace

void Backend::setDebugMessageHandler(DebugMessageHandler handler, void* context, int minimumLevel) {
  DebugHandlerSetting& setting = debugHandler();
  std::lock_guard<std::mutex> lock(setting.mutex);
  setting.handler = handler;
  setting.context = context;
  setting.minimumLevel = minimumLevel;
}

void Backend::emitDebugMessage(int level, const char* file, int line, const char* message) {
  DebugHandlerSetting& setting = debugHandler();
  DebugMessageHandler handler;
  void* context;
  {
    std::lock_guard<std::mutex> lock(setting.mutex);
    // Lower numbers are more severe: with LevelError (1), levels 0 and 1 pass and 2 is dropped.
    if (!setting.handler || level > setting.minimumLevel) return;
    handler = setting.handler;
    context = setting.context;
  }
  // Called after the lock is released, so a handler may itself install another handler without
  // deadlocking.
  handler(context, level, file, line, message);
}

namespace {

class NoDeviceBackend : public Backend {
 public:
  uint32_t deviceCount() override { return 0; }
  Result open(uint32_t, std::unique_ptr<Device>*) override { return Failed; }
};

}  // namespace

Backend& backend() {
  static std::mutex mutex;
  static std::unique_ptr<Backend> current;
  static std::string currentList;
  static bool chosen = false;
  std::lock_guard<std::mutex> lock(mutex);
  const char* list = std::getenv("KW_SIMULATED_DEPTH_CAMERAS");
  const std::string text = list ? list : "";
  // The chosen flag forces a choice on the first call, when an unset variable would otherwise look
  // unchanged.
  if (!chosen || (list && text != currentList) || (!list && !currentList.empty())) {
    chosen = true;
    currentList = text;
    if (list) {
      // Replacing the backend destroys the former one, so references returned earlier must not be
      // kept across a change.
      current = makeSimulatedBackend(text);
    } else {
#ifdef KQ_DEPTH_CAMERA_VENDOR_BACKEND
      current = makeVendorBackend();
#else
      current = std::make_unique<NoDeviceBackend>();
#endif
    }
  }
  return *current;
}

}  // namespace KQ::DepthCamera
