/*
 * Turns the images tinygltf hands over into TextureImage objects and reads texture references and
 * their transforms from extension JSON. For formats stb reads, the loader takes just the header
 * and leaves a closure that decodes the pixels on demand, while KTX2 pixels are decoded at once.
 * Images and failures are recorded in the ImportContext reached through the callback's user data.
 * Extension textures are bound later from the same context, so its textures by index must be
 * filled before that.
 */
#include "gltf/GltfTextures.h"
#include "settings/Logging.h"
#include "texture/Ktx2Decoding.h"
#include "texture/StbInputChecks.h"

#include <boost/filesystem/path.hpp>
#include <stb/stb_image.h>

#include <cstring>
#include <vector>

namespace tsnx {
namespace {

// Two channels share RGBA8 with four, because copyPixels widens them to four bytes per pixel; the
// two functions must stay in step or the pixel buffer gets the wrong size.
std::int32_t formatOfChannels(int channels) {
    if (channels == 1) return TextureImage::R8;
    if (channels == 3) return TextureImage::RGB8;
    return TextureImage::RGBA8;
}

// The encoded format of embedded bytes: from the MIME type, else the signature.
std::string formatWordOf(const std::string& mimeType, const unsigned char* bytes, int size) {
    // The length test demands at least one character after the six of the prefix. "image/jpeg"
    // gives "jpeg", while the signature of the same bytes gives "jpg", so users of the word meet
    // both spellings.
    if (mimeType.size() > 6 && mimeType.compare(0, 6, "image/") == 0) return mimeType.substr(6);
    static const unsigned char png[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size >= 8 && std::memcmp(bytes, png, 8) == 0) return "png";
    if (size >= 3 && bytes[0] == 255 && bytes[1] == 216 && bytes[2] == 255) return "jpg";
    return "";
}

// Copies decoded rows into the image: two channels become (g, g, g, a); of
// 16-bit channels the high byte is kept.
template <typename T>
void copyPixels(const T* from, std::size_t pixels, int channels, std::uint8_t* to) {
    // The low byte is dropped without rounding: 0x12FF becomes 0x12.
    const auto byte = [](T v) { return std::uint8_t(sizeof(T) == 2 ? (v >> 8) : v); };
    for (std::size_t p = 0; p < pixels; ++p) {
        const T* px = from + p * std::size_t(channels);
        // Grey 80 with alpha 200 becomes 80, 80, 80, 200. The target moves four bytes while the
        // source moves two values, so the target must hold four bytes per pixel here.
        if (channels == 2) {
            to[0] = to[1] = to[2] = byte(px[0]);
            to[3] = byte(px[1]);
            to += 4;
        } else {
            for (int c = 0; c < channels; ++c) *to++ = byte(px[c]);
        }
    }
}

// Decodes encoded bytes whose header gave the record's size and channels
// into a new pixel buffer of the record; false when the pixels do not match
// the header or cannot be decoded.
bool decodeInto(const std::vector<std::uint8_t>& encoded, int headerChannels, TextureImage::Image& record) {
    const auto* bytes = encoded.data();
    const int size = int(encoded.size());
    if (!TextureIO::pngDataChunksFit(bytes, encoded.size())) return false;
    int width = 0, height = 0, channels = 0;
    void* decoded = nullptr;
    bool wide = false;
    // If the 16-bit load fails, wide stays false and the 8-bit load below gets its turn; wide must
    // match the loader used, as it decides the element type the copy reads.
    if (stbi_is_16_bit_from_memory(bytes, size)) {
        decoded = stbi_load_16_from_memory(bytes, size, &width, &height, &channels, 0);
        wide = decoded != nullptr;
    }
    // The final 0 asks stb for the file's own channel count, which makes the comparison with the
    // header meaningful.
    if (!decoded) decoded = stbi_load_from_memory(bytes, size, &width, &height, &channels, 0);
    if (!decoded) return false;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // The record's format came from the header. With a three-channel header the buffer has three
    // bytes per pixel, and copying four decoded channels would run past its end.
    const bool same = std::uint64_t(width) == record.width && std::uint64_t(height) == record.height && channels == headerChannels;
    auto* target = same ? static_cast<std::uint8_t*>(TextureImage::allocatePixels(
                              pixels * TextureImage::formatBytes(record.format)))
                        : nullptr;
    if (target) {
        if (wide) copyPixels(static_cast<const std::uint16_t*>(decoded), pixels, channels, target);
        else if (channels != 2) std::memcpy(target, decoded, pixels * std::size_t(channels)); // same layout
        else copyPixels(static_cast<const std::uint8_t*>(decoded), pixels, channels, target);
        // The record takes over the new buffer here; on every failure its data is left untouched.
        record.data = target;
    }
    stbi_image_free(decoded);
    return target != nullptr;
}

double numberOr(const tinygltf::Value& v, double fallback) { return v.IsNumber() ? v.GetNumberAsDouble() : fallback; }

// The image's buffer view lies inside its buffer (the bytes handed over are
// only valid then).
bool embeddedImageInBuffer(const tinygltf::Model* model, int bufferView) {
    // A negative index turns into a huge unsigned value and is refused by the same comparison.
    if (!model || std::size_t(bufferView) >= model->bufferViews.size()) return false;
    const tinygltf::BufferView& view = model->bufferViews[std::size_t(bufferView)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model->buffers.size()) return false;
    const std::size_t size = model->buffers[std::size_t(view.buffer)].data.size();
    // The offset is compared first so that the subtraction cannot wrap. With 100 bytes, offset 90
    // and length 20, the second test is 20 <= 10 and fails.
    return view.byteOffset <= size && view.byteLength <= size - view.byteOffset;
}

} // namespace

// Replaces percent escapes by their bytes: "a%20b" becomes "a b". Malformed or cut-off escapes
// stay as they are, so "50%" comes back unchanged.
std::string decodeUri(const std::string& uri) {
    std::string out;
    out.reserve(uri.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hex(uri[i + 1]);
            const int lo = hex(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                // Skips the two digits; the loop's own increment passes the percent sign.
                i += 2;
                continue;
            }
        }
        out.push_back(uri[i]);
    }
    return out;
}

