/*
 * Turns glTF sampler codes and UV transforms into the values an image record carries for the
 * shader, and builds colour-only copies of textures with alpha. The sampler and the transform fill
 * separate fields of the same record, so toShaderSampler and transformMatrix can run in either
 * order.
 */
#include "texture/Texture.h"

#include <cstring>

#include <cmath>

namespace tsnx {

// Codes without a case become FilterLinear: 9729, which is linear in glTF, but also -1 for a
// filter not given and unknown values.
std::int32_t TextureSampler::toShaderFilter(std::int32_t code) {
    switch (code) {
    case 9728: return tsn::FilterNearest;
    case 9984: return tsn::FilterNearestMipmapNearest;
    case 9985: return tsn::FilterLinearMipmapNearest;
    case 9986: return tsn::FilterNearestMipmapLinear;
    case 9987: return tsn::FilterLinearMipmapLinear;
    default: return tsn::FilterLinear;
    }
}

std::int32_t TextureSampler::toShaderWrap(std::int32_t code) {
    switch (code) {
    case 33071: return tsn::WrapClamp;
    case 33648: return tsn::WrapMirror;
    default: return tsn::WrapRepeat;
    }
}

void TextureSampler::toShaderSampling(TextureImage::Image& record) const {
    record.wrapS = toShaderWrap(wrapS);
    record.wrapT = toShaderWrap(wrapT);
    record.minFilter = toShaderFilter(minFilter);
    record.magFilter = toShaderFilter(magFilter);
}

bool TextureSampler::operator==(const TextureSampler& other) const {
    return magFilter == other.magFilter && minFilter == other.minFilter && wrapS == other.wrapS && wrapT == other.wrapT;
}

Texture::Texture(std::shared_ptr<TextureImage> img, TextureSampler s) : image(std::move(img)), sampler(std::move(s)) {}

Texture::Texture(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat)
    : image(std::make_shared<TextureImage>(width, height, pixelFormat, TextureImage::kFormatMask)) {}

Texture::Texture(const std::string& path, bool removeOpaqueAlpha)
    : image(std::make_shared<TextureImage>(path, removeOpaqueAlpha)) {}

std::shared_ptr<Texture> Texture::withoutAlpha() const {
    // Passing false asks about transparency without forcing a decode, so a null result can also
    // mean that the pixels are not there yet.
    if (!image || !image->hasTransparency(false)) return nullptr;
    const TextureImage::Image& record = image->image();
    if (record.width == 0 || record.height == 0 || !record.data) return nullptr;
    std::int32_t format;
    if (record.format == TextureImage::RGBA8) {
        format = TextureImage::RGB8;
    } else if (record.format == TextureImage::RGBA32F) {
        format = TextureImage::RGB32F;
    } else {
        return nullptr;
    }
    auto result = std::make_shared<Texture>(record.width, record.height, format);
    TextureImage::Image& target = result->image->imageNoLoad();
    if (!target.data) return nullptr;
    target.directRows = record.directRows; // the rows are copied in stored order
    // Bytes per channel. With RGBA32F it is 4, so pixel 2 copies 12 bytes from offset 32 to offset
    // 24, and the alpha bytes are stepped over.
    const std::size_t channel = format == TextureImage::RGB8 ? 1 : 4;
    const std::size_t pixels = std::size_t(record.width * record.height);
    const auto* from = static_cast<const std::uint8_t*>(record.data);
    auto* to = static_cast<std::uint8_t*>(target.data);
    for (std::size_t p = 0; p < pixels; ++p) std::memcpy(to + 3 * channel * p, from + 4 * channel * p, 3 * channel);
    return result;
}

TextureInstance::TextureInstance(std::shared_ptr<Texture> tex, const TextureTransform& t, std::int32_t set)
    : texture(std::move(tex)), transform(t), texCoordSet_(set) {}

std::int32_t TextureInstance::texCoordSet() const { return transform.texCoord >= 0 ? transform.texCoord : texCoordSet_; }

// The set given here is only the fallback: a newTransform whose texCoord is 0 or more still wins
// in texCoordSet.
void TextureInstance::setTransform(std::int32_t set, const TextureTransform& newTransform) {
    texCoordSet_ = set;
    transform = newTransform;
}

bool TextureInstance::hasTransform() const {
    const TextureTransform& t = transform;
    // A transform that only selects a UV set also counts, even when it names the instance's own
    // set.
    return !(t.offset[0] == 0.0) || !(t.offset[1] == 0.0) || !(t.rotation == 0.0) || !(t.scale[0] == 1.0) ||
           !(t.scale[1] == 1.0) || t.texCoord != -1;
}

namespace {

struct Matrix3 {
    double m[3][3];
    Matrix3 operator*(const Matrix3& b) const {
        Matrix3 r{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
            }
        }
        return r;
    }
};

} // namespace

// The rightmost factor acts first: flip v to 1 - v, scale, rotate, translate, flip back. With
// offset (0.25, 0.5), scale (2, 2) and no rotation, (u, v) becomes (2u + 0.25, 2v - 1.5), so the
// matrix is 2, 0, 0, 2 and the offset 0.25, -1.5.
void TextureInstance::transformMatrix(TextureImage::Image& record) const {
    const double c = std::cos(transform.rotation), n = std::sin(transform.rotation);
    const Matrix3 flip{{{1, 0, 0}, {0, -1, 1}, {0, 0, 1}}};
    const Matrix3 translate{{{1, 0, transform.offset[0]}, {0, 1, transform.offset[1]}, {0, 0, 1}}};
    const Matrix3 rotate{{{c, n, 0}, {-n, c, 0}, {0, 0, 1}}};
    const Matrix3 scale{{{transform.scale[0], 0, 0}, {0, transform.scale[1], 0}, {0, 0, 1}}};
    const Matrix3 m = flip * translate * rotate * scale * flip;
    // The 2 x 2 part is stored column by column. The bottom row of the product stays 0, 0, 1, so
    // it is not stored.
    record.uvMatrix[0] = m.m[0][0];
    record.uvMatrix[1] = m.m[1][0];
    record.uvMatrix[2] = m.m[0][1];
    record.uvMatrix[3] = m.m[1][1];
    record.uvOffset[0] = m.m[0][2];
    record.uvOffset[1] = m.m[1][2];
}

void TextureInstance::toShaderSampler(TextureImage::Image& record) const {
    if (texture) texture->sampler.toShaderSampling(record);
}

} // namespace tsnx
