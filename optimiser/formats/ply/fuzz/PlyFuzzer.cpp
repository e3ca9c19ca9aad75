// PLY bytes through the reader into an asset. Texture files are not opened
// in fuzz builds.
#include "obj/fuzz/FuzzQuietLog.h"
#include "ply/PlyFormat.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tsnx::Asset asset;
    tsnx::importPLY(in, "fuzz.ply", asset);
    return 0;
}
