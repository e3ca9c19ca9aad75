// Crate layers from arbitrary bytes: read every section and value, write the
// layer back in both encodings (the written crate must read again), and
// import the layer as a file would be imported: the stage, the prim tree, the
// conversion and the material bindings, with no file the layer names opened.
#include "UsdLayerImport.h"
#include "obj/fuzz/FuzzQuietLog.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/Layer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tsnx::fuzz::quietLog();
    usdkit::setDiagnosticSink({[](const std::string&) {}, [](const std::string&) {}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace usdkit;
    if (size < 8 || std::string(reinterpret_cast<const char*>(data), 8) != "PXR-USDC") return 0;
    SdfLayerRefPtr layer = SdfLayer::OpenFromMemory(reinterpret_cast<const char*>(data), size,
                                                    std::string(tsnx::fuzz::kMissingLayerFolder) + "/layer.usdc");
    if (!layer) return 0;
    (void)writeUsdaLayer(*layer);
    std::string crate, error;
    if (writeUsdcLayer(*layer, crate, error)) {
        SdfLayer again;
        if (!readUsdcLayer(crate.data(), crate.size(), again, error)) std::abort();
    }
    tsnx::fuzz::importFuzzedLayer(layer);
    return 0;
}
