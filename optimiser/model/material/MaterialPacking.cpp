// Export textures of a material: the texture of each export kind, the
// packings of several slot textures into one image, their recombination into
// the source file they came from, and the transmission conversion.
#include "material/ExportTextures.h"
#include "material/Material.h"

#include "settings/Logging.h"
#include "texture/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace tsnx {

namespace {

using TexturePtr = Material::TexturePtr;

// Truncates instead of rounding: 0.5 gives 127.5 and so 127; values of 1 or more give 255.
std::uint8_t byteOf(double value) {
    if (!(value > 0.0)) return 0; // NaN too
    return std::uint8_t(std::min(value, 1.0) * 255.0);
}

// One input of a packing: its texture (may be empty) and recombination mask.
struct PackInput {
    TexturePtr texture;
    // One bit per channel: 1 red, 2 green, 4 blue, 8 alpha, so 7 is the whole colour.
    std::int32_t mask;
};

struct PackSize {
    std::uint64_t width = 0, height = 0;
    bool compatible = true;
};

// Takes the largest width and the largest height separately, so 512x1024 and 1024x512 give
// 1024x1024. Inputs without an image are left out. An input that differs from the first nonzero
// size clears compatible, which rules out recombination but not the packing itself.
PackSize packSize(const std::vector<PackInput>& inputs) {
    PackSize size;
    std::uint64_t runningWidth = 0, runningHeight = 0;
    for (const PackInput& input : inputs) {
        if (!input.texture || !input.texture->image) continue;
        const std::uint64_t w = input.texture->image->width(), h = input.texture->image->height();
        size.width = std::max(size.width, w);
        size.height = std::max(size.height, h);
        if (!(runningWidth == 0 || w == runningWidth) || !(runningHeight == 0 || h == runningHeight)) size.compatible = false;
        if (runningWidth == 0) runningWidth = w;
        if (runningHeight == 0) runningHeight = h;
    }
    return size;
}

// Goes through image() and so may load pixels, unlike imageNoLoad. The packings therefore call it
// inside fill, which a recombined result may never run. The pointer leads into the texture's image
// and must not outlive it.
const TextureImage::Image* decoded(const TexturePtr& texture) {
    if (!texture || !texture->image) return nullptr;
    return &texture->image->image();
}

// The common steps of every packing around the pixel work in fill.
template <typename Fill>
TexturePtr pack(const std::vector<PackInput>& inputs, std::int32_t format, bool recombine, Fill fill) {
    // Stored values alone do not make a texture: at least one input must have one.
    const bool any = std::any_of(inputs.begin(), inputs.end(), [](const PackInput& i) { return i.texture != nullptr; });
    if (!any) return nullptr;
    const PackSize size = packSize(inputs);
    TexturePtr recombined;
    if (recombine && size.compatible) {
        std::vector<PackEntry> entries;
        for (const PackInput& input : inputs) entries.push_back({input.texture, input.mask});
        recombined = recombineChannelTextures(entries);
    }
    std::shared_ptr<Texture> result;
    if (recombined) {
        // The packing is the source file again: its pixels are only made
        // when something asks for them (an export that re-encodes it).
        result = std::make_shared<Texture>(std::make_shared<TextureImage>(), TextureSampler{});
        // fill is captured by value because it can run long after pack has returned. The fills in
        // turn hold copies of their inputs and constants, so the source textures stay alive and
        // later changes to the material's values do not reach the pixels.
        result->image->deferPixels(size.width, size.height, format, [fill](TextureImage::Image& out) {
            const std::uint64_t bytes = TextureImage::checkedByteCount(out.width, out.height, out.format);
            // The memory is zeroed before fill sees it. A byte count of 0 or a failed allocation
            // makes the callback return false, and fill is not run.
            out.data = bytes ? std::calloc(1, bytes) : nullptr;
            if (out.data) fill(out);
            return out.data != nullptr;
        });
    } else {
        result = std::make_shared<Texture>(size.width, size.height, format);
        fill(result->image->imageNoLoad());
    }
    for (const PackInput& input : inputs) {
        if (input.texture) {
            result->sampler = input.texture->sampler;
            result->sampler.name.clear();
            break;
        }
    }
    if (recombined) result->image->source = recombined->image->source;
    return result;
}

TexturePtr slotTexture(const Material& m, AttributeSlot slot) { return m.getTexture(slot); }

// Constant colour and alpha of an RGBA packing from the stored values.
struct Constants {
    // The flags tell a stored black or zero alpha from a missing value, for which packColorAlpha
    // passes null.
    bool hasColor = false, hasAlpha = false;
    std::uint8_t color[3] = {0, 0, 0};
    std::uint8_t alpha = 0;
};

Constants constantsOf(const Material& m, AttributeSlot colorSlot, AttributeSlot alphaSlot) {
    Constants c;
    if (const Material::Value* v = m.findValue(colorSlot)) {
        c.hasColor = true;
        for (int i = 0; i < 3; ++i) c.color[i] = byteOf((*v)[std::size_t(i)]);
    }
    if (const Material::Value* v = m.findValue(alphaSlot)) {
        c.hasAlpha = true;
        c.alpha = byteOf((*v)[0]);
    }
    return c;
}

// The colour slot goes to red, green and blue (mask 7), the first number or channel set of the
// other slot to alpha (mask 8). Constants are read before the lambda is built, and the pointers
// given to composeColorAlpha lead into the lambda's own copy.
TexturePtr packColorAlpha(const Material& m, AttributeSlot colorSlot, AttributeSlot alphaSlot, bool recombine) {
    const std::vector<PackInput> inputs{{slotTexture(m, colorSlot), 7}, {slotTexture(m, alphaSlot), 8}};
    const Constants constants = constantsOf(m, colorSlot, alphaSlot);
    return pack(inputs, TextureImage::RGBA8, recombine, [=](TextureImage::Image& out) {
        const TextureImage::Image* color = decoded(inputs[0].texture);
        const TextureImage::Image* alpha = decoded(inputs[1].texture);
        ImageOps::composeColorAlpha(color, alpha, constants.hasColor ? constants.color : nullptr,
                                    constants.hasAlpha ? &constants.alpha : nullptr, out, false, false);
    });
}

// The factor is not baked into the fill: 0.5 and a missing value both give 255, and a stored 0
// gives 0.
std::uint8_t fullUnlessZero(const Material& m, AttributeSlot slot) {
    const Material::Value* v = m.findValue(slot);
    return v && (*v)[0] == 0.0 ? 0 : 255;
}

bool sameTransform(const TextureTransform& a, const TextureTransform& b) {
    return a.offset[0] == b.offset[0] && a.offset[1] == b.offset[1] && a.rotation == b.rotation &&
           a.scale[0] == b.scale[0] && a.scale[1] == b.scale[1] && a.texCoord == b.texCoord;
}

// Packed textures get UV set 0 and a default transform; null stays null.
Material::InstancePtr newInstance(const TexturePtr& texture) {
    if (!texture) return nullptr;
    return std::make_shared<TextureInstance>(texture, TextureTransform{}, 0);
}

} // namespace

