#pragma once
// Textures, samplers and texture instances. A material binds per slot a
// TextureInstance: one use of a shared Texture with a UV transform and a UV
// set; the texture pairs a shared image with glTF sampler codes and a name.
#include "texture/TextureImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsnx {

// glTF sampler codes; -1 filters mean "not given".
struct TextureSampler {
    std::int32_t magFilter = -1;
    std::int32_t minFilter = -1;
    std::int32_t wrapS = 10497;
    std::int32_t wrapT = 10497;
    std::string name;

    // Writes wrap u, wrap v, minification and magnification in shader codes.
    void toShaderSampling(TextureImage::Image& record) const;
    static std::int32_t toShaderFilter(std::int32_t glFilter);
    static std::int32_t toShaderWrap(std::int32_t glWrap);
    // The four codes; the name is not compared.
    bool operator==(const TextureSampler& other) const;
};

class Texture {
public:
    Texture() = default;
    Texture(std::shared_ptr<TextureImage> image, TextureSampler sampler);
    // A new blank, zero-filled image of that size and format.
    Texture(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat);
    // A new file image.
    Texture(const std::string& path, bool removeOpaqueAlpha);

    // A new RGB8 (from RGBA8) or RGB32F (from RGBA32F) texture holding the
    // colour channels of this one's decoded pixels, default sampler; empty
    // unless the image has transparency (without forcing a decode) and a
    // non-empty decoded size.
    std::shared_ptr<Texture> withoutAlpha() const;

    std::shared_ptr<TextureImage> image;
    TextureSampler sampler;
    std::string name;
};

// glTF KHR_texture_transform.
struct TextureTransform {
    double offset[2] = {0.0, 0.0};
    double rotation = 0.0;
    double scale[2] = {1.0, 1.0};
    std::int32_t texCoord = -1;
};

class TextureInstance {
public:
    TextureInstance() = default;
    TextureInstance(std::shared_ptr<Texture> texture, const TextureTransform& transform, std::int32_t texCoordSet);

    // The transform's UV set when it is 0 or more, else the instance's own.
    std::int32_t texCoordSet() const;
    std::int32_t ownTexCoordSet() const { return texCoordSet_; }
    void setTexCoordSet(std::int32_t set) { texCoordSet_ = set; }
    void setTransformTexCoord(std::int32_t set) { transform.texCoord = set; }
    void setTransform(std::int32_t set, const TextureTransform& newTransform);
    // False only for the identity (exact comparisons; NaN counts as different).
    bool hasTransform() const;
    // Writes F * T * R * S * F (F flips v) into the record's UV matrix and offset.
    void transformMatrix(TextureImage::Image& record) const;
    // Writes the texture's sampler into the record; nothing without a texture.
    void toShaderSampler(TextureImage::Image& record) const;

    std::shared_ptr<Texture> texture;
    TextureTransform transform;

private:
    std::int32_t texCoordSet_ = 0;
};

} // namespace tsnx
