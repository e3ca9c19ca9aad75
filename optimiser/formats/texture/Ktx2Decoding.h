#pragma once
// Decoding of a Basis Universal KTX2 image held in memory (a glTF image or
// an embedded texture) to RGBA 8-bit pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::TextureIO {

// Accepts the data when the name's extension is a KTX format word or the
// media type begins with "image/ktx"; otherwise false without looking at the
// data. On true, pixels hold the base level (layer 0, face 0) as RGBA8, rows
// top first, and elementSize is 4. False for data that is not a Basis
// Universal KTX2 file or does not decode; the outputs are then unchanged.
bool decodeKtx2(const std::string& name, const std::string& mimeType, const std::uint8_t* data, std::int32_t length,
                std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height, std::uint32_t& elementSize);

} // namespace tsnx::TextureIO
