#pragma once
// The per-import cache of a reader: images by index and path, the images that
// failed to load, textures by index and by (image, sampler), and the channel
// images split from packed textures. A reader creates one for an import,
// passes it to every texture-making operation and destroys it at the end.
#include "texture/Texture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsnx {

// The order of the (image, sampler) map: the four codes, then the name, so
// that samplers differing only in their names are different keys.
struct SamplerOrder {
    bool operator()(const TextureSampler& a, const TextureSampler& b) const;
};

class ImportContext {
public:
    struct FailedImage {
        std::string uri;
        std::string name;
        std::string mimeType;
        std::int32_t index = -1;
    };
    using ImagePtr = std::shared_ptr<TextureImage>;
    using TexturePtr = std::shared_ptr<Texture>;

    ImportContext() = default;
    explicit ImportContext(std::string directory) : baseDirectory(std::move(directory)) {}

    // Records a texture under (image, sampler), replacing, and under its index
    // when the index is 0 or more and not taken yet.
    void registerTexture(const TexturePtr& texture, std::int32_t index);
    void cacheChannelImage(const ImagePtr& source, std::int32_t mask, const ImagePtr& image);
    // Stores the image under the key and, for an index of 0 or more, under
    // the index; existing entries stay.
    void registerImage(const ImagePtr& image, const std::string& key, std::int32_t index);
    void addFailedImage(const std::string& uri, const std::string& name, const std::string& mimeType, std::int32_t index);

    // The texture of an image file named by a model: baseDirectory followed
    // directly by fileName. Each file is decoded once per context and gets one
    // texture with the default sampler; a file that fails is recorded in
    // missingImages (once per attempt) and gives an empty pointer, as does an
    // empty name.
    static TexturePtr loadTexture(const std::string& fileName, ImportContext& context, bool dropOpaqueAlpha);

    // Lookups; empty when absent.
    TexturePtr findTexture(const ImagePtr& image, const TextureSampler& sampler) const;
    ImagePtr findChannelImage(const ImagePtr& source, std::int32_t mask) const;

    std::string baseDirectory;
    std::map<std::int32_t, ImagePtr> imagesByIndex;
    std::map<std::string, ImagePtr> imagesByPath;
    std::vector<FailedImage> missingImages;
    std::map<std::int32_t, TexturePtr> texturesByIndex;
    std::map<ImagePtr, std::map<TextureSampler, TexturePtr, SamplerOrder>> texturesByImage;
    std::map<ImagePtr, std::map<std::int32_t, ImagePtr>> channelImages;
};

} // namespace tsnx
