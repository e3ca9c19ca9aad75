// The simulated depth camera's "device.json" reader on arbitrary text: it
// either accepts a description within its limits or refuses with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KQSimulatedDepthCamera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KQ::DepthCamera::SimulatedDescription description;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (KQ::DepthCamera::parseSimulatedDescription(text, &description, &error)) {
    if (description.modes.empty() || description.modes.size() > KQ::DepthCamera::kMaxModes) __builtin_trap();
    for (const auto& mode : description.modes)
      if (mode.calibration.colour.width < 1 || mode.calibration.colour.width > KQ::DepthCamera::kMaxImageSide)
        __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
