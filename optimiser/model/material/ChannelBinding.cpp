// Splitting of packed material textures into slot textures: each scalar
// channel becomes an R8 image, each colour an RGB image. With an import
// context every split is made once per source image and shared.
#include "material/ImportContext.h"
#include "material/Material.h"

#include "texture/ImageOps.h"

#include <cstring>

namespace tsnx {

namespace {

using TexturePtr = Material::TexturePtr;

// The texture on image for sampler: the registered one, or a new one that is
// registered (index -1).
TexturePtr textureOn(const std::shared_ptr<TextureImage>& image, const TextureSampler& lookup,
                     const TextureSampler& carried, ImportContext* context) {
    if (context) {
        if (TexturePtr found = context->findTexture(image, lookup)) return found;
    }
    // The new texture takes the carried sampler, and registerTexture files it under that sampler,
    // not under lookup.
    auto texture = std::make_shared<Texture>(image, carried);
    if (context) context->registerTexture(texture, -1);
    return texture;
}

// Every step-th byte from in, pixels of them.
template <std::uint32_t step>
void extractChannel(const std::uint8_t* in, std::uint64_t pixels, std::uint8_t* out) {
    // The caller has already moved in to the wanted channel, so p * step stays on it: for alpha in
    // RGBA8 the bytes read are 3, 7, 11 and so on.
    for (std::uint64_t p = 0; p < pixels; ++p) out[p] = in[p * step];
}

// Any format other than these three counts as 0 channels, so even channel 0 fails the range test
// in setChannelTexture and the source is refused.
std::int32_t channelsOf(std::int32_t f) {
    return f == TextureImage::R8 ? 1 : (f == TextureImage::RGB8 ? 3 : (f == TextureImage::RGBA8 ? 4 : 0));
}

// Channel `channel` of an 8-bit record into the R8 record out of the same size.
void extractChannelOf(const TextureImage::Image& record, std::int32_t channel, TextureImage::Image& out) {
    const auto* in = static_cast<const std::uint8_t*>(record.data) + channel;
    auto* o = static_cast<std::uint8_t*>(out.data);
    const std::uint64_t pixels = record.width * record.height;
    // The step as a constant lets the compiler vectorise the gather.
    switch (tsn::channelCount(record.format)) {
    // With one channel per pixel the only index that passes the range test is 0, so the record is
    // copied whole.
    case 1: std::memcpy(o, in, pixels); break;
    case 3: extractChannel<3>(in, pixels, o); break;
    default: extractChannel<4>(in, pixels, o); break;
    }
}

// Binds the alpha of source to alphaSlot and its RGB part to colorSlot. The alpha goes through
// setChannelTexture without overwrite, so an alphaSlot that is already bound keeps its texture.
void splitColorAndAlpha(Material& m, const TexturePtr& source, AttributeSlot alphaSlot, AttributeSlot colorSlot,
                        ImportContext* context) {
    if (!source || !source->image) return;
    // An image without transparency leaves alphaSlot as it was; the colour below is bound either
    // way.
    if (source->image->hasTransparency(false)) m.setChannelTexture(source, 3, alphaSlot, false, context);
    const auto rgb = rgbImageOf(source->image, context);
    if (!rgb) return;
    m.setTexture(colorSlot, textureOn(rgb, TextureSampler{}, source->sampler, context), 0, {});
}

} // namespace

// Gives slot an R8 texture made from one channel of source and returns it. The source is checked
// first, then the slot, and only then is an image made, so a refused call changes neither the
// material nor the context. A null result means a missing source, a channel the format lacks,
// absent pixels, or an occupied slot without overwrite.
TexturePtr Material::setChannelTexture(const TexturePtr& source, std::int32_t channel, AttributeSlot slot,
                                       bool overwrite, ImportContext* context) {
    // The limit of 30 keeps 1 << channel a positive 32-bit value; a shift by 31 would reach the
    // sign bit.
    if (!source || !source->image || channel < 0 || channel > 30) return nullptr;
    // The mask is the cache key for the split: channel 1 gives 2 and channel 3 gives 8. One set
    // bit can't collide with the 7 that rgbImageOf uses for the three colour channels together.
    const std::int32_t mask = 1 << channel;
    std::shared_ptr<TextureImage> image = context ? context->findChannelImage(source->image, mask) : nullptr;
    const std::shared_ptr<TextureImage>& from = source->image;
    // A source whose pixels are not decoded yet gives a channel image that
    // is extracted when its own pixels are first needed.
    const bool deferred = from->pixelsDeferred();
    // A cached split passed these checks when it was made, so they are run only when a new image
    // is needed.
    if (!image) {
        if (deferred) {
            // The format is compared through pixelFormat() here, which leaves the pixels deferred.
            if (channel >= channelsOf(from->pixelFormat())) return nullptr;
        } else {
            const TextureImage::Image& record = from->image();
            if (channel >= channelsOf(record.format) || !record.data) return nullptr;
        }
    }
    const InstancePtr existing = getTextureInstance(slot);
    // Leaving before the extraction means an occupied slot costs no pixel work and adds nothing to
    // the cache.
    if (existing && !overwrite) return nullptr;
    if (!image) {
        if (deferred) {
            image = std::make_shared<TextureImage>();
            // The capture copies the shared pointer behind from, not the reference, so the source
            // image lives until the extraction has run, even if the material has dropped it by
            // then.
            image->deferPixels(from->width(), from->height(), TextureImage::R8, [from, channel](TextureImage::Image& out) {
                const TextureImage::Image& record = from->image();
                // The size was announced when the pixels were deferred. A record that decodes to
                // another size is refused, because the new image already reports the announced
                // one.
                if (!record.data || record.width != out.width || record.height != out.height) return false;
                out.data = TextureImage::allocatePixels(record.width * record.height);
                if (out.data) extractChannelOf(record, channel, out);
                return out.data != nullptr;
            });
        } else {
            const TextureImage::Image& record = from->image();
            image = std::make_shared<TextureImage>(record.width, record.height, TextureImage::R8, TextureImage::kFormatMask);
            TextureImage::Image& out = image->imageNoLoad();
            out.directRows = record.directRows;
            if (out.data) extractChannelOf(record, channel, out);
        }
        copyImageSource(from, image, mask);
        if (context) context->cacheChannelImage(from, mask, image);
    }
    // Lookup and new texture use the same sampler here, so with a context, slots and materials
    // that share a channel image and sampler share one texture.
    const TexturePtr texture = textureOn(image, source->sampler, source->sampler, context);
    if (existing) {
        // Reached only with overwrite. The instance stays in place and only its texture changes,
        // so its other settings are kept.
        existing->texture = texture;
    } else {
        setTextureInstance(slot, std::make_shared<TextureInstance>(texture, TextureTransform{}, 0));
    }
    return texture;
}

// Binds the scalar slots named by layout, each from its own channel of source. Slots that are
// already bound keep their textures. The layout is stored before the source is checked, so
// packedLayout changes even when source is empty.
void Material::setPackedTexture(std::int32_t layout, const TexturePtr& source, ImportContext* context) {
    packedLayout = layout;
    if (!source || !source->image) return;
    const std::int32_t n = source->image->numChannels();
    // With 3 or 4 channels, roughness is read from channel 1 and metallic from channel 2. A
    // one-channel image has neither, so both fall back to channel 0 and share the same split.
    const std::int32_t roughnessChannel = n > 2 ? 1 : 0, metallicChannel = n >= 3 ? 2 : 0;
    switch (layout) {
    case MetallicRoughness:
        setChannelTexture(source, roughnessChannel, Roughness, false, context);
        setChannelTexture(source, metallicChannel, Metallic, false, context);
        break;
    case OcclusionRoughnessMetallic:
        setChannelTexture(source, 0, Occlusion, false, context);
        setChannelTexture(source, roughnessChannel, Roughness, false, context);
        setChannelTexture(source, metallicChannel, Metallic, false, context);
        break;
    case OcclusionMetallic:
        setChannelTexture(source, 0, Occlusion, false, context);
        setChannelTexture(source, metallicChannel, Metallic, false, context);
        break;
    case OcclusionRoughness:
        setChannelTexture(source, 0, Occlusion, false, context);
        setChannelTexture(source, roughnessChannel, Roughness, false, context);
        break;
    default: break;
    }
}

void Material::setOcclusionTexture(const TexturePtr& source, ImportContext* context) {
    setChannelTexture(source, 0, Occlusion, false, context);
}

void Material::setClearcoatTexture(const TexturePtr& source, ImportContext* context) {
    setChannelTexture(source, 0, Clearcoat, false, context);
    // A one-channel source has no channel 1, so this call binds nothing and ClearcoatRoughness
    // stays as it was.
    setChannelTexture(source, 1, ClearcoatRoughness, false, context);
}

void Material::setSpecularGlossinessTexture(const TexturePtr& source, ImportContext* context) {
    splitColorAndAlpha(*this, source, Glossiness, Specular, context);
}

void Material::setSheenTexture(const TexturePtr& source, ImportContext* context) {
    splitColorAndAlpha(*this, source, SheenRoughness, SheenColor, context);
}

void Material::setSpecularTexture(const TexturePtr& source, ImportContext* context) {
    splitColorAndAlpha(*this, source, SpecularValue, SpecularColor, context);
}

// Binds source as a colour without alpha. Only RGBA8 needs a converted image; a source in another
// format is bound unchanged, with no copy made. Unlike splitColorAndAlpha, this doesn't pass the
// alpha on to another slot.
void Material::setColorTexture(const TexturePtr& source, AttributeSlot slot, ImportContext* context) {
    if (!source || !source->image) return;
    if (source->image->pixelFormat() == TextureImage::RGBA8) {
        const auto rgb = rgbImageOf(source->image, context);
        if (rgb) setTexture(slot, textureOn(rgb, TextureSampler{}, source->sampler, context), 0, {});
        return;
    }
    setTexture(slot, source, 0, {});
}

// Returns an image with the pixels of source and no alpha, cached under mask 7 (1 + 2 + 4, the
// three colour channels). The source keeps its own alpha, since the work is done on a copy.
// Formats other than RGBA8 are copied as they are.
std::shared_ptr<TextureImage> rgbImageOf(const std::shared_ptr<TextureImage>& source, ImportContext* context) {
    if (!source) return nullptr;
    if (context) {
        if (auto cached = context->findChannelImage(source, 7)) return cached;
    }
    std::shared_ptr<TextureImage> copy;
    if (source->pixelsDeferred()) {
        // Made from the source's pixels when its own are first needed.
        copy = std::make_shared<TextureImage>();
        // This has to be the format that the function below produces, since it compares its result
        // with out.format and fails on a difference.
        const std::int32_t format = source->pixelFormat() == TextureImage::RGBA8 ? TextureImage::RGB8 : source->pixelFormat();
        copy->deferPixels(source->width(), source->height(), format, [source](TextureImage::Image& out) {
            // The alpha is dropped in this local copy, so other users of source still see all four
            // channels.
            TextureImage working(source->image());
            TextureImage::Image& record = working.imageNoLoad();
            if (!record.data || (record.format == TextureImage::RGBA8 && !ImageOps::dropAlpha(record))) return false;
            if (record.format != out.format || record.width != out.width || record.height != out.height) return false;
            out.data = record.data; // taken over from the working copy
            // Ownership has passed to out; clearing the pointer keeps the working copy from
            // releasing the same pixels when it goes out of scope.
            record.data = nullptr;
            return true;
        });
    } else {
        copy = std::make_shared<TextureImage>(source->image());
        if (copy->imageNoLoad().format == TextureImage::RGBA8) ImageOps::dropAlpha(copy->imageNoLoad());
    }
    copyImageSource(source, copy, 7);
    if (context) context->cacheChannelImage(source, 7, copy);
    return copy;
}

} // namespace tsnx
