// Text layers from arbitrary bytes: parse, write the layer back (the written
// text must parse again), and import the layer as a file would be imported:
// the stage, the prim tree, the conversion and the material bindings, with
// no file the layer names opened.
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto layer = std::make_shared<SdfLayer>();
    std::string error;
    if (!readUsdaLayer(text.data(), text.size(), *layer, error)) return 0;
    const std::string written = writeUsdaLayer(*layer);
    SdfLayer again;
    if (!readUsdaLayer(written.data(), written.size(), again, error)) std::abort();
    // The import reads the layer under a name in a folder that does not exist.
    SdfLayerRefPtr named = SdfLayer::OpenFromMemory(text, std::string(tsnx::fuzz::kMissingLayerFolder) + "/layer.usda");
    if (named) tsnx::fuzz::importFuzzedLayer(named);
    return 0;
}
