// The USD reader on arbitrary text layers: the import either succeeds or
// fails with a message, never crashes.
#include "asset/Asset.h"
#include "settings/Logging.h"
#include "testsupport/ScratchDirectory.h"
#include "usd/UsdFormat.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The layer file each input is written to; removed when the run ends.
    static const tsnx::test::ScratchDirectory scratch("usd_fuzz");
    static const std::string path = scratch.file("input.usda");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tsnx::Asset asset;
    tsnx::importUSD(path, asset);
    return 0;
}
