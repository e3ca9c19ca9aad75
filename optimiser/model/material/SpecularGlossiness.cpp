// Conversion of specular-glossiness materials into the metallic-roughness
// workflow, texel by texel where textures are involved. Texels are decoded
// from 8 bits with the power 2.2 and encoded with 1/2.2.
#include "material/Material.h"

#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace tsnx {

namespace {

// Root of the weighted mean of squares. The weights sum to 1, so a grey colour gives its own value
// back: 0.04 in all three channels gives 0.04.
float brightness(const float c[3]) { return std::sqrt(0.299f * c[0] * c[0] + 0.587f * c[1] * c[1] + 0.114f * c[2] * c[2]); }

float decode(std::uint8_t v) { return std::pow(float(v) / 255.0f, 2.2f); }

// Truncates rather than rounds: 0.5 becomes 186.08 and is stored as 186. Input above 1 saturates
// at 255, which matters because convertSpecGlossSample can return base colours over 1.
std::uint8_t encode(float x) {
    if (!(x > 0.0f)) return 0; // NaN too
    return std::uint8_t(255.0f * std::pow(std::min(x, 1.0f), 0.45454544f));
}

// trunc(255 x), clamped to 0..255; NaN gives 0.
std::uint8_t encodeLinear(float x) {
    // Written as a negated comparison because NaN compares false with everything; it has to be
    // caught here, since converting NaN to an integer is undefined.
    if (!(x > 0.0f)) return 0;
    return std::uint8_t(std::min(std::trunc(x * 255.0f), 255.0f));
}

bool isRGBImage(const TextureImage::Image& record) {
    return record.format == TextureImage::RGB8 || record.format == TextureImage::RGBA8;
}

// Multiplies the channels that TextureImage::invert touches by the
// glossiness factor, so the inverted image is the roughness 1 - factor x
// texel itself.
void scaleGlossiness(TextureImage& image, float factor) {
    // Works in place on data that is already loaded, so the caller must pass an image it may
    // alter.
    TextureImage::Image& record = image.imageNoLoad();
    const std::uint64_t pixels = record.data ? record.width * record.height : 0;
    const std::int32_t f = record.format;
    // channelCount is reached only with a format in the range 0 to 5. A record without data counts
    // as zero pixels and is left as it is.
    if (f < 0 || f > 5 || pixels == 0) return;
    const std::uint32_t stride = tsn::channelCount(f);
    // Four-channel formats keep their alpha: the loop covers 3 channels but still steps by the
    // full stride.
    const std::uint32_t channels = f == TextureImage::RGBA8 || f == tsn::RGBA32F ? 3 : stride;
    for (std::uint64_t p = 0; p < pixels; ++p) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            if (tsn::isFloatFormat(f)) {
                static_cast<float*>(record.data)[p * stride + c] *= factor;
            } else {
                std::uint8_t& b = static_cast<std::uint8_t*>(record.data)[p * stride + c];
                // Rounds to nearest, so 255 x 0.5 = 127.5 becomes 128. The result fits a byte only
                // because the caller clamps the factor to 0..1.
                b = std::uint8_t(std::lround(float(b) * factor));
            }
        }
    }
}

// Gives null for an absent texture or a texture without an image. Otherwise the pointer leads into
// the texture's own image, so the caller must hold the texture for as long as it uses the pointer.
const TextureImage::Image* decodedImage(const Material::TexturePtr& texture) {
    if (!texture || !texture->image) return nullptr;
    return &texture->image->image();
}

} // namespace

// Finds metallic m as the larger root of 0.04 m² + b m + (0.04 - sB) = 0, where sB is the specular
// brightness, then derives the base colour from it. With diffuse 0.5 and specular 0.04, k is 0.96,
// b is 0.46 and the root is 0, so the base colour is 0.5 x 0.96 / 0.96 = 0.5.
void convertSpecGlossSample(const float diffuse[3], const float specular[3], float epsilon, float baseColor[3],
                            float& metallic) {
    const float dB = brightness(diffuse), sB = brightness(specular);
    const float k = 1.0f - std::max({0.0f, specular[0], specular[1], specular[2]});
    const float b = dB * k / 0.96f + sB - 0.08f;
    const float disc = b * b - 0.16f * (0.04f - sB);
    // The inner max keeps the square root from producing NaN, and the clamp handles roots outside
    // the range: diffuse 1 with specular 0 gives a slightly negative root, hence metallic 0.
    const float m = std::clamp((std::sqrt(std::max(disc, 0.0f)) - b) / 0.08f, 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) {
        // At m = 1 the divisor would be zero; epsilon takes its place.
        const float fd = diffuse[c] * k / std::max(epsilon, 0.96f * (1.0f - m));
        const float fs = std::max(0.04f, specular[c]) - 0.04f * (1.0f - m) / std::max(epsilon, m);
        // The weight is m squared, so m = 0 leaves just the diffuse estimate and m = 1 just the
        // specular one.
        baseColor[c] = fd + (fs - fd) * m * m;
    }
    metallic = m;
}

