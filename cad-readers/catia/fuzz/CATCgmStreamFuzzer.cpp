// Bytes after the first as a geometry stream, read into a fresh part model;
// the first byte's low bits cancel the status before the read (1) or after
// a stage, at a rise of its value (2 to 5), or never (0, 6, 7).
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
        const int choice = data[0] & 7;
        int rises = 0;
        if (choice == 1) {
            status.Cancel();
        } else if (choice >= 2 && choice <= 5) {
            status.SetObserver([&status, &rises, choice](double) {
                if (++rises == choice - 1) {
                    status.Cancel();
                }
            });
        }
        CATRM_CGMStreamReader::Read({data + 1, size - 1}, model, status);
    });
    return 0;
}
