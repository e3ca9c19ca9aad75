#include <cstddef>
#include <cstdint>
#include <span>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "pmi/CATRM_PMIParser.h"
#include "pmi/CATRM_PMIParserHelper.h"

// The first two bytes give the length of the drawing container that follows;
// the rest is the part container. Both are read as the part parser reads
// them, then the PMI pass runs, and every text attribute of the drawing
// objects is built into runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    if (size < 2) {
        return 0;
    }
    const std::size_t split = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> drawing(data + 2, split);
    const std::span<const std::uint8_t> part(data + 2 + split, size - 2 - split);
    CATBase_PartModel model(nullptr);
    CATFuzzRun([&] {
        CATRM_OSMContainerReader reader;
        reader.SetFlags(false, true, true);
        reader.Read(drawing, model, model.drawingSpecObjects, nullptr);
    });
    CATFuzzRun([&] {
        CATRM_OSMContainerReader reader;
        reader.SetFlags(false, false, true);
        reader.Read(part, model, model.partSpecObjects, nullptr);
    });
    CATFuzzRun([&] { CATRM_PMIParser::Parse(model); });
    for (const auto& object : model.drawingSpecObjects) {
        for (const auto& attribute : object->attributes) {
            const auto* valued = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(attribute.get());
            const auto* text = valued ? boost::any_cast<CATSchema_SharedString>(&valued->value) : nullptr;
            if (text != nullptr && *text) {
                CATFuzzRun([&] { CATRM_PMIParserHelper::ParseRTFString(**text); });
            }
        }
    }
    return 0;
}
