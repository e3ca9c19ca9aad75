// FBX bytes through the whole import into an asset (texture files are not
// opened in fuzz builds). The import reads a file, so each input is written
// to one scratch file of this process first.
#include "fbx/FbxFormat.h"
#include "obj/fuzz/FuzzQuietLog.h"
#include "testsupport/ScratchDirectory.h"

#include <fstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    // Removed with its folder when the run ends.
    static const tsnx::test::ScratchDirectory scratch("fbx_fuzz");
    static const std::string path = scratch.file("input.fbx");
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
