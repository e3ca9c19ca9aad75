// Bytes after the first as a geometry stream, read into a fresh part model;
// an odd first byte cancels the status before the read.
#include <cstddef>
#include <cstdint>

#include "cgm/CATRM_CGMStreamReader.h"
#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    if (size < 1) {
        return 0;
    }
    CATFuzzRun([&] {
        CATBase_PartModel model(nullptr);
        ferrox::Base_ProgressStatus status;
        if ((data[0] & 1) != 0) {
            status.Cancel();
        }
        CATRM_CGMStreamReader::Read({data + 1, size - 1}, model, status);
    });
    return 0;
}
