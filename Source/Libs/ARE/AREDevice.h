#pragma once

// The render engine's process-wide render device. Renderers and GPU items share
// one device; the application object drops it when it clears its pipeline, so
// that the next renderer makes a fresh one.

#include <cstdint>
#include <memory>
#include <mutex>

#include "ARE/ARECPUItem.h"
#include "Base/KRVExport.h"

namespace ARE {

class Appearance;
class Shape;
class Texture;
class ModelID;

class KW_EXPORT Device {
 public:
  /// Device types: 0 none (not usable), 1 the other GPU back end, 2 and 3 the
  /// two OpenGL variants.
  enum Type : uint32_t { None = 0, Metal = 1, OpenGL = 2, OpenGLES = 3 };

  virtual ~Device();

  /// Releases the back end's context-bound resources.
  virtual void deinit() = 0;
  /// Makes the device usable again if it is not.
  virtual void setCurrent() = 0;
  /// The GPU items of the model records; each keeps a plain pointer to the
  /// CPU item passed in.
  virtual std::unique_ptr<GPUItem<Appearance>> createGPUItem(Appearance* appearance) = 0;
  virtual std::unique_ptr<GPUShape> createGPUItem(Shape* shape) = 0;
  virtual std::unique_ptr<GPUItem<Texture>> createGPUItem(Texture* texture) = 0;
  virtual std::unique_ptr<GPUItem<ModelID>> createGPUItem(ModelID* modelID) = 0;

  uint32_t getType() const { return type_; }
  bool isInitialized() const { return initialized_; }

  /// The process-wide device, made on first use with the wanted type (0 the
  /// default); `setCurrent` runs on every call. Construction errors propagate
  /// and leave no device stored.
  static std::shared_ptr<Device> get(uint32_t wantedType = 0);

  /// Under the process-wide mutex, drops the shared device; it is destroyed
  /// when its last user releases it.
  static void reset();

 protected:
  explicit Device(uint32_t type) : type_(type) {}

  /// The process-wide pointer and its mutex, for the device factory.
  static std::shared_ptr<Device>& shared();
  static std::mutex& sharedMutex();

  uint32_t type_ = None;
  bool initialized_ = true;
};

/// Makes a new device of the wanted type; the back ends provide it.
std::shared_ptr<Device> makeDevice(uint32_t wantedType);

}  // namespace ARE
