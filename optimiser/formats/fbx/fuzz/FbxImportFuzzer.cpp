// FBX bytes through the whole import into an asset (texture files are not
// opened in fuzz builds). The import reads a file, so each input is written
// to one scratch file of this process first.
#include "fbx/FbxFormat.h"
#include "obj/fuzz/FuzzQuietLog.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The scratch file; removed when the run ends.
struct ScratchFile {
    std::string path = "/tmp/tsn_fbx_fuzz_" + std::to_string(::getpid()) + ".fbx";
    ~ScratchFile() { std::remove(path.c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    tsnx::Asset asset;
    try {
        tsnx::importFBX(path, asset);
    } catch (const std::runtime_error&) {
        // An element without its value array: the import fails with the
        // layer's error, which the command pipeline reports.
    }
    return 0;
}
