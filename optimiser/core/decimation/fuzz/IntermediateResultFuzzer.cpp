// Feeds arbitrary bytes to the intermediate-result reader: it must fail with
// a status, never crash, and only hand out arrays that form one mesh.
#include "decimation/IntermediateResult.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> indices, labels, e0, e1, e2, e3;
    std::vector<double> positions, uvs, normals;
    const tsn::IntermediateResult result{indices, positions, uvs, normals, labels, e0, e1, e2, e3};
    if (tsn::loadIntermediateResultFromMemory(data, size, result).ok()) {
        if (indices.size() % 3 != 0 || positions.size() % 3 != 0) std::abort();
        for (std::uint32_t i : indices)
            if (i >= positions.size() / 3) std::abort();
    } else if (!indices.empty() || !positions.empty()) {
        std::abort();
    }
    return 0;
}
