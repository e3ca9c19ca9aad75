#include <cstddef>
#include <cstdint>
#include <span>

#include "CATFuzzGuard.h"
#include "model/CATRM_PMIStorage.h"
#include "pmi/CATRM_StdContainerReader.h"

// Reads the bytes as a standards container into a fresh PMI storage.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        ferrox::internal::CATRM_PMIStorage storage;
        ferrox::internal::CATRM_StdContainerReader::Read(std::span(data, size), storage);
    });
    return 0;
}