// Returns true even for an image it cannot read, so that one bad image does not end the parse; the
// failure is noted in the context under the image's index. The user data must point to a
// GltfImageLoading whose context is set.
bool loadGltfImage(tinygltf::Image* image, const int imageIndex, std::string*, std::string*, int requestedWidth,
                   int requestedHeight, const unsigned char* bytes, int size, void* userData) {
    const GltfImageLoading& loading = *static_cast<const GltfImageLoading*>(userData);
    ImportContext& context = *loading.context;
    if (image->bufferView >= 0 && !embeddedImageInBuffer(loading.model, image->bufferView)) {
        context.addFailedImage(image->uri, image->name, image->mimeType, imageIndex);
        return true;
    }
    if (!image->uri.empty()) {
        const auto known = context.imagesByPath.find(image->uri);
        if (known != context.imagesByPath.end() && known->second) context.registerImage(known->second, image->uri, imageIndex);
    }

    std::vector<std::uint8_t> ktxPixels;
    std::uint32_t ktxWidth = 0, ktxHeight = 0, ktxElement = 0;
    int width = 0, height = 0, channels = 0, bits = 8;
    // KTX2 is tried before stb, which has no decoder for it. Its output counts as four channels of
    // 8 bits, and the copy further down relies on that.
    if (size > 0 && TextureIO::decodeKtx2(image->uri, image->mimeType, bytes, size, ktxPixels, ktxWidth, ktxHeight, ktxElement)) {
        width = int(ktxWidth);
        height = int(ktxHeight);
        channels = 4;
    } else if (size > 0 && !TextureIO::stbCanDecode(bytes, std::size_t(size))) {
        const std::string refusal = TextureIO::pixelsRefusal(bytes, std::size_t(size));
        if (!refusal.empty()) logWarning(1) << "glTF image " << imageIndex << " is not read: " << refusal << "." << std::endl;
        context.addFailedImage(image->uri, image->name, image->mimeType, imageIndex);
        return true;
    } else {
        // Only the header now: the pixels are decoded when a command needs
        // them, so that images written back as they came are never decoded.
        const bool known = size > 0 && stbi_info_from_memory(bytes, size, &width, &height, &channels);
        if (known && stbi_is_16_bit_from_memory(bytes, size)) bits = 16;
        // A requested width or height of 0 or less sets no demand; a positive one must equal the
        // header's.
        const bool badSize = known && (width < 1 || height < 1 || (requestedWidth > 0 && requestedWidth != width) ||
                                       (requestedHeight > 0 && requestedHeight != height));
        if (!known || badSize) {
            context.addFailedImage(image->uri, image->name, image->mimeType, imageIndex);
            return true;
        }
    }
    image->width = width;
    image->height = height;
    image->component = channels;
    image->bits = bits;
    // The glTF codes for unsigned short and unsigned byte. They describe the encoded image:
    // decodeInto narrows 16-bit pixels to 8 bits.
    image->pixel_type = bits == 16 ? 5123 : 5121;

    std::shared_ptr<TextureImage> result;
    if (std::uint64_t(width) * std::uint64_t(height) == 0) {
        result = std::make_shared<TextureImage>();
    } else if (channels >= 1 && channels <= 4) {
        const std::int32_t format = formatOfChannels(channels);
        std::shared_ptr<std::vector<std::uint8_t>> encoded;
        if (ktxPixels.empty()) {
            // The closure may run long after this call, so it shares ownership of a copy of the
            // bytes and does not refer to the caller's buffer.
            encoded = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + size);
            result = std::make_shared<TextureImage>();
            result->deferPixels(std::uint64_t(width), std::uint64_t(height), format,
                                [encoded, channels](TextureImage::Image& record) { return decodeInto(*encoded, channels, record); });
        } else {
            result = std::make_shared<TextureImage>(std::uint64_t(width), std::uint64_t(height), format, TextureImage::kFormatMask);
            auto* target = static_cast<std::uint8_t*>(result->imageNoLoad().data);
            if (target) std::memcpy(target, ktxPixels.data(), std::size_t(width) * std::size_t(height) * 4);
        }
        const std::int32_t mask = TextureImage::formatMask(format);
        if (!image->uri.empty()) {
            // With base directory "models/a", the URI "../tex/wood%201.png" gives "models/tex/wood
            // 1.png". The normalisation works on the text alone and does not touch the disk.
            const std::string path = (boost::filesystem::path(context.baseDirectory) / decodeUri(image->uri)).lexically_normal().string();
            result->setSource(path, mask);
        } else if (size > 0) {
            // The deferred path already holds a copy, which the source then shares; a KTX2 image
            // gets its copy here.
            if (!encoded) encoded = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + size);
            result->setSource(encoded, formatWordOf(image->mimeType, bytes, size), mask);
        }
    } else {
        if (!image->uri.empty())
            logWarning(1) << "Unable to load texture \"" << image->uri << "\" data: must have 1 to 4 channels." << std::endl;
        else
            logWarning(1) << "Unable to load texture \"" << image->name << "\" from GLB: must have 1 to 4 channels." << std::endl;
        // An empty image is still registered below, so the index has an entry.
        result = std::make_shared<TextureImage>();
    }
    // Passes the URI as written, not decoded, the same spelling the lookup in imagesByPath uses.
    context.registerImage(result, image->uri, imageIndex);
    return true;
}

