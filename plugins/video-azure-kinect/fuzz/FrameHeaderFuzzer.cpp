// The simulated depth camera's PNG frame header check on arbitrary bytes:
// it either accepts a header whose sides are within the limits or refuses
// with a message, for colour and for 16-bit grey frames alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KQFrameHeader.h"
#include "KQSimulatedDepthCamera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace DC = KQ::DepthCamera;
  for (const DC::FrameKind kind : {DC::FrameKind::Colour, DC::FrameKind::Grey16}) {
    DC::FrameHeader header;
    std::string error;
    if (DC::readFrameHeader(data, size, kind, &header, &error)) {
      if (header.width < 1 || header.width > DC::kMaxImageSide || header.height < 1 ||
          header.height > DC::kMaxImageSide || !error.empty())
        __builtin_trap();
      if (kind == DC::FrameKind::Grey16 && (header.colourType != 0 || header.bitDepth != 16)) __builtin_trap();
    } else if (error.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
