// Crate layers from arbitrary bytes: read every section and value, compose a
// stage over the layer, write it back in both encodings; the written crate
// must read again.
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace usdkit;
    auto layer = std::make_shared<SdfLayer>();
    std::string error;
    if (!readUsdcLayer(reinterpret_cast<const char*>(data), size, *layer, error)) return 0;
    UsdStageRefPtr stage = UsdStage::Open(layer);
    for (const auto& child : stage->GetPseudoRoot().GetChildren()) {
        GfMatrix4d m;
        bool reset;
        UsdGeomXformable(child).GetLocalTransformation(&m, &reset);
    }
    (void)writeUsdaLayer(*layer);
    std::string crate;
    if (writeUsdcLayer(*layer, crate, error)) {
        SdfLayer again;
        if (!readUsdcLayer(crate.data(), crate.size(), again, error)) std::abort();
    }
    return 0;
}
