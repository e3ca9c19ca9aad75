/*
 * Turns one image of a Basis Universal container into RGBA8 pixels. transcodeImage reads the
 * format descriptor, checks the requested indices, sets the image size and then hands over to the
 * ETC1S or the UASTC path. The ETC1S path parses the global codebooks, finds the image's
 * description, decodes a chain of frames up to the wanted one and only then paints pixels. The
 * UASTC path unpacks the whole level if needed and decodes the fixed-size blocks of one image from
 * it. Both paths bound the work by the pixel limit before they allocate or decode level data, and
 * both write the pixels after their last failure exit.
 */
#include "texture/ktx2/Ktx2Transcoding.h"

#include "texture/ktx2/BasisLzDecoding.h"
#include "texture/ktx2/Ktx2DataFormat.h"
#include "texture/ktx2/Ktx2Error.h"
#include "texture/ktx2/UastcBlock.h"

#include <zstd.h>

#include <algorithm>

namespace tsnx::Ktx2 {

namespace {

// Bounds layer and depth counts so that image indices cannot overflow.
constexpr std::uint32_t kMaxImagesPerLevel = 65535;
// Pixels decoded for one image (earlier frames of a video, other images of
// a UASTC level) are held to this many times the pixel limit.
constexpr std::uint64_t kMaxFramesDecodedPerImage = 4;

// Each level halves the size, rounded down and held at 1: a base of 10 gives 10, 5, 2, 1, 1. The
// level must be below 32, since a wider shift is undefined.
std::uint32_t levelSize(std::uint32_t base, std::uint32_t level) { return std::max<std::uint32_t>(1, base >> level); }

// Index of the first image (layer 0, face 0, depth slice 0) of a level in
// the BasisLZ image descriptions.
std::uint64_t firstImageOfLevel(const Container& container, std::uint32_t level) {
    // A layer count of 0 marks a texture that is no array; it still holds one layer.
    const std::uint64_t perDepth = std::uint64_t(std::max<std::uint32_t>(container.layerCount, 1)) * container.faceCount;
    std::uint64_t index = 0;
    // Depth shrinks with the level, so the levels can't simply be multiplied out. With one layer,
    // one face and depth 4, levels 0 and 1 hold 4 and 2 images and level 2 starts at index 6.
    for (std::uint32_t l = 0; l < level; ++l)
        index += perDepth * (container.pixelDepth ? levelSize(container.pixelDepth, l) : 1);
    return index;
}

// The level just past the last one would start at the total number of images.
std::uint64_t imageCount(const Container& container) { return firstImageOfLevel(container, std::uint32_t(container.levels.size())); }

// Writes the blocks of one slice into the RGBA image: colour channels or, for
// the alpha slice, the green channel into A.
void unpackEtc1sSlice(const BasisLzGlobalData& global, const Etc1sSliceIndices& indices, std::uint32_t blocksX,
                      bool alphaSlice, DecodedImage& image) {
    // Blocks are stored row by row. Block 7 in an image 3 blocks wide is column 1 of row 2, so its
    // top left texel is (4, 8).
    for (std::size_t block = 0; block < indices.endpoints.size(); ++block) {
        std::uint8_t palette[4][3];
        etc1sPalette(global.endpoints[indices.endpoints[block]], palette);
        const Etc1sSelector selector = global.selectors[indices.selectors[block]];
        const std::uint32_t bx = std::uint32_t(block % blocksX) * 4, by = std::uint32_t(block / blocksX) * 4;
        // Blocks on the right and bottom edges may stick out of the image and are cut here. At
        // width 10 the third block starts at x = 8 and only its first two columns are written.
        for (std::uint32_t y = 0; y < 4 && by + y < image.height; ++y)
            for (std::uint32_t x = 0; x < 4 && bx + x < image.width; ++x) {
                const std::uint8_t* colour = palette[selectorAt(selector, x, y)];
                std::uint8_t* out = &image.rgba[(std::size_t(by + y) * image.width + bx + x) * 4];
                // Each slice touches only its own channels, so the alpha pass leaves the colours
                // of the earlier pass in place.
                if (alphaSlice) {
                    out[3] = colour[1];
                } else {
                    out[0] = colour[0];
                    out[1] = colour[1];
                    out[2] = colour[2];
                }
            }
    }
}

// Decodes the slices of the wanted layer and, for a P-frame, of the frames it builds on. The
// caller must have set the image size and checked level, layer and face, because the level and the
// image descriptions are indexed without further checks.
bool transcodeEtc1s(const Container& container, const BasicDescriptor& basic, std::uint32_t level, std::uint32_t layer,
                    std::uint32_t face, DecodedImage& image, std::string& error, std::uint64_t maxPixels) {
    if (container.supercompressionScheme != BasisLZ) return fail(error, "ETC1S data without BasisLZ supercompression");
    if (basic.channelIds.empty() || basic.channelIds.size() > 2) return fail(error, "ETC1S descriptor with an unsupported sample count");
    // Must come before imageCount, whose products stay small only with these bounds.
    if (container.layerCount > kMaxImagesPerLevel || container.pixelDepth > kMaxImagesPerLevel)
        return fail(error, "too many ETC1S images");
    const bool hasAlpha = basic.channelIds.size() == 2;
    const std::uint64_t count = imageCount(container);
    BasisLzGlobalData global;
    if (!parseBasisLzGlobalData(container.globalData, std::size_t(count), global, error)) return false;

    // Rounded up, so that a partly covered block still counts: a width of 10 needs 3 blocks.
    const std::uint32_t blocksX = (image.width + 3) / 4, blocksY = (image.height + 3) / 4;
    const std::vector<std::uint8_t>& levelData = container.levels[level].data;
    const std::uint64_t first = firstImageOfLevel(container, level);
    // Images lie in the order layer, face, depth slice, so this is the distance between the same
    // face of two neighbouring layers.
    const std::uint64_t layerStride = std::uint64_t(container.faceCount) *
                                      (container.pixelDepth ? levelSize(container.pixelDepth, level) : 1);
    // Slice 0 of the face. With 4 layers, 6 faces and no depth, level 1 starts at 24, and layer 2,
    // face 3 is image 24 + 12 + 3 = 39.
    const std::uint64_t wanted = first + layer * layerStride + std::uint64_t(face) *
                                 (container.pixelDepth ? levelSize(container.pixelDepth, level) : 1);
    // A P-frame needs the frames before it: start at the last I-frame.
    std::uint32_t start = layer;
    // The remainder strips the layer and keeps the face offset (15 % 6 = 3 for image 39 above), so
    // the walk stays on one face. It also stops at layer 0, whatever that frame's flag says.
    while (start > 0 && (global.images[first + start * layerStride + (wanted - first) % layerStride].flags & kBasisLzPFrame))
        --start;
    // Slices may share their bytes, so a small file can ask for many frames:
    // the work is bounded like the pixels.
    if (std::uint64_t(layer - start + 1) * image.width * image.height > maxPixels * kMaxFramesDecodedPerImage)
        return fail(error, "too many ETC1S frames to decode");

    // Entry 0 belongs to the colour slice and entry 1 to the alpha slice; each has its own
    // history.
    Etc1sSliceIndices previous[2], current[2];
    for (std::uint32_t frame = start; frame <= layer; ++frame) {
        const BasisLzImageDesc& desc = global.images[first + frame * layerStride + (wanted - first) % layerStride];
        const bool pFrame = (desc.flags & kBasisLzPFrame) != 0 && frame != start;
        // The first frame has nothing to refer to, so a P flag on it is an error and not a
        // reference to empty indices.
        if ((desc.flags & kBasisLzPFrame) && frame == 0) return fail(error, "ETC1S animation starts with a P-frame");
        const std::uint64_t slices[2][2] = {{desc.rgbSliceOffset, desc.rgbSliceLength},
                                            {desc.alphaSliceOffset, desc.alphaSliceLength}};
        for (int s = 0; s < (hasAlpha ? 2 : 1); ++s) {
            const std::uint64_t offset = slices[s][0], length = slices[s][1];
            // The length is compared with what is left after the offset, because offset + length
            // could wrap around in 64 bits.
            if (length == 0 || offset > levelData.size() || length > levelData.size() - offset)
                return fail(error, "ETC1S slice outside its level");
            if (!decodeEtc1sSlice(global, levelData.data() + offset, std::size_t(length), blocksX, blocksY, pFrame,
                                  &previous[s], current[s], error))
                return false;
            // The next frame refers to these indices. After the last pass current still holds the
            // wanted frame.
            previous[s] = current[s];
        }
    }
    // Filling with 255 gives opaque alpha when there is no alpha slice.
    image.rgba.assign(std::size_t(image.width) * image.height * 4, 255);
    unpackEtc1sSlice(global, current[0], blocksX, false, image);
    if (hasAlpha) unpackEtc1sSlice(global, current[1], blocksX, true, image);
    return true;
}

// Decodes one image of a level whose blocks all have 16 bytes, so its position follows from the
// indices alone. The caller has set the image size and checked the indices.
bool transcodeUastc(const Container& container, std::uint32_t level, std::uint32_t layer, std::uint32_t face,
                    DecodedImage& image, std::string& error, std::uint64_t maxPixels) {
    if (container.supercompressionScheme != NoSupercompression && container.supercompressionScheme != Zstandard)
        return fail(error, "UASTC data with an unsupported supercompression");
    if (container.layerCount > kMaxImagesPerLevel || container.pixelDepth > kMaxImagesPerLevel)
        return fail(error, "too many UASTC images");
    const std::uint64_t blocksX = (image.width + 3) / 4, blocksY = (image.height + 3) / 4;
    const std::uint64_t imageBytes = blocksX * blocksY * 16;
    const std::uint64_t depth = container.pixelDepth ? levelSize(container.pixelDepth, level) : 1;
    const std::uint64_t images = std::uint64_t(std::max<std::uint32_t>(container.layerCount, 1)) * container.faceCount * depth;
    const std::uint64_t levelBytes = imageBytes * images;
    // A zstd frame can claim any size; the level is unpacked whole, so all
    // of its images together are held to the pixel limit.
    if (images * blocksX * blocksY * 16 > maxPixels * kMaxFramesDecodedPerImage)
        return fail(error, "UASTC level too large to transcode");
    const std::vector<std::uint8_t>& stored = container.levels[level].data;
    std::vector<std::uint8_t> unpacked;
    const std::uint8_t* blocks = stored.data();
    if (container.supercompressionScheme == Zstandard) {
        const unsigned long long content = ZSTD_getFrameContentSize(stored.data(), stored.size());
        // The size must be known before unpacking. Zstd reports an unknown or unreadable size as a
        // value near the 64-bit maximum, which fails this comparison too.
        if (content != levelBytes) return fail(error, "UASTC level of the wrong size");
        unpacked.resize(std::size_t(levelBytes));
        const std::size_t written = ZSTD_decompress(unpacked.data(), unpacked.size(), stored.data(), stored.size());
        if (ZSTD_isError(written) || written != levelBytes) return fail(error, "UASTC level does not decompress");
        blocks = unpacked.data();
    } else if (stored.size() != levelBytes) {
        return fail(error, "UASTC level of the wrong size");
    }
    // Depth slice 0 of the face: layer 1, face 2 of a cube map without depth is image 8.
    const std::uint64_t index = (std::uint64_t(layer) * container.faceCount + face) * depth;
    blocks += index * imageBytes;
    image.rgba.assign(std::size_t(image.width) * image.height * 4, 0);
    for (std::uint64_t by = 0; by < blocksY; ++by)
        for (std::uint64_t bx = 0; bx < blocksX; ++bx) {
            std::uint8_t texels[16][4];
            decodeUastcBlock(blocks + (by * blocksX + bx) * 16, texels);
            for (std::uint32_t y = 0; y < 4 && by * 4 + y < image.height; ++y)
                for (std::uint32_t x = 0; x < 4 && bx * 4 + x < image.width; ++x)
                    for (int c = 0; c < 4; ++c)
                        image.rgba[((by * 4 + y) * image.width + bx * 4 + x) * 4 + c] = texels[y * 4 + x][c];
        }
    return true;
}

} // namespace

// On failure the pixels keep their former content, though width and height may already be those of
// the refused image.
bool transcodeImage(const Container& container, std::uint32_t level, std::uint32_t layer, std::uint32_t face,
                    DecodedImage& image, std::string& error, std::uint64_t maxPixels) {
    BasicDescriptor basic;
    if (!parseBasicDescriptor(container.dataFormatDescriptor, basic)) return fail(error, "unreadable data format descriptor");
    // Basis Universal data has no Vulkan format of its own, so the field must be 0 (undefined) and
    // the colour model decides.
    if (container.vkFormat != 0 || (basic.colorModel != ColorModelEtc1s && basic.colorModel != ColorModelUastc))
        return fail(error, "not a Basis Universal texture");
    if (level >= container.levels.size() || layer >= std::max<std::uint32_t>(container.layerCount, 1) ||
        face >= container.faceCount)
        return fail(error, "no such image in the file");
    image.width = levelSize(container.pixelWidth, level);
    // A height of 0 marks a one-dimensional texture, which is decoded as a single row.
    image.height = container.pixelHeight ? levelSize(container.pixelHeight, level) : 1;
    if (std::uint64_t(image.width) * image.height > maxPixels) return fail(error, "image too large to transcode");
    if (basic.colorModel == ColorModelEtc1s) return transcodeEtc1s(container, basic, level, layer, face, image, error, maxPixels);
    return transcodeUastc(container, level, layer, face, image, error, maxPixels);
}

} // namespace tsnx::Ktx2
