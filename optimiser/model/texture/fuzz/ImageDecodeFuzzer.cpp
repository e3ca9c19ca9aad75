// Image file bytes through the header reader and the file decoder. The input
// is written to a file of this process, since both readers take paths.
// Pictures above 2^24 pixels are refused after the header so that a run
// spends its time on parsing, not on allocating.
#include "base/CoreServices.h"
#include "testsupport/ScratchDirectory.h"
#include "texture/TextureIO.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The scratch file, removed with its folder when the run ends.
const std::string& scratchPath() {
    static const tsnx::test::ScratchDirectory scratch("image_decode_fuzz");
    static const std::string path = scratch.file("input");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream quiet;
    static const bool silenced = (tsn::setErrorStream(quiet), tsn::setWarningStream(quiet), true);
    (void)silenced;
    quiet.str("");

    std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    tsnx::TextureImage::Image header;
    if (!tsnx::TextureIO::readImageHeader(scratchPath(), header)) return 0;
    if (header.width * header.height > (std::uint64_t(1) << 24)) return 0;
    for (bool dropOpaqueAlpha : {false, true}) {
        tsnx::TextureImage::Image image;
        tsnx::TextureIO::readImageFile(scratchPath(), image, dropOpaqueAlpha);
        tsnx::TextureImage::freePixels(image);
    }
    return 0;
}
