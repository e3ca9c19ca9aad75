#include <cstddef>
#include <cstdint>
#include <span>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReader.h"

// Reads the bytes after the first as a specification container into a fresh
// part model; bits 0 to 2 of the first byte are the reader's flags (light,
// white list, relations).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    CATFuzzRun([&] {
        ferrox::internal::CATBase_PartModel model(nullptr);
        ferrox::internal::CATRM_OSMContainerReader reader;
        reader.SetFlags((data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0);
        reader.Read(std::span(data + 1, size - 1), model, model.drawingSpecObjects, nullptr);
    });
    return 0;
}