// Members that are absent keep the defaults of TextureTransform, as does the whole transform when
// the extension is missing or not an object.
TextureTransform readTextureTransform(const tinygltf::ExtensionMap& extensions) {
    TextureTransform transform;
    const auto found = extensions.find("KHR_texture_transform");
    if (found == extensions.end() || !found->second.IsObject()) return transform;
    const tinygltf::Value& ext = found->second;
    // Missing or non-numeric components become 0: the offset [0.5] reads as 0.5, 0.
    const auto pair = [](const tinygltf::Value& v, double out[2]) {
        out[0] = v.IsArray() && v.ArrayLen() > 0 ? numberOr(v.Get(0), 0) : 0;
        out[1] = v.IsArray() && v.ArrayLen() > 1 ? numberOr(v.Get(1), 0) : 0;
    };
    if (ext.Has("offset")) pair(ext.Get("offset"), transform.offset);
    if (ext.Has("rotation")) transform.rotation = numberOr(ext.Get("rotation"), 0);
    if (ext.Has("scale")) pair(ext.Get("scale"), transform.scale);
    if (ext.Has("texCoord")) {
        const tinygltf::Value& t = ext.Get("texCoord");
        transform.texCoord = t.IsNumber() ? std::int32_t(t.GetNumberAsDouble()) : 0;
    }
    return transform;
}

// Members of the wrong type are ignored and keep tinygltf's defaults. The default index is -1,
// which bindExtensionTexture takes as no texture.
tinygltf::TextureInfo parseTextureInfo(const tinygltf::Value& value) {
    tinygltf::TextureInfo info;
    if (!value.IsObject()) return info;
    if (value.Has("index") && value.Get("index").IsInt()) info.index = value.Get("index").Get<int>();
    if (value.Has("texCoord") && value.Get("texCoord").IsInt()) info.texCoord = value.Get("texCoord").Get<int>();
    if (value.Has("extensions") && value.Get("extensions").IsObject()) {
        const tinygltf::Value& ext = value.Get("extensions");
        // Carries nested extensions over, which is how a texture transform inside a material
        // extension reaches readTextureTransform.
        for (const std::string& key : ext.Keys()) info.extensions[key] = ext.Get(key);
    }
    if (value.Has("extras") && value.Get("extras").IsObject()) info.extras = value.Get("extras");
    return info;
}

// The slot is left as it was when the reference has no index or the context has no texture for it.
void bindExtensionTexture(const tinygltf::Value& value, Material& material, AttributeSlot slot, ImportContext& context) {
    const tinygltf::TextureInfo info = parseTextureInfo(value);
    if (info.index < 0) return;
    const auto found = context.texturesByIndex.find(info.index);
    if (found == context.texturesByIndex.end() || !found->second) return;
    material.setTexture(slot, found->second, info.texCoord, readTextureTransform(info.extensions));
}

std::shared_ptr<Texture> makeTexture(const std::shared_ptr<TextureImage>& image, const TextureSampler& sampler) {
    auto texture = std::make_shared<Texture>(image, sampler);
    // Set separately so that the name holds whatever the constructor keeps of the sampler; the
    // export compares names when it merges samplers and writes them out.
    texture->sampler.name = sampler.name;
    return texture;
}

} // namespace tsnx
