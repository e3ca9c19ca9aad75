#include "ARE/AREDevice.h"

namespace ARE {

Device::~Device() = default;

std::shared_ptr<Device>& Device::shared() {
  static std::shared_ptr<Device> device;
  return device;
}

std::mutex& Device::sharedMutex() {
  static std::mutex mutex;
  return mutex;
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
