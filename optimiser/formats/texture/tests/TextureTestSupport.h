#pragma once
// Helpers of the texture file tests: log capture, scratch folders, pixel
// records and PNG decoding through libpng.
#include "base/CoreServices.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/CommandOutput.h"
#include "texture/TextureImage.h"
#include "testsupport/ScratchDirectory.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tsnx::test {

#ifdef TSN_KTX_PARSE_ORACLE
// What the npm package "ktx-parse" reads from file (written to a temporary
// file named after `name`); empty when node cannot run.
inline std::string ktxParse(const std::vector<std::uint8_t>& file, const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".ktx2");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string output = commandOutput(std::string("node '") + TSN_KTX_PARSE_ORACLE + "' '" +
                                             TSN_NODE_MODULES_DIR + "' '" + path.string() + "'");
    std::filesystem::remove(path);
    return output;
}
#endif


// A private scratch folder (under the temporary folder, named after the
// given name and the process), removed with the object.
using ScratchFolder = ScratchDirectory;

// A pixel record that owns a malloc copy of the given values.
template <typename T>
struct OwnedRecord {
    TextureImage::Image image;
    OwnedRecord(std::uint64_t width, std::uint64_t height, std::int32_t format, const std::vector<T>& values) {
        image.width = width;
        image.height = height;
        image.format = format;
        image.directRows = 0;
        image.data = TextureImage::allocatePixels(values.size() * sizeof(T));
        std::memcpy(image.data, values.data(), values.size() * sizeof(T));
    }
    OwnedRecord(const OwnedRecord&) = delete;
    ~OwnedRecord() { TextureImage::freePixels(image); }
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The colour type byte of a PNG's header.
inline int pngColorType(const std::vector<std::uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }

// Restores a kind's format word after a test changed it.
class FormatSetting {
public:
    FormatSetting(const char* key, const char* value) : key_(key) {
        int id = 0;
        findStringSetting(key_, id);
        previous_ = getStringSetting(id)->value;
        setStringSettingByName(key_, value);
    }
    ~FormatSetting() { setStringSettingByName(key_, previous_); }

private:
    std::string key_;
    std::string previous_;
};

// Decodes a PNG into RGBA8 with libpng.
inline std::vector<std::uint8_t> decodePngRgba(const std::vector<std::uint8_t>& png, std::uint32_t& width,
                                               std::uint32_t& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

} // namespace tsnx::test
