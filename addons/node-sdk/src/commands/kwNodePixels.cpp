/*
 * Expands tightly packed grey or RGB pixels to RGBA in one forward pass, with no row padding
 * skipped.
 */
#include "commands/kwNodePixels.h"

namespace kwNode {

bool expandToRgba(const uint8_t* source, uint32_t bytesPerPixel, uint64_t pixels, uint8_t* target) {
  if (bytesPerPixel == 3) {
    // Source and target must not overlap: the target moves four bytes for each three read, so it
    // would overwrite pixels not yet read.
    for (uint64_t i = 0; i < pixels; ++i, source += 3, target += 4) {
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
      target[3] = 255;
    }
    return true;
  }
  if (bytesPerPixel == 1) {
    for (uint64_t i = 0; i < pixels; ++i, ++source, target += 4) {
      target[0] = target[1] = target[2] = *source;
      target[3] = 255;
    }
    return true;
  }
  return false;
}

}  // namespace kwNode
