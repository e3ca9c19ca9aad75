#include "ARE/AREDevice.h"
#include "ARE/opengl/GLDevice.h"

namespace ARE {

// The other GPU back end does not exist on this platform: every wanted type,
// the default included, makes the desktop OpenGL device, as it does where that
// back end is unusable. A device whose set-up left it unusable is replaced
// once.
std::shared_ptr<Device> makeDevice(uint32_t) {
  std::shared_ptr<Device> device = std::make_shared<GLDevice>(OpenGLESVersion::Desktop);
  if (device->getType() == Device::None) device = std::make_shared<GLDevice>(OpenGLESVersion::Desktop);
  return device;
}

}  // namespace ARE