// The first entry with a texture becomes the reference, and later ones must have an equal source.
// Entries without a texture are skipped and do not prevent a match; no textures at all give null.
std::shared_ptr<Texture> recombineChannelTextures(const std::vector<PackEntry>& entries) {
    const PackEntry* reference = nullptr;
    for (const PackEntry& entry : entries) {
        if (!entry.texture) continue;
        const auto& image = entry.texture->image;
        if (!image) return nullptr;
        // The view must use exactly the channel its place in the packing needs, and the source
        // must have it. Roughness with usedChannels 2 and mask 2 passes for a source mask of 7, as
        // 2 & ~7 is 0. Roughness taken from blue (4) fails, since the file holds it in another
        // place than the packing would.
        if (image->usedChannels != entry.mask || (image->usedChannels & ~image->source.channelMask) != 0) return nullptr;
        if (!reference) {
            reference = &entry;
        } else if (!(image->source == reference->texture->image->source)) {
            return nullptr;
        }
    }
    if (!reference) return nullptr;
    const TextureImage& referenceImage = *reference->texture->image;
    const TextureImage::ImageSource& source = referenceImage.source;
    if (source.kind != TextureImage::ImageSource::File && source.kind != TextureImage::ImageSource::Memory) return nullptr;
    if (!source.isAvailable()) return nullptr;
    auto image = std::make_shared<TextureImage>();
    image->source = source;
    image->usedChannels = source.channelMask;
    image->imageNoLoad().width = referenceImage.imageHeader().width;
    image->imageNoLoad().height = referenceImage.imageHeader().height;
    return std::make_shared<Texture>(image, reference->texture->sampler);
}

