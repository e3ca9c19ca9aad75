#include "ARE/AREDevice.h"

#include "ARE/opengl/GLDevice.h"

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
  if (!device) {
    // The other GPU back end does not exist on this platform: every wanted
    // type, the default included, ends on the OpenGL device, as it does where
    // that back end is unusable.
    (void)wantedType;
    std::shared_ptr<Device> made = std::make_shared<GLDevice>(OpenGLESVersion::Desktop);
    if (made->getType() == 0) made = std::make_shared<GLDevice>(OpenGLESVersion::Desktop);
    device = std::move(made);
  }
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
