#pragma once

// The application of platforms with local cameras: adds a cache of the
// platform's camera list, filled by the first getDeviceInfo and dropped by
// resetDeviceInfo. The host thread (device-info requests) and the worker
// thread (device nodes choosing their camera) both use it, so the cache is
// guarded by a mutex; getDeviceInfo hands out a copy, which stays valid
// whatever the other thread does. The copy ends with the cameras of the
// loaded plug-ins' camera-info providers, asked on every call.

#include <mutex>
#include <optional>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVDeviceInfo.h"

namespace KRV {

class KW_EXPORT AbstractMobileARApplication : public AbstractApplication {
 public:
  ~AbstractMobileARApplication() override;

  /// The cached description, queried first when the cache is empty.
  DeviceInfo getDeviceInfo();
  void resetDeviceInfo();

  /// The platform's available cameras, asked afresh.
  virtual DeviceInfo queryDeviceInfo() = 0;

 protected:
  AbstractMobileARApplication();

 private:
  std::mutex deviceInfoMutex;
  std::optional<DeviceInfo> deviceInfoCache;
};

/// The platform class: its camera list comes from the capture layer.
class KW_EXPORT iOSMobileARApplication : public AbstractMobileARApplication {
 public:
  iOSMobileARApplication();
  ~iOSMobileARApplication() override;
  DeviceInfo queryDeviceInfo() override;
};

}  // namespace KRV
