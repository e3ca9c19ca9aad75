/*
 * Builds the object through which a texture is sampled and decodes single texels from it.
 * makeShaderTexture picks the subclass by pixel format, then sets the wrap functions and the
 * level-0 index function once, from the view's codes. In a fetch, levelData finds the bytes of the
 * level and the subclass turns them into a Color. Only the view structure is copied: its pixels
 * and the mip chain are referenced and must outlive the texture.
 */
#include "image/ShaderTexture.h"

#include "image/MipChain.h"
#include "image/TexelAccess.h"

#include <cmath>
#include <cstring>

namespace tsn {
namespace {

constexpr double kByteScale = 0.00392156862745098;

float readFloat(const std::uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint64_t directIndex(std::uint64_t i, std::uint64_t, std::uint64_t) { return i; }

// Flips the row and keeps the column: with width 4 and height 3, index 1 becomes 1 + 4 * 2 = 9. An
// index past the end gives width * height, whereas directIndex passes it on unchanged.
std::uint64_t reversedRowsIndex(std::uint64_t i, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || i >= width * height) return width * height;
    return i % width + width * (height - 1 - i / width);
}

// The length of a column carrying the sign of its diagonal entry.
double signedLength(double diagonal, double other) {
    const double length = std::sqrt(diagonal * diagonal + other * other);
    return diagonal < 0.0 ? -length : length;
}

template <typename T>
std::shared_ptr<ShaderTexture> make() {
    // make_shared remembers how to destroy T, which the protected, non-virtual base destructor
    // depends on.
    return std::make_shared<T>();
}

} // namespace

Color ShaderTexture::fetchTexel(std::uint64_t, std::uint64_t) const { return {0.0, 0.0, 0.0, 0.0}; }

// Levels above 0 need a non-null chain with at least that many entries; neither is tested here.
const std::uint8_t* ShaderTexture::levelData(std::uint64_t level) const {
    if (level == 0) return static_cast<const std::uint8_t*>(view.data);
    return (*mipChain)[std::size_t(level - 1)].data();
}

Color ShaderTextureR8::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const double v = levelData(level)[index] / 255.0;
    return {v, v, v, 1.0};
}

Color ShaderTextureRGB8::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const std::uint8_t* p = levelData(level) + 3 * index;
    return {p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, 255 * kByteScale};
}

Color ShaderTextureRGBA8::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const std::uint8_t* p = levelData(level) + 4 * index;
    return {p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, p[3] * kByteScale};
}

// The value fills red, green and blue, unlike the free fetchTexel, which puts an R32F texel in red
// alone.
Color ShaderTextureR32F::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const double v = readFloat(levelData(level) + 4 * index);
    return {v, v, v, 1.0};
}

Color ShaderTextureRGB32F::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const std::uint8_t* p = levelData(level) + 12 * index;
    return {readFloat(p), readFloat(p + 4), readFloat(p + 8), 1.0};
}

Color ShaderTextureRGBA32F::fetchTexel(std::uint64_t index, std::uint64_t level) const {
    const std::uint8_t* p = levelData(level) + 16 * index;
    return {readFloat(p), readFloat(p + 4), readFloat(p + 8), readFloat(p + 12)};
}

std::shared_ptr<ShaderTexture> makeShaderTexture(const TextureView& view,
                                                 const MipChain* mipChain) {
    std::shared_ptr<ShaderTexture> texture;
    switch (view.format) {
    case R32F: texture = make<ShaderTextureR32F>(); break;
    case RGB8: texture = make<ShaderTextureRGB8>(); break;
    case RGBA8: texture = make<ShaderTextureRGBA8>(); break;
    case RGB32F: texture = make<ShaderTextureRGB32F>(); break;
    case RGBA32F: texture = make<ShaderTextureRGBA32F>(); break;
    default: texture = make<ShaderTextureR8>(); break;
    }
    texture->view = view;
    texture->mipChain = mipChain;
    texture->levelCount = mipChain ? mipChain->size() : 0;
    texture->pow2Width = nearestPowerOfTwo(view.width);
    texture->pow2Height = nearestPowerOfTwo(view.height);
    const double* m = view.uvMatrix;
    // The signed lengths of the UV matrix columns scale the texel count: 512 x 256 with diagonal
    // 2, -1 and zeros elsewhere gives 131072 * 2 * -1 = -262144.
    texture->texelScale = double(view.width) * double(view.height) * signedLength(m[0], m[1]) * signedLength(m[3], m[2]);
    auto wrapFor = [](std::int32_t mode) -> ShaderTexture::WrapFunction {
        if (mode == WrapClamp) return wrapClamp;
        if (mode == WrapMirror) return wrapMirror;
        // Unknown codes repeat here, while sampleBilinear leaves their coordinates unwrapped.
        return wrapRepeat;
    };
    texture->wrapS = wrapFor(view.wrapS);
    texture->wrapT = wrapFor(view.wrapT);
    texture->levelZeroIndex = view.directRows ? directIndex : reversedRowsIndex;
    return texture;
}

} // namespace tsn
