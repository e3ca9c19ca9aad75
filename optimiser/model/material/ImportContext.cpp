/*
 * Keeps what one import has already loaded or split, so that repeated references share images and
 * textures. Loading goes from path to image and then from image and sampler to texture,
 * registering each new object on the way. Channel images are held by source image and mask. Keys
 * are image pointers, not pixel contents, so two equal images loaded separately stay separate.
 */
#include "material/ImportContext.h"

#include <tuple>

namespace tsnx {

bool SamplerOrder::operator()(const TextureSampler& a, const TextureSampler& b) const {
    // std::tie compares field by field in this order. A field left out would make samplers that
    // differ only there count as one key, and findTexture would return a texture with the wrong
    // sampler.
    return std::tie(a.magFilter, a.minFilter, a.wrapS, a.wrapT, a.name) <
           std::tie(b.magFilter, b.minFilter, b.wrapS, b.wrapT, b.name);
}

void ImportContext::registerTexture(const TexturePtr& texture, std::int32_t index) {
    if (!texture) return;
    texturesByImage[texture->image][texture->sampler] = texture;
    if (index >= 0) texturesByIndex.emplace(index, texture);
}

void ImportContext::cacheChannelImage(const ImagePtr& source, std::int32_t mask, const ImagePtr& image) {
    channelImages[source][mask] = image;
}

void ImportContext::registerImage(const ImagePtr& image, const std::string& key, std::int32_t index) {
    imagesByPath.emplace(key, image);
    if (index >= 0) imagesByIndex.emplace(index, image);
}

void ImportContext::addFailedImage(const std::string& uri, const std::string& name, const std::string& mimeType,
                                   std::int32_t index) {
    missingImages.push_back({uri, name, mimeType, index});
}

ImportContext::TexturePtr ImportContext::loadTexture(const std::string& fileName, ImportContext& context,
                                                     bool dropOpaqueAlpha) {
    if (fileName.empty()) return {};
    const std::string path = context.baseDirectory + fileName;
    ImagePtr image;
    if (auto found = context.imagesByPath.find(path); found != context.imagesByPath.end()) {
        // The image keeps the dropOpaqueAlpha choice of the call that first loaded it; a later
        // call with another value gets the same image.
        image = found->second;
    } else {
        image = std::make_shared<TextureImage>(path, dropOpaqueAlpha);
        // The material is read without the texture: the output stays valid.
        if (!image->load(true)) {
            context.addFailedImage(path, "", "", -1);
            // The failed image is not registered, so the next request for this path tries the file
            // again.
            return {};
        }
        context.registerImage(image, path, -1);
    }
    const TextureSampler sampler;
    if (TexturePtr texture = context.findTexture(image, sampler)) return texture;
    auto texture = std::make_shared<Texture>(image, sampler);
    context.registerTexture(texture, -1);
    return texture;
}

ImportContext::TexturePtr ImportContext::findTexture(const ImagePtr& image, const TextureSampler& sampler) const {
    auto outer = texturesByImage.find(image);
    // Looking up with find instead of [] leaves the maps unchanged, so a miss adds no empty entry.
    if (outer == texturesByImage.end()) return nullptr;
    auto inner = outer->second.find(sampler);
    return inner == outer->second.end() ? nullptr : inner->second;
}

ImportContext::ImagePtr ImportContext::findChannelImage(const ImagePtr& source, std::int32_t mask) const {
    auto outer = channelImages.find(source);
    if (outer == channelImages.end()) return nullptr;
    auto inner = outer->second.find(mask);
    return inner == outer->second.end() ? nullptr : inner->second;
}

} // namespace tsnx
