#pragma once
// KTX2 texture encoding with Basis Universal supercompression: the mip chain
// from the base image, sRGB or linear data by texture kind, ETC1S coding with
// BasisLZ, or UASTC coding with zstd, and the compression settings of the
// export.
#include "texture/TextureImage.h"
#include "texture/ktx2/Ktx2Container.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsnx::TextureIO {

// Vulkan format an image of n channels is created with: R8 .. R8G8B8A8, sRGB
// for base colour and emissive, UNORM otherwise.
std::uint32_t ktx2CreationFormat(int channels, int kind);

// Levels of the chain: the full chain down to 1 x 1 when export:mipmapCount
// is above 1, otherwise 1.
std::uint32_t ktx2LevelCount(std::uint64_t width, std::uint64_t height);

// The texture, or null on failure. uastc selects UASTC, otherwise ETC1S;
// singleThread compresses on the calling thread only.
std::unique_ptr<Ktx2::Container> createKtx2Texture(const TextureImage::Image& image, int kind, bool uastc,
                                                   bool singleThread);

// On true, bytes are replaced by the complete KTX2 file; unchanged on false.
bool encodeKtx2ToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, bool uastc,
                        bool singleThread);

} // namespace tsnx::TextureIO
