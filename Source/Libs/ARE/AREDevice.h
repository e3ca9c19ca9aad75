#pragma once

// The render engine's process-wide render device. Renderers and GPU items share
// one device; the application object drops it when it clears its pipeline, so
// that the next renderer makes a fresh one.

#include <memory>
#include <mutex>

#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Device {
 public:
  virtual ~Device();

  /// Under the process-wide mutex, drops the shared device; it is destroyed
  /// when its last user releases it.
  static void reset();

 protected:
  /// The process-wide pointer and its mutex, for the device factory.
  static std::shared_ptr<Device>& shared();
  static std::mutex& sharedMutex();
};

}  // namespace ARE
