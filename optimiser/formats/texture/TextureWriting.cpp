/*
 * Puts a texture image on disk, by copying its unchanged source when that is allowed and fits, and
 * by encoding its pixels otherwise. exportTextureImage tries the source file, then the source
 * bytes in memory, and ends in writeImageFile, which picks the encoder from the extension. Most
 * encoders fill a byte buffer that is written in one go at the end, while BMP and TGA go straight
 * to the path through stb_image_write. The optional info receives the stored size after a success,
 * and the source only when it was copied.
 */
#include "texture/TextureWriting.h"

#include "material/ExportTextures.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "texture/Ktx2Encoding.h"
#include "texture/TextureEncoding.h"
#include "texture/TextureIO.h"

#include <stb/stb_image_write.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <limits>
#include <ostream>

namespace tsnx::TextureIO {

namespace bfs = boost::filesystem;

namespace {

bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose runs first, so the file is closed even after a short write. Its result counts too,
    // because buffered data may fail to reach the disk only at that point. A failed write can
    // leave a partial file behind.
    return std::fclose(file) == 0 && written;
}

// BMP or TGA through stb_image_write, never with alpha.
bool writeStbImage(const std::string& path, const TextureImage::Image& image, bool bmp) {
    int channels = int(TextureImage::formatChannels(image.format));
    if (channels == 4) {
        if (hasTransparentPixels(image)) {
            logWarning(1) << "Saving RGBA file to " << (bmp ? "BMP" : "TGA") << ", alpha component will be ignored."
                          << std::endl;
        }
        // Asking toChannels8 for three channels makes a packed copy without the alpha bytes. This
        // happens whether or not the warning was logged.
        channels = 3;
    }
    // stb_image_write takes int dimensions. Dividing by 4 also keeps a row of up to four bytes per
    // pixel within int, so the widest image accepted is 536870911 pixels.
    if (image.width > std::uint64_t(std::numeric_limits<int>::max()) / 4 ||
        image.height > std::uint64_t(std::numeric_limits<int>::max()))
        return false;
    std::uint8_t* pixels = toChannels8(image, channels);
    if (!pixels) return false;
    const int width = int(image.width), height = int(image.height);
    const bool ok = bmp ? stbi_write_bmp(path.c_str(), width, height, channels, pixels) != 0
                        : stbi_write_tga(path.c_str(), width, height, channels, pixels) != 0;
    releaseChannels8(image, pixels);
    return ok;
}

void setStoredSize(WrittenImageInfo* info, const std::string& path) {
    if (!info) return;
    // The error_code overload does not throw. The file is already written by now, so an unreadable
    // size is recorded as 0 and does not fail the export.
    boost::system::error_code error;
    const auto size = bfs::file_size(path, error);
    info->storedSize = error ? 0 : std::uint64_t(size);
}

} // namespace

bool writeImageFile(const std::string& path, const TextureImage::Image& image, int kind, WrittenImageInfo* info,
                    bool singleThread) {
    if (!image.data) return false;
    // The folder must exist before either writer opens the path, as neither fopen nor
    // stb_image_write creates one.
    tsnio::utils::ensureDirectory(bfs::path(path).parent_path().string());
    const std::string extension = tsnio::utils::getExtension(path);

    bool ok = false;
    std::vector<std::uint8_t> bytes;
    if (extension == "jpg" || extension == "jpeg") {
        // Quality -1 selects the kind's configured value. The JPEG and PNG encoders run quiet
        // because a failure is logged once below, together with the path.
        ok = encodeJpegToBuffer(bytes, image, kind, -1, true);
    } else if (extension == "png") {
        ok = encodePngToBuffer(bytes, image, kind, true);
    } else if (isKtxTextureFormat(extension)) {
        ok = encodeKtx2ToBuffer(bytes, image, kind, isKtxBasisUastcFormat(kind), singleThread);
    } else if (extension == "bmp" || extension == "tga") {
        ok = writeStbImage(path, image, extension == "bmp");
    } else {
        // The fallback changes the content and not the name: a path without an extension receives
        // PNG data under exactly that path.
        logWarning(1) << "Trying to export image to file \"" << path << "\", but image format of filename extension \""
                      << extension << "\" is not supported (or not given). Fallback to PNG export." << std::endl;
        ok = encodePngToBuffer(bytes, image, kind, true);
    }
    // BMP and TGA are already on disk here and left bytes empty, so they must skip this step. For
    // the others an empty buffer counts as a failure.
    if (ok && extension != "bmp" && extension != "tga") ok = !bytes.empty() && writeBytes(path, bytes.data(), bytes.size());
    if (!ok) {
        logError(1) << "Error occured when trying to write image file \"" << path << "\"" << std::endl;
        return false;
    }
    // info->source is left as the caller set it, which lets the caller distinguish an encoded file
    // from a copied one.
    setStoredSize(info, path);
    return true;
}

bool writeImageFileIn(const std::string& directory, const std::string& fileName, const TextureImage::Image& image,
                      int kind, WrittenImageInfo* info, bool singleThread) {
    return writeImageFile((bfs::path(directory) / fileName).string(), image, kind, info, singleThread);
}

bool exportTextureImage(const std::string& directory, const std::string& fileName,
                        const std::shared_ptr<TextureImage>& image, int kind, WrittenImageInfo* info, bool singleThread,
                        bool allowCopy) {
    if (!image) return false;
    const std::string target = (bfs::path(directory) / fileName).string();
    const std::string extension = pathExtension(target);
    const TextureImage::ImageSource& source = image->source;
    // An image whose channels are unknown (0) is never taken for its source.
    const bool copyable = allowCopy && image->usedChannels != 0 && extension == source.format;

    // A source file may qualify through coversChannels, whereas the in-memory source below needs a
    // channel mask equal to the used channels. The path is also checked for existence, so a source
    // file that has since disappeared leads to encoding instead of a copy error.
    if (copyable && source.kind == TextureImage::ImageSource::File && !source.path.empty() &&
        source.coversChannels(image->usedChannels) && bfs::exists(source.path)) {
        tsnio::utils::ensureDirectory(bfs::path(target).parent_path().string());
        // Copying a file onto itself with overwrite would truncate it first.
        if (!(bfs::exists(target) && bfs::equivalent(source.path, target)))
            bfs::copy_file(source.path, target, bfs::copy_options::overwrite_existing);
        if (info) info->source = source;
        setStoredSize(info, target);
        return true;
    }
    if (copyable && source.kind == TextureImage::ImageSource::Memory && source.data && !source.data->empty() &&
        source.channelMask == image->usedChannels) {
        tsnio::utils::ensureDirectory(bfs::path(target).parent_path().string());
        // A failed write is not final here: control falls through to writeImageFile, which encodes
        // to the same target and reports its own error. A failing copy_file above throws instead.
        if (writeBytes(target, source.data->data(), source.data->size())) {
            if (info) info->source = source;
            setStoredSize(info, target);
            return true;
        }
    }
    // This function asks for the pixels only at this point, so both copy paths finish without
    // calling image().
    return writeImageFile(target, image->image(), kind, info, singleThread);
}

} // namespace tsnx::TextureIO
