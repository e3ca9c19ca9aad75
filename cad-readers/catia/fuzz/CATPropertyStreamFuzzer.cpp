// Bytes as a property stream: storage and document properties, with the
// link sequences of their symbol properties.
#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "storage/CATRM_PropertyStreamReader.h"
#include "storage/CATRM_UnmarshallerHelper.h"
#include "storage/CATSchema_MarshalledObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    CATFuzzRun([&] { CATRM_PropertyStreamReader::Read({data, size}); });
    // The same bytes as one link sequence.
    CATFuzzRun([&] {
        CATSchema_SymbolProperty property;
        CATRM_UnmarshallerHelper::ExtractFileInfo({data, size}, property);
    });
    return 0;
}
