#include "operations/BakedTextureBytes.h"

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "settings/Logging.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <cmath>
#include <map>
#include <set>

namespace tsnx {

void boundBakedTextureBytes(std::uint64_t inputBytes, Asset& output, const BakedTextureLists& baked,
                            std::int32_t powerOfTwo) {
    if (inputBytes == 0) return;
    std::set<std::shared_ptr<Texture>> current;
    for (const auto& list : baked)
        for (const auto& texture : list)
            if (texture && texture->image) current.insert(texture);
    if (current.empty()) return;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        TextureSizeMap sizes;
        const std::uint64_t total = estimateTextureExportSizes(output, sizes);
        if (total <= inputBytes) return;
        std::uint64_t bakedBytes = 0;
        for (const auto& texture : current) {
            const auto found = sizes.find(texture);
            if (found != sizes.end()) bakedBytes += found->second;
        }
        const std::uint64_t others = total - bakedBytes;
        if (bakedBytes == 0 || others >= inputBytes) return; // the kept textures alone take more
        // Bytes go with pixels: the area shrinks by the share the baked
        // textures may keep, a little below it.
        const double factor = std::sqrt(double(inputBytes - others) / double(bakedBytes)) * 0.97;
        std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> replacements;
        for (const auto& texture : current) {
            const std::uint64_t width = texture->image->width(), height = texture->image->height();
            std::uint64_t w = ImageOps::roundToPowerOfTwo(
                std::max<std::uint64_t>(1, std::uint64_t(std::llround(double(width) * factor))), powerOfTwo);
            std::uint64_t h = ImageOps::roundToPowerOfTwo(
                std::max<std::uint64_t>(1, std::uint64_t(std::llround(double(height) * factor))), powerOfTwo);
            // A rounding up that keeps the size halves it instead.
            if (w >= width && h >= height) w = std::max<std::uint64_t>(1, width / 2), h = std::max<std::uint64_t>(1, height / 2);
            if (w == width && h == height) continue;
            if (auto resized = ImageOps::resizeTexture(texture, w, h)) replacements[texture] = resized;
        }
        if (replacements.empty()) return;
        output.replaceTextures(replacements);
        std::set<std::shared_ptr<Texture>> next;
        for (const auto& texture : current) {
            const auto found = replacements.find(texture);
            next.insert(found != replacements.end() ? found->second : texture);
        }
        current.swap(next);
        logInfo(3) << "Baked textures scaled by " << factor << " to take no more bytes than the input's textures ("
                   << inputBytes << " bytes)." << std::endl;
    }
}

} // namespace tsnx
