// The RGBA expansion of the Node add-on's Image.copyToBuffer: plain C++
// without Node, so that a C++ test checks every pixel layout.
#pragma once

#include <cstdint>

namespace kwNode {

// Writes `pixels` pixels of `source` (1 byte a pixel: grey; 3 bytes: red,
// green, blue) to `target` as RGBA, four bytes a pixel with alpha 255: grey
// v gives v v v 255. Other pixel sizes write nothing and answer false. The
// target must hold pixels x 4 bytes.
bool expandToRgba(const uint8_t* source, uint32_t bytesPerPixel, uint64_t pixels, uint8_t* target);

}  // namespace kwNode
