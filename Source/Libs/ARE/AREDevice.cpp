#include "ARE/AREDevice.h"

namespace ARE {

Device::~Device() = default;

// The slot and its mutex are never destroyed: at process exit a tracker's
// background task may still render, and take the device, while static
// objects are destroyed; the application releases the device itself when it
// clears its pipeline (reset).
std::shared_ptr<Device>& Device::shared() {
  static auto* const device = new std::shared_ptr<Device>;
  return *device;
}

std::mutex& Device::sharedMutex() {
  static auto* const mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<Device> Device::get(uint32_t wantedType) {
  std::lock_guard<std::mutex> lock(sharedMutex());
  std::shared_ptr<Device>& device = shared();
  if (!device) device = makeDevice(wantedType);
  device->setCurrent();
  return device;
}

void Device::reset() {
  std::shared_ptr<Device> dropped;
  {
    std::lock_guard<std::mutex> lock(sharedMutex());
    dropped = std::move(shared());
  }
  // `dropped` releases the device outside the lock.
}

}  // namespace ARE