void copyImageSource(const std::shared_ptr<TextureImage>& source, const std::shared_ptr<TextureImage>& target,
                     std::int32_t mask) {
    if (!source || !target) return;
    target->source = source->source;
    target->usedChannels = mask;
}

TexturePtr Material::packMetallicRoughness(std::int32_t layout, bool recombine) const {
    if (layout != MetallicRoughness && layout != OcclusionRoughnessMetallic) return nullptr;
    std::vector<PackInput> inputs;
    // A missing occlusion texture is still pushed as an empty input, so roughness and metallic
    // keep positions 1 and 2.
    if (layout == OcclusionRoughnessMetallic) inputs.push_back({getTexture(Occlusion), 1});
    inputs.push_back({getTexture(Roughness), 2});
    inputs.push_back({getTexture(Metallic), 4});
    const std::uint8_t red = layout == OcclusionRoughnessMetallic ? 255 : 0;
    const std::uint8_t green = fullUnlessZero(*this, Roughness), blue = fullUnlessZero(*this, Metallic);
    return pack(inputs, TextureImage::RGB8, recombine, [=](TextureImage::Image& out) {
        // Steps over the occlusion input: in layout 1 roughness is inputs[1] and metallic
        // inputs[2], in layout 0 they are inputs[0] and inputs[1].
        const std::size_t first = layout == OcclusionRoughnessMetallic ? 1 : 0;
        const TextureImage::Image* occlusion = first ? decoded(inputs[0].texture) : nullptr;
        ImageOps::packChannels(occlusion, decoded(inputs[first].texture), decoded(inputs[first + 1].texture), red, green,
                               blue, out);
    });
}

TexturePtr Material::packSpecularGlossiness(bool recombine) const { return packColorAlpha(*this, Specular, Glossiness, recombine); }
TexturePtr Material::packSheen(bool recombine) const { return packColorAlpha(*this, SheenColor, SheenRoughness, recombine); }
TexturePtr Material::packSpecular(bool recombine) const { return packColorAlpha(*this, SpecularColor, SpecularValue, recombine); }

TexturePtr Material::packClearcoat(bool recombine) const {
    const std::vector<PackInput> inputs{{getTexture(Clearcoat), 1}, {getTexture(ClearcoatRoughness), 2}};
    const Value* clearcoat = findValue(Clearcoat);
    const Value* roughness = findValue(ClearcoatRoughness);
    const std::uint8_t red = clearcoat ? byteOf((*clearcoat)[0]) : 0, green = roughness ? byteOf((*roughness)[0]) : 0;
    return pack(inputs, TextureImage::RGB8, recombine, [=](TextureImage::Image& out) {
        ImageOps::packChannels(decoded(inputs[0].texture), decoded(inputs[1].texture), nullptr, red, green, 0, out);
    });
}

