// The images of a glTF export: encoded into the binary buffer of a GLB, or
// written as texture files beside a .gltf document.
#include "gltf/ExportMetadata.h"
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "texture/Ktx2Encoding.h"
#include "texture/TextureEncoding.h"
#include "texture/TextureFileBatch.h"
#include "texture/TextureWriting.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

std::string extensionWord(const std::string& fileName) {
    std::string ext = boost::filesystem::path(fileName).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// Whether an image may be stored as its source bytes: always for PNG and
// JPEG, for KTX2 only when the settings keep the source's format (a KTX
// format they name is encoded with their own options).
bool mayReuseSource(const GltfImageEntry& entry) {
    return !entry.ktx || !isValidTextureFormat(getExportFormat(entry.kind));
}

enum class ReusedSource { None, Memory, File };

// Where the GLB writer takes an image's bytes from as they are: its source
// bytes in memory, or its source file, when they hold the format its file
// name asks for (word: that format, normalised); None when the writer
// encodes the pixels.
ReusedSource reusedSource(const GltfImageEntry& entry, std::string& word) {
    TextureImage& image = *entry.image;
    const TextureImage::ImageSource& source = image.source;
    if (!mayReuseSource(entry) || !source.coversChannels(TextureImage::formatMask(image.pixelFormat())))
        return ReusedSource::None;
    const std::string wanted = TextureIO::normalizeFormatWord(extensionWord(entry.fileName));
    const auto reusableWord = [&](const std::string& w) {
        return w == wanted && (entry.ktx ? w == "ktx2" : w == "png" || w == "jpg");
    };
    word = TextureIO::normalizeFormatWord(source.format);
    if (source.kind == TextureImage::ImageSource::Memory && source.data && !source.data->empty() && reusableWord(word))
        return ReusedSource::Memory;
    if (source.kind == TextureImage::ImageSource::File && !source.path.empty()) {
        word = TextureIO::normalizeFormatWord(extensionWord(source.path));
        if (reusableWord(word)) return ReusedSource::File;
    }
    return ReusedSource::None;
}

// The encoded bytes of an image for a GLB: its own source bytes or file
// when they hold the wanted format, else a new encoding (a KTX2 one on one
// thread when singleThread is set, for encodings run side by side).
bool encodedImage(const GltfImageEntry& entry, std::vector<std::uint8_t>& bytes, std::string& mimeType,
                  bool singleThread = false) {
    TextureImage& image = *entry.image;
    const std::string wanted = extensionWord(entry.fileName);
    const TextureImage::ImageSource& source = image.source;
    std::string word;
    switch (reusedSource(entry, word)) {
    case ReusedSource::Memory:
        bytes = *source.data;
        mimeType = textureMimeType(word);
        return true;
    case ReusedSource::File: {
        // Only a regular file is copied: the path came from a model file.
        tsnio::utils::FileBuffer file;
        if (file.readFile(source.path)) {
            bytes.assign(file.data.get(), file.data.get() + file.size);
            if (!bytes.empty()) {
                mimeType = textureMimeType(word);
                return true;
            }
        }
        logWarning(1) << "Could not read file '" << source.path << ". Using version from memory instead." << std::endl;
        break;
    }
    case ReusedSource::None:
        break;
    }
    if (!image.load()) return false;
    if (entry.ktx) {
        mimeType = "image/ktx2";
        return TextureIO::encodeKtx2ToBuffer(bytes, image.image(), entry.kind, isKtxBasisUastcFormat(entry.kind),
                                             singleThread);
    }
    if (TextureIO::normalizeFormatWord(wanted) == "jpg") {
        mimeType = "image/jpeg";
        return TextureIO::encodeJpegToBuffer(bytes, image.image(), entry.kind, -1, true);
    }
    mimeType = "image/png";
    return TextureIO::encodePngToBuffer(bytes, image.image(), entry.kind, true);
}

// The "image" metrics node of one exported image.
void addImageMetrics(tsn::Metrics* parent, const ExportImageInfo& info) {
    if (!parent || parent->empty()) return;
    tsn::Metrics node;
    tsn::Metrics::create(node);
    tsn::Metrics::setName(node, "image");
    tsn::Metrics::setCount(node, "width", info.width);
    tsn::Metrics::setCount(node, "height", info.height);
    tsn::Metrics::setString(node, "file", info.path.c_str());
    tsn::Metrics::addChild(*parent, node);
}

} // namespace

