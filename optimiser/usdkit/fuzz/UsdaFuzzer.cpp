// Text layers from arbitrary bytes: parse, compose a stage over the layer and
// write it back; the written text must parse again.
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace usdkit;
    std::string text(reinterpret_cast<const char*>(data), size);
    auto layer = std::make_shared<SdfLayer>();
    std::string error;
    if (!readUsdaLayer(text.data(), text.size(), *layer, error)) return 0;
    UsdStageRefPtr stage = UsdStage::Open(layer);
    for (const auto& child : stage->GetPseudoRoot().GetChildren()) {
        GfMatrix4d m;
        bool reset;
        UsdGeomXformable(child).GetLocalTransformation(&m, &reset);
    }
    std::string written = writeUsdaLayer(*layer);
    SdfLayer again;
    if (!readUsdaLayer(written.data(), written.size(), again, error)) std::abort();
    return 0;
}
