// Bytes as a product's "Data" stream.
#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "parse/CATRM_DataStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] { ferrox::internal::CATRM_DataStreamReader::Read({data, size}); });
    return 0;
}
