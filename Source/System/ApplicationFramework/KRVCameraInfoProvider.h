#pragma once

// Plug-ins contribute the cameras of their own devices through self-registering
// provider objects: a plug-in defines a static provider, which joins the
// process-wide list when the library is loaded and leaves it when unloaded.
//
// The list has its own mutex, held while the providers run in gatherAll: a
// provider must not construct or destroy providers from gatherAvailableCameras.

#include <string>
#include <vector>

#include "KRVDeviceInfo.h"
#include "KRVExport.h"

namespace KRV {

class KW_EXPORT CameraInfoProvider {
 public:
  /// Adds this object to the provider list.
  CameraInfoProvider();
  /// Removes it.
  virtual ~CameraInfoProvider();

  CameraInfoProvider(const CameraInfoProvider&) = delete;
  CameraInfoProvider& operator=(const CameraInfoProvider&) = delete;

  virtual std::vector<DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const = 0;

  /// The cameras of every registered provider, in registration order; `text`
  /// is handed to each unchanged. An exception of a provider passes through.
  static std::vector<DeviceInfoAvailableCamera> gatherAll(const std::string& text);

 protected:
  /// Removes this object from the list now (idempotent). The base destructor
  /// runs only after the derived part is gone, so a provider that may be
  /// destroyed while another thread gathers calls this first in its own
  /// destructor; gathering then never reaches a half-destroyed provider.
  void unregisterProvider();
};

}  // namespace KRV
