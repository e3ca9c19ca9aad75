#include <cstddef>
#include <cstdint>
#include <span>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_CGRReaders.h"

using namespace ferrox::internal;

// The bytes as a tessellation container, read into a CGR model and into a
// part model.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        CATBase_CGRModel model;
        CATRM_CGRStreamReader::Read(std::span(data, size), model);
    });
    CATFuzzRun([&] {
        CATBase_PartModel part(nullptr);
        CATRM_CGRStreamReader::Read(std::span(data, size), part);
    });
    return 0;
}