// Single-slot kinds return the material's own shared instance, so changing it changes the
// material. Packed kinds build a new texture on each call, without recombination, so their pixels
// are made before the return.
Material::InstancePtr Material::getExportTextureInstance(std::int32_t kind) const {
    switch (kind) {
    case ExportBaseColor: return getTextureInstance(BaseColor);
    case ExportMetallic: return getTextureInstance(Metallic);
    case ExportRoughness: return getTextureInstance(Roughness);
    case ExportEmissive: return getTextureInstance(Emissive);
    case ExportNormal: return getNormalTextureInstance();
    case ExportOcclusion: return getTextureInstance(Occlusion);
    case ExportDisplacement: return getTextureInstance(Displacement);
    case ExportNormalDisplacement: {
        const InstancePtr normal = getNormalTextureInstance();
        const InstancePtr displacement = getTextureInstance(Displacement);
        if (!normal || !displacement || !normal->texture || !displacement->texture) return nullptr;
        const TextureImage::Image* n = decoded(normal->texture);
        const TextureImage::Image* d = decoded(displacement->texture);
        if (!n || !d) return nullptr;
        return newInstance(ImageOps::combineColorWithAlpha(*n, *d));
    }
    case ExportMetallicRoughness: return newInstance(packMetallicRoughness(MetallicRoughness, false));
    case ExportOcclusionRoughnessMetallic: return newInstance(packMetallicRoughness(OcclusionRoughnessMetallic, false));
    case ExportDiffuse: return getTextureInstance(Diffuse);
    case ExportSpecular: return getTextureInstance(Specular);
    case ExportGlossiness: return getTextureInstance(Glossiness);
    case ExportSpecularGlossiness: return newInstance(packSpecularGlossiness(false));
    case ExportClearcoat: return getTextureInstance(Clearcoat);
    case ExportClearcoatRoughness: return getTextureInstance(ClearcoatRoughness);
    case ExportClearcoatNormal: return getTextureInstance(ClearcoatNormal);
    case ExportTransmission: return getTextureInstance(Transmission);
    case ExportSheenColor: return getTextureInstance(SheenColor);
    case ExportSheenRoughness: return getTextureInstance(SheenRoughness);
    case ExportSpecularColor: return getTextureInstance(SpecularColor);
    case ExportSpecularValue: return getTextureInstance(SpecularValue);
    case ExportThickness: return getTextureInstance(Thickness);
    default: return nullptr;
    }
}

