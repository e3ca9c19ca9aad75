#include "operations/BakedTextureBytes.h"

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace tsnx {
namespace {

using TexturePtr = std::shared_ptr<Texture>;
using Size = std::pair<std::uint64_t, std::uint64_t>;

std::uint64_t longerSide(const Texture& texture) {
    return std::max<std::uint64_t>(texture.image->width(), texture.image->height());
}

// The baked textures at one size of the search, and what the writer would
// store for every texture of the output with them in place.
struct Trial {
    std::vector<Size> sizes; // per baked texture
    std::map<TexturePtr, TexturePtr> replacements;
    std::uint64_t textureBytes = 0;
};

class BakeSearch {
public:
    BakeSearch(Asset& output, std::vector<TexturePtr> baked, TextureSizeMap kept, std::int32_t powerOfTwo)
        : output_(output), baked_(std::move(baked)), kept_(std::move(kept)), powerOfTwo_(powerOfTwo) {
        for (const TexturePtr& texture : baked_) largest_ = std::max(largest_, longerSide(*texture));
    }

    std::uint64_t largest() const { return largest_; }
    // The longest side at which every baked texture is at its smallest useful size.
    std::uint64_t smallest() const { return smallestUsefulSide(largest_); }

    // The baked textures scaled so that the longest of them has the given
    // side; none below its smallest useful size or above its baked size.
    // In a power-of-two mode every length is rounded down to a power of two:
    // rounded up, a length that is one already would double (the rounding
    // up gives the next one), and the bytes would no longer grow with the
    // side searched.
    const Trial& trial(std::uint64_t side) {
        std::vector<Size> sizes;
        for (const TexturePtr& texture : baked_) {
            const std::uint64_t width = texture->image->width(), height = texture->image->height();
            const double smallest = double(smallestUsefulSide(longerSide(*texture))) / double(longerSide(*texture));
            const double factor = std::min(1.0, std::max(double(side) / double(largest_), smallest));
            const auto scaled = [&](std::uint64_t length) {
                const std::uint64_t rounded = ImageOps::roundToPowerOfTwo(
                    std::max<std::uint64_t>(1, std::uint64_t(std::llround(double(length) * factor))),
                    powerOfTwo_ == ImageOps::PowerOfTwoNone ? ImageOps::PowerOfTwoNone : ImageOps::PowerOfTwoFloor);
                return std::min(length, rounded);
            };
            sizes.emplace_back(scaled(width), scaled(height));
        }
        auto found = trials_.find(sizes);
        if (found != trials_.end()) return found->second;
        Trial made;
        made.sizes = sizes;
        for (std::size_t i = 0; i < baked_.size(); ++i) {
            const TexturePtr& texture = baked_[i];
            if (sizes[i] == Size(texture->image->width(), texture->image->height())) continue;
            if (auto resized = ImageOps::resizeTexture(texture, sizes[i].first, sizes[i].second))
                made.replacements[texture] = resized;
        }
        // Measured in place, then put back: the estimate reads the asset.
        TextureSizeMap bytes = kept_;
        output_.replaceTextures(made.replacements);
        made.textureBytes = estimateTextureExportSizes(output_, bytes);
        output_.replaceTextures(reversed(made.replacements));
        return trials_.emplace(sizes, std::move(made)).first->second;
    }

    void apply(const Trial& chosen) { output_.replaceTextures(chosen.replacements); }
    void undo(const Trial& chosen) { output_.replaceTextures(reversed(chosen.replacements)); }

private:
    static std::map<TexturePtr, TexturePtr> reversed(const std::map<TexturePtr, TexturePtr>& replacements) {
        std::map<TexturePtr, TexturePtr> back;
        for (const auto& [from, to] : replacements) back[to] = from;
        return back;
    }

    Asset& output_;
    std::vector<TexturePtr> baked_;
    TextureSizeMap kept_; // the encoded sizes of the textures that are not baked
    std::int32_t powerOfTwo_;
    std::uint64_t largest_ = 0;
    std::map<std::vector<Size>, Trial> trials_;
};

// The largest side in [low, high] whose trial's texture bytes are at most
// limit, or 0 when not even low fits. Bytes grow with the side.
std::uint64_t largestFitting(BakeSearch& search, std::uint64_t low, std::uint64_t high, std::uint64_t limit) {
    if (search.trial(low).textureBytes > limit) return 0;
    while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (search.trial(middle).textureBytes <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

std::uint64_t below(std::uint64_t bound, std::uint64_t rest) { return bound > rest ? bound - rest : 0; }

} // namespace

void boundBakedTextureBytes(const BakedTextureBound& bound, Asset& output, const BakedTextureLists& baked,
                            std::int32_t powerOfTwo) {
    if (bound.fileBytes == 0 && bound.textureBytes == 0) return;
    TextureSizeMap sizes;
    const std::uint64_t textureBytes = estimateTextureExportSizes(output, sizes);
    // The baked textures the output still uses, each once.
    std::vector<TexturePtr> textures;
    for (const auto& list : baked)
        for (const TexturePtr& texture : list)
            if (texture && texture->image && longerSide(*texture) > 0 && sizes.count(texture) &&
                std::find(textures.begin(), textures.end(), texture) == textures.end())
                textures.push_back(texture);
    if (textures.empty()) return;
    const bool unlit = getBoolSetting(BoolSettingId::ExportUnlitMaterials)->value;
    const GeoCompressionOptions compression;
    std::uint64_t fileBytes = 0;
    if (bound.fileBytes > 0) {
        fileBytes = measureGlbFile(output, unlit, compression);
        if (fileBytes == 0 || fileBytes <= bound.fileBytes) return;
    } else if (textureBytes <= bound.textureBytes) {
        return;
    }
    TextureSizeMap kept = sizes;
    for (const TexturePtr& texture : textures) kept.erase(texture);
    BakeSearch search(output, textures, kept, powerOfTwo);
    // What the file holds besides the textures stays as it is; the JSON text
    // may differ by a few digits, which the measurement of the chosen sizes
    // below corrects.
    std::uint64_t rest = fileBytes - std::min(fileBytes, textureBytes);
    std::uint64_t limit = bound.fileBytes > 0 ? below(bound.fileBytes, rest) : bound.textureBytes;
    std::uint64_t high = search.largest();
    std::uint64_t side = 0;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds && high >= search.smallest(); ++round) {
        side = largestFitting(search, search.smallest(), high, limit);
        if (side == 0) break;
        const Trial& chosen = search.trial(side);
        if (bound.fileBytes == 0) {
            search.apply(chosen);
            break;
        }
        search.apply(chosen);
        const std::uint64_t measured = measureGlbFile(output, unlit, compression);
        if (measured <= bound.fileBytes) break;
        // A little over: the rest was larger than the first measurement said.
        search.undo(chosen);
        rest = measured - std::min(measured, chosen.textureBytes);
        limit = below(bound.fileBytes, rest);
        high = side - 1;
        side = 0;
    }
    if (side > 0) {
        std::uint64_t longest = 0;
        for (const Size& size : search.trial(side).sizes) longest = std::max({longest, size.first, size.second});
        logInfo(3) << "Baked textures scaled to " << longest << " pixels on their longest side to keep the compacted model "
                   << "within " << (bound.fileBytes > 0 ? bound.fileBytes : bound.textureBytes) << " bytes."
                   << std::endl;
        return;
    }
    // Not even the smallest useful size fits: the textures keep that size,
    // and the model is larger than its input.
    const Trial& smallest = search.trial(search.smallest());
    search.apply(smallest);
    Size shown{0, 0};
    for (const Size& size : smallest.sizes) shown = std::max(shown, size);
    if (bound.fileBytes > 0) {
        logWarning(1) << "The compacted model takes " << measureGlbFile(output, unlit, compression)
                      << " bytes, more than the " << bound.fileBytes << " bytes of the file it was compacted from: "
                      << "its baked textures are kept at " << shown.first << " x " << shown.second
                      << " pixels at most, the smallest size that keeps their detail." << std::endl;
        output.compactionGrowthReported = true;
    } else {
        logWarning(1) << "The textures of the compacted model take " << smallest.textureBytes << " bytes, more than the "
                      << bound.textureBytes << " bytes of the input's textures: its baked textures are kept at "
                      << shown.first << " x " << shown.second
                      << " pixels at most, the smallest size that keeps their detail." << std::endl;
    }
}

} // namespace tsnx
