// STL bytes, binary or ASCII, through the reader into an asset.
#include "obj/fuzz/FuzzQuietLog.h"
#include "stl/StlFormat.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tsnx::Asset asset;
    tsnx::importSTL(in, "fuzz.stl", asset);
    return 0;
}
