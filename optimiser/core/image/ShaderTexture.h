#pragma once
// Shader textures: immutable, shared objects through which material textures
// are sampled across mip levels. Level 0 is the view's own pixels; level k
// >= 1 is entry k - 1 of the image's mip chain (a list of byte buffers of
// max(1, pow2Width >> k) x max(1, pow2Height >> k) texels in the view's
// format, direct rows), which the caller builds and keeps alive.
#include "base/TextureView.h"
#include "image/Color.h"
#include "image/MipChain.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

class ShaderTexture {
public:
    using WrapFunction = double (*)(double);
    using IndexFunction = std::uint64_t (*)(std::uint64_t logicalIndex, std::uint64_t width, std::uint64_t height);

    // The texel at a storage index of a level (the caller has applied the
    // level-0 index function, or y * levelWidth + x on other levels); the
    // index and level are not checked. The base class returns (0, 0, 0, 0).
    virtual Color fetchTexel(std::uint64_t index, std::uint64_t level) const;

    TextureView view;
    const MipChain* mipChain = nullptr;
    WrapFunction wrapS = nullptr;
    WrapFunction wrapT = nullptr;
    IndexFunction levelZeroIndex = nullptr;
    double texelScale = 0.0;      // texels per unit of UV area
    std::uint64_t levelCount = 0; // entries of the mip chain
    std::uint64_t pow2Width = 1;
    std::uint64_t pow2Height = 1;

protected:
    ShaderTexture() = default;
    ~ShaderTexture() = default; // owned through the concrete type's shared pointer
    const std::uint8_t* levelData(std::uint64_t level) const;
};

class ShaderTextureR8 final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};
class ShaderTextureRGB8 final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};
class ShaderTextureRGBA8 final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};
class ShaderTextureR32F final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};
class ShaderTextureRGB32F final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};
class ShaderTextureRGBA32F final : public ShaderTexture {
public:
    Color fetchTexel(std::uint64_t index, std::uint64_t level) const override;
};

// The subclass for the view's format (R8 for codes outside 1..5) with its
// fields set from the view and the chain (which may be null).
std::shared_ptr<ShaderTexture> makeShaderTexture(const TextureView& view,
                                                 const MipChain* mipChain);

} // namespace tsn
