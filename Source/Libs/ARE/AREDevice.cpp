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

void Device::reset() {
  std::shared_ptr<Device> dropped;
  {
    std::lock_guard<std::mutex> lock(sharedMutex());
    dropped = std::move(shared());
  }
  // `dropped` releases the device outside the lock.
}

}  // namespace ARE
