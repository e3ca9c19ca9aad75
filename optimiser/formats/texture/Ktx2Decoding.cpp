/*
 * Decodes a KTX2 image in two steps, parsing the container and then transcoding its base level,
 * once the name or media type has marked the data as KTX.
 */
#include "texture/Ktx2Decoding.h"

#include "material/ExportTextures.h"
#include "texture/ktx2/Ktx2Container.h"
#include "texture/ktx2/Ktx2Transcoding.h"

namespace tsnx::TextureIO {

bool decodeKtx2(const std::string& name, const std::string& mimeType, const std::uint8_t* data, std::int32_t length,
                std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height, std::uint32_t& elementSize) {
    const std::size_t dot = name.rfind('.');
    const bool named = dot != std::string::npos && isKtxTextureFormat(name.substr(dot + 1));
    // Comparing only nine characters accepts "image/ktx2" as well as "image/ktx".
    if (!named && mimeType.compare(0, 9, "image/ktx") != 0) return false;
    if (!data || length <= 0) return false;
    Ktx2::Container container;
    std::string error;
    if (!Ktx2::readContainer(data, std::size_t(length), container, error)) return false;
    Ktx2::DecodedImage image;
    if (!Ktx2::transcodeImage(container, 0, 0, 0, image, error)) return false;
    // The outputs are assigned only after both steps have succeeded, so a failure leaves the
    // caller's values alone.
    pixels = std::move(image.rgba);
    width = image.width;
    height = image.height;
    elementSize = 4;
    return true;
}

} // namespace tsnx::TextureIO
