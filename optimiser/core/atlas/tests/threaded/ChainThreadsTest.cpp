// The atlas chain's parallel parts (the charts' UV indices after the
// segmentation, the flattening of the charts, the packer's searches) give the
// same bytes on one thread and on several.
#include "../ChainRun.h"
#include "base/CoreServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using atlastest::bumpyTorus;
using atlastest::ChainResult;
using atlastest::runChain;
using atlastest::TestMesh;

TEST(AtlasChainThreads, ChainIsDeterministicAcrossRunsAndThreadCounts) {
    const TestMesh mesh = bumpyTorus(20, 10);
    auto bytes = [&](int threads) {
        tsn::setThreadCount(threads);
        const ChainResult result = runChain(mesh, tsn::UnwrapMethod::ForwardBijective, true, 512, true);
        std::vector<unsigned char> out;
        for (const auto& r : result.charts) {
            for (const auto* array : {&r.chart->vertexIndices, &r.chart->uvIndices}) {
                const auto* p = reinterpret_cast<const unsigned char*>(array->data());
                out.insert(out.end(), p, p + 4 * array->size());
            }
            const auto* q = reinterpret_cast<const unsigned char*>(r.chart->uvs.data());
            out.insert(out.end(), q, q + 8 * r.chart->uvs.size());
        }
        return out;
    };
    const auto first = bytes(1);
    EXPECT_EQ(bytes(1), first);
    EXPECT_EQ(bytes(8), first);
    tsn::setThreadCount(0);
}

} // namespace
