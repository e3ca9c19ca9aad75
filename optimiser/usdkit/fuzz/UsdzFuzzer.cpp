// Zip directories from arbitrary bytes: every entry the reader accepts lies
// inside the archive.
#include "usdkit/ZipFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace usdkit;
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    std::string error;
    UsdZipFile zip = UsdZipFile::OpenFromMemory(bytes, &error);
    if (!zip.IsValid()) return 0;
    for (auto it = zip.begin(); it != zip.end(); ++it) {
        auto info = it.GetFileInfo();
        // The order matters: once dataOffset is known to be at most size, the subtraction cannot
        // wrap, whereas dataOffset + info.size could overflow.
        if (info.dataOffset > size || info.size > size - info.dataOffset) std::abort();
        volatile char sink = 0;
        // One read per 4096 bytes samples the range; volatile keeps the reads from being dropped.
        for (std::uint64_t i = 0; i < info.size; i += 4096) sink = sink ^ it.GetFile()[i];
    }
    return 0;
}
