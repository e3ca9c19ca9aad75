#include <gtest/gtest.h>

#include "decimation/Decimate.h"

#include "base/CoreServices.h"

#include <iostream>
#include <sstream>

namespace {

// Two unit-spaced 10 x 1 strips of quads side by side along y, the second
// shifted in x by 10 + gap: their facing border columns are gap apart.
void twoStrips(double gap, tsn::DoubleVector& positions, tsn::UIntVector& indices) {
    positions.clear();
    indices.clear();
    for (int s = 0; s < 2; ++s) {
        const std::uint32_t base = std::uint32_t(positions.size() / 3);
        const double x0 = s == 0 ? 0.0 : 10.0 + gap;
        for (int y = 0; y <= 1; ++y)
            for (int x = 0; x <= 10; ++x) {
                const double p[3] = {x0 + x, double(y), 0.0};
                positions.append(p, 3);
            }
        for (std::uint32_t x = 0; x < 10; ++x) {
            const std::uint32_t a = base + x, b = a + 1, c = a + 11, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) indices.push_back(v);
        }
    }
}

// The "Added N virtual edges." count of a run at log level 4, or -1.
long virtualEdges(double gap, bool parts) {
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    twoStrips(gap, positions, indices);
    tsn::UIntVector cornerEnds = {60, 120}, coordEnds = {66, 132};
    std::ostringstream log;
    tsn::setInfoStream(log);
    tsn::setLogLevel(4);
    tsn::DecimationParams params;
    params.target = 1000; // nothing to collapse
    const tsn::Status status =
        tsn::decimate(positions, indices, nullptr, nullptr, parts ? &cornerEnds : nullptr, parts ? &coordEnds : nullptr,
                      nullptr, nullptr, params, nullptr, nullptr, nullptr, nullptr);
    tsn::setInfoStream(std::cout);
    tsn::setLogLevel(3);
    if (!status.ok()) return -1;
    const std::string text = log.str();
    const std::size_t at = text.find("Added ");
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 6));
}

TEST(VirtualEdgeTest, ClosePairsWithinOnePartBecomeVirtualEdges) {
    // The mean edge length is about 1.1 (diagonals count), so a gap of 0.004
    // lies inside the default radius of 0.005 mean edge lengths, 0.006 not.
    EXPECT_EQ(virtualEdges(0.004, false), 2);
    EXPECT_EQ(virtualEdges(0.007, false), 0);
    EXPECT_EQ(virtualEdges(0.004, true), 0);
}

} // namespace
