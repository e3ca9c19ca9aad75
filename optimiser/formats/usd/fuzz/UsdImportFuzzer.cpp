// The USD reader on arbitrary text layers: the import either succeeds or
// fails with a message, never crashes.
#include "asset/Asset.h"
#include "settings/Logging.h"
#include "usd/UsdFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    return 0;
}

namespace {

// The layer file each input is written to; removed when the run ends.
struct ScratchLayer {
    std::string path = "/tmp/tsn-usd-fuzz-" + std::to_string(::getpid()) + ".usda";
    ~ScratchLayer() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchLayer scratch;
    const std::string& path = scratch.path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tsnx::Asset asset;
    tsnx::importUSD(path, asset);
    return 0;
}
