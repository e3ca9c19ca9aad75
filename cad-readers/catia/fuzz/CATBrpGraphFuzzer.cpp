// Bytes as a "CATMFBRP" container, read into a part model that holds a few
// specification objects and geometry entities.
#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_MFBRPContainerReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    CATFuzzRun([&] {
        CATBase_PartModel model(nullptr);
        for (std::int32_t tag : {0, 1, 2}) {
            auto object = std::make_unique<CATSchema_SpecObject>();
            object->tag = tag;
            model.partSpecObjects.push_back(std::move(object));
        }
        model.Register(1, CATSchema_EntityHandle(new CATSchema_Body()));
        model.Register(2, CATSchema_EntityHandle(new CATSchema_Face()));
        CATRM_MFBRPContainerReader::ReadBrpGraph({data, size}, model);
    });
    return 0;
}
