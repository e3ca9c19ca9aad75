#pragma once

// Reads the pixel dimensions from the header of an encoded image (BMP, JPEG,
// PNG, TIFF) without decoding it, so that textures named by model files can be
// refused before a decoder allocates their pixels.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ARE {

struct ImageDimensions {
  uint64_t width = 0;
  uint64_t height = 0;
};

/// Nothing when the bytes are no BMP, JPEG, PNG or TIFF header this reader knows.
std::optional<ImageDimensions> readImageDimensions(const uint8_t* data, size_t size);

}  // namespace ARE
