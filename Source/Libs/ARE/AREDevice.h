#pragma once

// The render engine's process-wide render device. Renderers and GPU items share
// one device; the application object drops it when it clears its pipeline, so
// that the next renderer makes a fresh one.
//
// Device types: 0 none (not usable), 1 the other GPU back end (absent on this
// platform), 2 and 3 the two OpenGL variants (desktop core profile, OpenGL ES).

#include <cstdint>
#include <memory>
#include <mutex>

#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Device {
 public:
  virtual ~Device();

  /// The process-wide device, made on the first call (and after `reset`) for
  /// `wantedType` (0 default, 1 the other back end, 2 OpenGL); later calls
  /// return the same device whatever they want. Every call makes the device
  /// usable again (`setCurrent`). Construction errors propagate and leave no
  /// device stored.
  static std::shared_ptr<Device> get(uint32_t wantedType = 0);

  /// Under the process-wide mutex, drops the shared device; it is destroyed
  /// when its last user releases it.
  static void reset();

  uint32_t getType() const { return type; }
  bool isInitialized() const { return initialized; }

  /// Releases the back end's context-bound resources.
  virtual void deinit() = 0;
  /// Makes the device usable again when `deinit` released it.
  virtual void setCurrent() = 0;

 protected:
  /// The process-wide pointer and its mutex, for the device factory.
  static std::shared_ptr<Device>& shared();
  static std::mutex& sharedMutex();

  uint32_t type = 0;
  bool initialized = true;
};

}  // namespace ARE
