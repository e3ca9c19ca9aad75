// KTX2 bytes through the container reader, the descriptor parser and the
// transcoders; what parses is written again and must read back the same.
#include "texture/Ktx2Decoding.h"
#include "texture/ktx2/Ktx2Container.h"
#include "texture/ktx2/Ktx2DataFormat.h"
#include "texture/ktx2/Ktx2Transcoding.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::Ktx2::Container container;
    std::string error;
    if (!tsnx::Ktx2::readContainer(data, size, container, error)) return 0;
    tsnx::Ktx2::BasicDescriptor basic;
    tsnx::Ktx2::parseBasicDescriptor(container.dataFormatDescriptor, basic);
    tsnx::Ktx2::levelAlignment(container);
    // Small images only: a few bytes of runs can describe any size.
    constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 18;
    for (std::uint32_t level = 0; level < container.levels.size(); ++level) {
        tsnx::Ktx2::DecodedImage image;
        if (tsnx::Ktx2::transcodeImage(container, level, 0, 0, image, error, kMaxPixels) &&
            image.rgba.size() != std::size_t(image.width) * image.height * 4)
            __builtin_trap();
    }
    std::vector<std::uint8_t> file;
    if (!tsnx::Ktx2::writeContainer(container, file, error)) return 0;
    tsnx::Ktx2::Container again;
    if (!tsnx::Ktx2::readContainer(file.data(), file.size(), again, error)) __builtin_trap();
    if (again.levels.size() != container.levels.size() || again.globalData != container.globalData) __builtin_trap();
    return 0;
}
