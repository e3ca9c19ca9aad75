// Binary FBX bytes (the header is supplied when the input lacks it) through
// the reader and the scene layer.
#include "fbxkit/fuzz/FbxFuzzScene.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fbxkit::looksLikeBinaryFbx(data, size)) {
        fbxkit::fuzz::runScene(data, size);
        return 0;
    }
    // Record bytes after a 7.4 or a 7.5 header, chosen by the first byte.
    std::vector<std::uint8_t> bytes(27);
    std::memcpy(bytes.data(), "Kaydara FBX Binary  \0\x1a\0", 23);
    const std::uint32_t version = size > 0 && (data[0] & 1) ? 7500 : 7400;
    std::memcpy(bytes.data() + 23, &version, 4);
    if (size > 0) bytes.insert(bytes.end(), data + 1, data + size);
    fbxkit::fuzz::runScene(bytes.data(), bytes.size());
    return 0;
}
