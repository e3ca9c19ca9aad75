#include <stdexcept>

#include "ARE/AREDevice.h"

namespace ARE {

// Without a built-in back end no device can be made; the OpenGL back end
// replaces this with the selection of its device.
std::shared_ptr<Device> makeDevice(uint32_t) {
  throw std::runtime_error("No render back end is built into the engine");
}

}  // namespace ARE
