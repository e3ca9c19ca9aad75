// The output files of a glTF export. Every write and close is checked.
#include "gltf/GltfExport.h"
#include "settings/Logging.h"

#include <cstdio>

namespace tsnx {
namespace {

// Writes a finished export to disk, as one GLB container or as a JSON file with its binary data in
// a second file. OutputFile remembers a failed write, skips the writes after it and reports the
// failure again from close, so a caller may ignore single results if it checks close. Callers must
// test isOpen first, because write and close use the handle unchecked.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {}
    ~OutputFile() {
        if (file_) std::fclose(file_);
    }
    bool isOpen() const { return file_ != nullptr; }
    bool write(const void* bytes, std::size_t size) {
        ok_ = ok_ && (size == 0 || std::fwrite(bytes, 1, size, file_) == size);
        return ok_;
    }
    bool writeU32(std::uint32_t v) {
        // Little-endian on every host, as GLB requires: 2 becomes the bytes 2, 0, 0, 0.
        const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        return write(bytes, 4);
    }
    bool close() {
        // fclose flushes buffered bytes, so a full disk may show only here. The handle is then
        // cleared to keep the destructor from closing it twice.
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok_ && closed;
    }

private:
    std::string path_;
    std::FILE* file_;
    bool ok_ = true;
};

bool cannotWrite(const std::string& path) {
    logError(1) << "Cannot write to file \"" << path << "\"." << std::endl;
    return false;
}

bool writeBlocks(OutputFile& out, const GltfBinaryBuffer& binary) {
    // Limits the padding after a block to 3 bytes.
    static const std::uint8_t zeros[3] = {0, 0, 0};
    return binary.forEachBlock([&](const std::uint8_t* data, std::size_t size, std::size_t padding) {
        return out.write(data, size) && out.write(zeros, padding);
    });
}

} // namespace

bool writeGlbFile(const std::string& path, const std::string& json, const std::vector<std::uint8_t>& binary) {
    GltfBinaryBuffer blocks;
    blocks.appendBorrowed(binary.data(), binary.size());
    return writeGlbFile(path, json, blocks);
}

// Adds the 12-byte file header, an 8-byte header for each chunk and the JSON rounded up to 4. With
// 10 JSON and 8 binary bytes: 12 + 8 + 12 + 8 + 8 = 48. The binary size must already be a multiple
// of 4.
std::uint64_t glbFileBytes(std::uint64_t jsonBytes, std::uint64_t binaryBytes) {
    const std::uint64_t jsonLength = (jsonBytes + 3) / 4 * 4;
    return 12 + 8 + jsonLength + (binaryBytes ? 8 + binaryBytes : 0);
}

bool writeGlbFile(const std::string& path, const std::string& json, const GltfBinaryBuffer& binary) {
    const std::uint64_t jsonLength = (json.size() + 3) / 4 * 4;
    const std::uint64_t binLength = binary.size(); // every block is padded to 4
    const std::uint64_t total = glbFileBytes(json.size(), binLength);
    // GLB lengths are 32-bit. Checked before opening, which would truncate an existing file.
    if (total > 0xFFFFFFFFull) {
        logError(1) << "Cannot write GLB: the file would exceed 4 GiB." << std::endl;
        return false;
    }
    OutputFile out(path);
    if (!out.isOpen()) return cannotWrite(path);
    static const char spaces[3] = {' ', ' ', ' '};
    out.writeU32(0x46546C67);
    out.writeU32(2);
    out.writeU32(std::uint32_t(total));
    out.writeU32(std::uint32_t(jsonLength));
    out.writeU32(0x4E4F534A);
    out.write(json.data(), json.size());
    // GLB pads its JSON chunk with spaces, so the text stays valid JSON.
    out.write(spaces, std::size_t(jsonLength - json.size()));
    if (binLength) {
        out.writeU32(std::uint32_t(binLength));
        out.writeU32(0x004E4942);
        writeBlocks(out, binary);
    }
    if (!out.close()) return cannotWrite(path);
    return true;
}

bool writeGltfFiles(const std::string& path, const std::string& json, const std::string& binaryPath,
                    const GltfBinaryBuffer& binary) {
    {
        OutputFile out(path);
        if (!out.isOpen()) return cannotWrite(path);
        out.write(json.data(), json.size());
        if (!out.close()) return cannotWrite(path);
    }
    if (binary.empty()) return true;
    OutputFile out(binaryPath);
    // The order matters: a file that did not open never reaches a write or close. On failure here
    // the JSON file has already been written and stays.
    if (!out.isOpen() || !writeBlocks(out, binary) || !out.close()) {
        logError(1) << "Cannot write mesh data to file \"" << binaryPath << "\"." << std::endl;
        return false;
    }
    return true;
}

} // namespace tsnx
