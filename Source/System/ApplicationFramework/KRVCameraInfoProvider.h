#pragma once

// Plug-ins contribute the cameras of their own devices through self-registering
// provider objects: a plug-in defines a static provider, which joins the
// process-wide list when the library is loaded and leaves it when unloaded.
//
// The list has its own mutex, held while the providers run in gatherAll: a
// provider must not construct or destroy providers from gatherAvailableCameras.

#include <string>
#include <vector>

#include "ApplicationFramework/KRVDeviceInfo.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT CameraInfoProvider {
 public:
  /// Adds this object to the provider list.
  CameraInfoProvider();
  /// Tag of the constructor that leaves registration to the derived class.
  struct DeferRegistration {};
  explicit CameraInfoProvider(DeferRegistration);
  /// Removes it.
  virtual ~CameraInfoProvider();

  CameraInfoProvider(const CameraInfoProvider&) = delete;
  CameraInfoProvider& operator=(const CameraInfoProvider&) = delete;

  virtual std::vector<DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const = 0;

  /// The cameras of every registered provider, in registration order; `text`
  /// is handed to each unchanged. An exception of a provider passes through.
  static std::vector<DeviceInfoAvailableCamera> gatherAll(const std::string& text);

 protected:
  // The base part registers before the derived constructor has run and
  // unregisters after the derived destructor has run; a provider made or
  // destroyed while another thread gathers would be called half-built. Such a
  // provider uses the DeferRegistration constructor, calls registerProvider at
  // the end of its constructor and unregisterProvider first in its destructor.
  /// Adds this object to the list unless it is listed already.
  void registerProvider();
  /// Removes this object from the list now (idempotent).
  void unregisterProvider();
};

}  // namespace KRV