// Drops both the textures and the factors of the three slots; afterwards isSpecularGlossiness no
// longer holds for the material.
void Material::removeSpecGlossEntries() {
    for (AttributeSlot slot : {Diffuse, Specular, Glossiness}) removeTexture(slot);
    for (AttributeSlot slot : {Diffuse, Specular, Glossiness}) values.erase(slot);
}

// Roughness is derived first and on its own. Base colour and metallic then come from one of three
// cases: texel by texel if specular data and a texture are present, from the factors alone if
// there are no textures, or straight from diffuse if there is no specular data. A material without
// specular-glossiness data returns success untouched.
tsn::Status Material::convertSpecGlossToMetalRough(bool removeSpecGloss) {
    if (!isSpecularGlossiness()) return tsn::Status();
    // These two handles keep the images alive while the raw image pointers below are in use.
    const TexturePtr diffuseTexture = getTexture(Diffuse);
    const TexturePtr specularTexture = getTexture(Specular);
    const TextureImage::Image* diffuseImage = decodedImage(diffuseTexture);
    const TextureImage::Image* specularImage = decodedImage(specularTexture);
    // Checked before anything changes, so a refused material keeps all it had.
    if (diffuseImage && !isRGBImage(*diffuseImage)) return tsn::Status("diffuse texture is not RGB(A)");
    if (specularImage && specularImage->format != TextureImage::RGB8) return tsn::Status("specular texture is not RGB");
    // The diffuse factor gets baked into the new texels, so an old base colour factor left here
    // would tint them a second time.
    values.erase(BaseColor);
    values.erase(Roughness);
    values.erase(Metallic);

    const Value* diffuseValue = findValue(Diffuse);
    const Value* specularValue = findValue(Specular);
    // An absent factor counts as white, opaque diffuse and as black specular.
    const float diffuseColor[3] = {diffuseValue ? float((*diffuseValue)[0]) : 1.0f, diffuseValue ? float((*diffuseValue)[1]) : 1.0f,
                                   diffuseValue ? float((*diffuseValue)[2]) : 1.0f};
    const float diffuseAlpha = diffuseValue ? float((*diffuseValue)[3]) : 1.0f;
    const float specularColor[3] = {specularValue ? float((*specularValue)[0]) : 0.0f, specularValue ? float((*specularValue)[1]) : 0.0f,
                                    specularValue ? float((*specularValue)[2]) : 0.0f};

    // Glossiness is factor x texel, so roughness is 1 - factor x texel: with
    // a texture the factor goes into the inverted copy (a separate roughness
    // factor of 1 - factor would give (1 - factor) x (1 - texel) instead).
    const InstancePtr glossinessInstance = getTextureInstance(Glossiness);
    const Value* glossiness = findValue(Glossiness);
    bool madeRoughnessTexture = false;
    if (glossinessInstance && glossinessInstance->texture && glossinessInstance->texture->image) {
        // Scaling and inversion work on this copy, so the glossiness texture keeps its texels.
        auto roughness = std::make_shared<TextureImage>(glossinessInstance->texture->image->image());
        if (glossiness && (*glossiness)[0] != 1.0 && !std::isnan((*glossiness)[0]))
            scaleGlossiness(*roughness, std::clamp(float((*glossiness)[0]), 0.0f, 1.0f));
        // Comes after the scaling: texel 200 with factor 0.5 becomes 100 and then 155.
        roughness->invert();
        setTexture(Roughness, std::make_shared<Texture>(roughness, TextureSampler{}), 0, {});
        madeRoughnessTexture = true;
    }
    if (glossiness && !madeRoughnessTexture) {
        // Just the first component is inverted, the rest is carried over: {0.25, 0, 0, 1} becomes
        // {0.75, 0, 0, 1}.
        setValue(Roughness, {1.0 - (*glossiness)[0], (*glossiness)[1], (*glossiness)[2], (*glossiness)[3]});
    }

    const bool specularAny = specularTexture || specularValue;
    if (specularAny && (specularTexture || diffuseTexture)) {
        std::uint64_t width, height;
        std::int32_t format;
        // The diffuse image decides size and format. Without one the bake resolution applies,
        // limited to 1..16384, and the format has an alpha channel to take the diffuse factor's
        // alpha.
        if (diffuseImage) {
            width = diffuseImage->width, height = diffuseImage->height, format = diffuseImage->format;
        } else {
            const IntSetting* resolution = getIntSetting(IntSettingId::BakingBaseColorMapResolution);
            width = height = std::uint64_t(std::clamp(resolution ? resolution->value : 2048, 1, 16384));
            format = TextureImage::RGBA8;
        }
        TexturePtr resizedSpecular;
        // The loop uses one texel index for both images, so their sizes must agree.
        // resizedSpecular owns the new image that specularImage points into from here on.
        if (specularImage && (specularImage->width != width || specularImage->height != height)) {
            resizedSpecular = ImageOps::resize(*specularImage, width, height);
            specularImage = &resizedSpecular->image->imageNoLoad();
        }
        auto base = std::make_shared<TextureImage>(width, height, format, TextureImage::kFormatMask);
        auto metal = std::make_shared<TextureImage>(width, height, TextureImage::R8, TextureImage::kFormatMask);
        auto* baseBytes = static_cast<std::uint8_t*>(base->imageNoLoad().data);
        auto* metalBytes = static_cast<std::uint8_t*>(metal->imageNoLoad().data);
        const std::uint32_t n = tsn::channelCount(format);
        const auto* diffuseBytes = diffuseImage ? static_cast<const std::uint8_t*>(diffuseImage->data) : nullptr;
        const std::uint32_t diffuseStep = diffuseImage ? tsn::channelCount(diffuseImage->format) : 0;
        const auto* specularBytes = specularImage ? static_cast<const std::uint8_t*>(specularImage->data) : nullptr;
        if (baseBytes && metalBytes && (!diffuseImage || diffuseBytes) && (!specularImage || specularBytes)) {
            const std::uint64_t pixels = width * height;
#pragma omp parallel for
            // An iteration writes just its own texel and keeps its working arrays local, so the
            // iterations can run in parallel.
            for (std::int64_t signedPixel = 0; signedPixel < std::int64_t(pixels); ++signedPixel) {
                const std::uint64_t p = std::uint64_t(signedPixel);
                float d[3], s[3], result[3], m;
                for (int c = 0; c < 3; ++c) {
                    d[c] = diffuseBytes ? decode(diffuseBytes[p * diffuseStep + std::uint64_t(c)]) * (diffuseValue ? diffuseColor[c] : 1.0f)
                                        : diffuseColor[c];
                    // The fixed step of 3 relies on the earlier check that the specular image is
                    // RGB8.
                    s[c] = specularBytes ? decode(specularBytes[3 * p + std::uint64_t(c)]) * (specularValue ? specularColor[c] : 1.0f)
                                         : specularColor[c];
                }
                convertSpecGlossSample(d, s, 1e-6f, result, m);
                metalBytes[p] = encode(m);
                for (int c = 0; c < 3; ++c) baseBytes[p * n + std::uint64_t(c)] = encode(result[c]);
                if (format == TextureImage::RGBA8) {
                    std::uint8_t& alpha = baseBytes[4 * p + 3];
                    if (diffuseBytes) {
                        const std::uint8_t a = diffuseBytes[p * diffuseStep + 3];
                        // Alpha is linear, so the power curve is not applied. Without a factor the
                        // byte is copied exactly; with factor 0.5, 255 becomes 127.5 and is stored
                        // as 127.
                        alpha = diffuseValue ? encodeLinear(a / 255.0f * diffuseAlpha) : a;
                    } else {
                        alpha = encodeLinear(diffuseAlpha);
                    }
                }
            }
        }
        // RGB8 texels have no room for alpha, so it goes into a factor whose colour stays white,
        // the colour being baked already.
        if (format == TextureImage::RGB8 && diffuseValue && !(diffuseAlpha == 1.0f)) {
            setValue(BaseColor, {1, 1, 1, diffuseAlpha});
        }
        setTexture(BaseColor, std::make_shared<Texture>(base, TextureSampler{}), 0, {});
        setTexture(Metallic, std::make_shared<Texture>(metal, TextureSampler{}), 0, {});
        const InstancePtr diffuseInstance = getTextureInstance(Diffuse);
        if (diffuseInstance && diffuseInstance->hasTransform()) {
            getTextureInstance(BaseColor)->transform = diffuseInstance->transform;
            getTextureInstance(Metallic)->transform = diffuseInstance->transform;
        }
        if (glossinessInstance && glossinessInstance->hasTransform() && getTextureInstance(Roughness)) {
            getTextureInstance(Roughness)->transform = glossinessInstance->transform;
        }
    } else if (specularValue && !specularTexture && !diffuseTexture) {
        if (diffuseValue) {
            float result[3], m;
            // Same formula as for texels, but the result stays linear and is not capped: diffuse 1
            // with specular 0 stores 1 / 0.96.
            convertSpecGlossSample(diffuseColor, specularColor, 1e-6f, result, m);
            setValue(BaseColor, {result[0], result[1], result[2], diffuseAlpha});
            setValue(Metallic, {m, 0, 0, 0});
        }
    } else if (!specularAny) {
        // Both slots share one instance here, so the coordinate set and transform come along, and
        // a change through one slot shows in the other.
        if (const InstancePtr diffuseInstance = getTextureInstance(Diffuse)) setTextureInstance(BaseColor, diffuseInstance);
        if (diffuseValue) setValue(BaseColor, {diffuseColor[0], diffuseColor[1], diffuseColor[2], diffuseAlpha});
    }
    // Has to be last, since the steps above still read these entries.
    if (removeSpecGloss) removeSpecGlossEntries();
    return tsn::Status();
}

} // namespace tsnx