// Without a transmission texture the factor is folded into the BaseColor value; with one, the
// samples go into the alpha of a BaseColor texture. Having neither a texture nor a positive factor
// leaves the material alone and still counts as success.
bool Material::convertTransmission() {
    const Value* stored = findValue(Transmission);
    // Beside a texture, a missing, zero or negative factor counts as 1, so the samples apply in
    // full.
    const double g = stored && (*stored)[0] > 0 ? (*stored)[0] : 1.0;
    const InstancePtr transmission = getTextureInstance(Transmission);
    if (!transmission || !transmission->texture) {
        if (!stored || !((*stored)[0] > 0)) return true;
        alphaMode = Blend;
        const double m = 1.0 - g;
        if (const Value* base = findValue(BaseColor)) {
            const Value v = *base;
            // Dark colours stay more opaque than 1 - g alone would make them, and w darkens the
            // colour by the same amount. For g 0.8 and base {0.4, 0.4, 0.4, 1}, m is 0.2, u 0.6,
            // alpha 0.6, w 0.6 and each colour number 0.24. White gives u 0.2 and keeps its
            // colour.
            const double u = std::max(1.0 - (v[0] + v[1] + v[2]) / 3.0, m);
            const double scaledAlpha = v[3] * u;
            const double alpha = scaledAlpha > 0.2 ? scaledAlpha : 0.2;
            const double w = 1.0 - std::max(u - m, 0.0);
            setValue(BaseColor, {w * v[0], w * v[1], w * v[2], alpha});
        } else {
            // std::max(m, 0.2) would return a NaN m, hence the separate test.
            setValue(BaseColor, {1, 1, 1, std::isnan(m) ? 0.2 : std::max(m, 0.2)});
        }
    } else {
        alphaMode = Blend;
        const InstancePtr base = getTextureInstance(BaseColor);
        if (base && base->texture) {
            // Both textures end up in one image, texel by texel, so they must share UV set and
            // transform.
            if (base->texCoordSet() != transmission->texCoordSet()) {
                logWarning(2) << "Color and transmission textures use different UV sets, cannot convert transmission to alpha"
                              << std::endl;
                return false;
            }
            if (!sameTransform(base->transform, transmission->transform)) {
                logWarning(2) << "Color and transmission textures have different transformations, cannot convert "
                                 "transmission to alpha"
                              << std::endl;
                return false;
            }
        }
        // Working copy of the transmission samples, scaled by the factor and capped at 204.
        const TextureImage::Image* source = decoded(transmission->texture);
        const std::uint64_t w = source ? source->width : 0, h = source ? source->height : 0;
        TextureImage working(w, h, TextureImage::R8, TextureImage::kFormatMask);
        if (source && source->data && working.imageNoLoad().data && (source->format == TextureImage::R8 ||
                                                                     source->format == TextureImage::RGB8 ||
                                                                     source->format == TextureImage::RGBA8)) {
            // Stepping by the channel count reads the first channel of each texel, so RGB8 moves
            // on by 3 bytes.
            const std::uint32_t step = tsn::channelCount(source->format);
            const auto* in = static_cast<const std::uint8_t*>(source->data);
            auto* out = static_cast<std::uint8_t*>(working.imageNoLoad().data);
            for (std::uint64_t p = 0; p < w * h; ++p) {
                // Sample 101 with g 0.5 gives 50.5, cut to 50. Sample 255 with g 1 is capped at
                // 204, which is 0.8 of full scale and matches the 0.2 alpha floor of the factor
                // route.
                const double scaled = std::trunc(in[p * step] / 255.0 * g * 255.0);
                out[p] = scaled > 0.0 ? std::uint8_t(std::min(scaled, 204.0)) : 0;
            }
        }
        const TextureImage::Image& samples = working.imageNoLoad();
        TexturePtr result;
        if (base && base->texture) {
            const TextureImage::Image* color = decoded(base->texture);
            // These formats already have alpha, so the result keeps the format and copy serves as
            // both input and output. Other formats get a new RGBA8 image of the base texture's
            // size.
            if (color && (color->format == TextureImage::RGBA8 || color->format == TextureImage::RGBA32F)) {
                result = std::make_shared<Texture>(std::make_shared<TextureImage>(*color), TextureSampler{});
                TextureImage::Image& copy = result->image->imageNoLoad();
                ImageOps::composeColorAlpha(&copy, &samples, nullptr, nullptr, copy, true, true);
            } else {
                result = std::make_shared<Texture>(color ? color->width : 0, color ? color->height : 0, TextureImage::RGBA8);
                ImageOps::composeColorAlpha(color, &samples, nullptr, nullptr, result->image->imageNoLoad(), true, false);
            }
            // setTexture makes a new instance, so materials sharing the old one are not affected.
            setTexture(BaseColor, result, base->ownTexCoordSet(), base->transform);
        } else {
            // With no base texture to follow, the image is white and takes size, UV set and
            // transform from the transmission texture.
            result = std::make_shared<Texture>(w, h, TextureImage::RGBA8);
            const std::uint8_t white[3] = {255, 255, 255};
            ImageOps::composeColorAlpha(nullptr, &samples, white, nullptr, result->image->imageNoLoad(), true, false);
            setTexture(BaseColor, result, transmission->ownTexCoordSet(), transmission->transform);
        }
    }
    // With value and texture both gone hasTransmission turns false, and a second call returns
    // early without effect.
    values.erase(Transmission);
    removeTexture(Transmission);
    return true;
}

} // namespace tsnx