std::uint64_t reusedSourceSize(const GltfImageEntry& entry) {
    if (!entry.image) return 0;
    std::string word;
    switch (reusedSource(entry, word)) {
    case ReusedSource::Memory:
        return entry.image->source.data->size();
    case ReusedSource::File: {
        boost::system::error_code error;
        const boost::filesystem::path path(entry.image->source.path);
        if (!boost::filesystem::is_regular_file(path, error)) return 0;
        const auto size = boost::filesystem::file_size(path, error);
        return error ? 0 : std::uint64_t(size);
    }
    case ReusedSource::None:
        break;
    }
    return 0;
}

bool writeGltfImages(const GltfTextureTable& table, bool binary, const std::string& directory, GltfExportState& state,
                     tsn::Metrics* metrics, ExportMetadata* metadata) {
    picojson::array& images = state.array("images");
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t maxTextureSize = 0;
    // The texture files of a .gltf are written first, as one batch (KTX2
    // files are encoded side by side, with progress lines).
    std::vector<TextureIO::TextureFileJob> files;
    if (!binary) {
        for (const GltfImageEntry& entry : table.images) {
            TextureIO::TextureFileJob job;
            job.fileName = entry.fileName;
            job.image = entry.image;
            job.kind = entry.kind;
            job.ktx = entry.ktx;
            job.allowCopy = mayReuseSource(entry);
            files.push_back(std::move(job));
        }
        TextureIO::exportTextureFiles(directory, files);
    }
    // The KTX2 images of a GLB are encoded first, side by side with progress
    // lines, as the KTX2 files of a .gltf are.
    struct EncodedImage {
        bool ok = false;
        std::vector<std::uint8_t> bytes;
        std::string mimeType;
    };
    std::vector<EncodedImage> encoded(binary ? table.images.size() : 0);
    if (binary) {
        std::vector<std::size_t> ktxImages;
        for (std::size_t i = 0; i < table.images.size(); ++i) {
            if (!table.images[i].ktx) continue;
            ktxImages.push_back(i);
            table.images[i].image->load(); // the workers only read the pixels
        }
        TextureIO::runKtx2Encodings(ktxImages.size(), [&](std::size_t k) {
            const std::size_t i = ktxImages[k];
            encoded[i].ok = encodedImage(table.images[i], encoded[i].bytes, encoded[i].mimeType, true);
        });
        for (std::size_t i = 0; i < table.images.size(); ++i)
            if (!table.images[i].ktx) encoded[i].ok = encodedImage(table.images[i], encoded[i].bytes, encoded[i].mimeType);
    }
    for (const GltfImageEntry& entry : table.images) {
        const std::size_t index = std::size_t(&entry - table.images.data());
        picojson::object out;
        ExportImageInfo info;
        info.path = entry.fileName;
        info.kind = entry.kind;
        info.width = std::uint32_t(entry.image->width());
        info.height = std::uint32_t(entry.image->height());
        info.channels = entry.image->numChannels();
        if (binary) {
            std::vector<std::uint8_t> bytes = std::move(encoded[index].bytes);
            const std::string mimeType = encoded[index].mimeType;
            if (!encoded[index].ok || bytes.empty()) {
                logError(1) << "Cannot write GLB: texture image \"" << entry.fileName << "\" could not be encoded." << std::endl;
                return false;
            }
            info.mimeType = mimeType;
            info.compressedByteSize = bytes.size();
            out["bufferView"] = picojson::value(double(state.addOwnedBufferView(std::move(bytes), 0)));
            out["mimeType"] = picojson::value(mimeType);
        } else {
            const TextureIO::WrittenImageInfo& written = files[index].info;
            if (!files[index].written)
                logWarning(1) << "Texture file \"" << entry.fileName << "\" could not be written." << std::endl;
            out["uri"] = picojson::value(encodeUri(entry.fileName));
            // KHR_texture_basisu names the media type of its KTX2 images.
            if (entry.ktx) out["mimeType"] = picojson::value(std::string("image/ktx2"));
            info.mimeType = textureMimeType(extensionWord(entry.fileName));
            info.compressedByteSize = written.storedSize;
        }
        maxTextureSize = std::max<std::uint64_t>(maxTextureSize, info.width);
        addImageMetrics(metrics, info);
        if (metadata) metadata->images.push_back(info);
        images.push_back(picojson::value(std::move(out)));
    }
    if (metrics && !metrics->empty()) {
        if (!binary) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            tsn::Metrics::setReal(*metrics, "t_storeImages",
                                  double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9);
        }
        tsn::Metrics::setCount(*metrics, "maxTextureSize", maxTextureSize);
    }
    return true;
}

} // namespace tsnx
