// OBJ text and, after the first zero byte, MTL text through the parse and the
// conversion into an asset. Texture files are not opened in fuzz builds.
#include "obj/fuzz/FuzzQuietLog.h"
#include "obj/ObjFormat.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    std::istringstream obj(input.substr(0, split));
    tsnx::MtlTextReader materials(split == std::string::npos ? std::string() : input.substr(split + 1));
    tsnx::Asset asset;
    tsnx::importOBJ(obj, materials, "", asset);
    return 0;
}
