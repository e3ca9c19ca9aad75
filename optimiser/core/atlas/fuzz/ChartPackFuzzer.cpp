// Up to 50 charts with UVs and areas from the bytes (zero, not numbers,
// huge, collinear) through both packers. Every packed chart must end finite
// inside the packer's bounds and every dropped chart all zero.
#include "atlas/CellPyramid.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "base/CoreServices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Bytes 0 to 251 give evenly spaced values: 0 becomes -126/29, about -4.34, 126 becomes 0.0 and
// 251 about 4.31.
double value(std::uint8_t byte) {
    switch (byte) {
    case 255: return std::numeric_limits<double>::quiet_NaN();
    case 254: return std::numeric_limits<double>::infinity();
    case 253: return 1e300;
    case 252: return 0.0;
    default: return (static_cast<int>(byte) - 126) / 29.0;
    }
}

// The list in all must hold the chart pointers from before packing and packed the list the packer
// left, since a chart counts as kept by its address, not its content. A NaN in a dropped chart
// aborts too, as it compares unequal to 0.0.
void check(const std::vector<tsn::Chart*>& all, const std::vector<tsn::Chart*>& packed, double lo, double hi) {
    for (tsn::Chart* chart : all) {
        const bool kept = std::find(packed.begin(), packed.end(), chart) != packed.end();
        if (!kept) {
            for (double v : chart->uvs) {
                if (v != 0.0) std::abort();
            }
            continue;
        }
        // Goes through the indices, so UV vertices that no triangle uses may hold anything. The
        // isfinite test is needed because NaN would pass both range comparisons.
        for (std::uint32_t i : chart->uvIndices) {
            for (int k = 0; k < 2; ++k) {
                const double v = chart->uvs[2 * i + k];
                if (!std::isfinite(v) || v < lo - 1e-9 || v > hi + 1e-9) std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    tsn::setLogLevel(0);
    std::size_t at = 3;
    // Reads past the end give 0, so a short input still builds whole charts; one made of zeros
    // alone has a single triangle with all corners at UV vertex 0.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    const int pixelDistance = data[0] % 4;
    const bool mirror = (data[1] & 1) != 0;
    const double padding = (data[2] % 32) / 1024.0;

    std::vector<std::unique_ptr<tsn::Chart>> owned;
    tsn::DoubleVector areas;
    // Size 3 gives one chart and size 11 two. A chart reads at least 13 bytes, so the last ones
    // may be built from zeros.
    const std::size_t count = std::min<std::size_t>(50, (size - 3) / 8 + 1);
    for (std::size_t c = 0; c < count; ++c) {
        auto chart = tsn::Chart::create();
        const std::uint32_t uvCount = 3 + next() % 6;
        const std::size_t triangles = 1 + next() % 4;
        for (std::size_t k = 0; k < 3 * triangles; ++k) chart->uvIndices.push_back(next() % uvCount);
        chart->vertexIndices = chart->uvIndices;
        for (std::uint32_t i = 0; i < 2 * uvCount; ++i) chart->uvs.push_back(value(next()));
        const std::uint8_t scaleByte = next();
        chart->scale = scaleByte < 200 ? 0.0 : value(scaleByte);
        areas.push_back(value(next()));
        owned.push_back(std::move(chart));
    }
    std::vector<tsn::Chart*> original;
    for (auto& chart : owned) original.push_back(chart.get());

    {
        // The first packer works on copies, so that the second one starts from the UVs and scales
        // read from the input.
        std::vector<std::unique_ptr<tsn::Chart>> copies;
        std::vector<tsn::Chart*> charts;
        for (tsn::Chart* chart : original) {
            copies.push_back(std::make_unique<tsn::Chart>(*chart));
            charts.push_back(copies.back().get());
        }
        const std::vector<tsn::Chart*> all = charts;
        tsn::packChartsFast(charts, areas, pixelDistance, 64, nullptr, nullptr, 1.0);
        check(all, charts, 0.0, 1.0);
    }
    {
        std::vector<tsn::Chart*> charts = original;
        tsn::CellPyramid pyramid;
        pyramid.build(32, 32);
        tsn::packChartsHierarchical(charts, areas, mirror, pyramid, nullptr, nullptr, 1.0, padding);
        // With data[2] % 32 at 31 the padding is about 0.030, so kept UVs must lie between about
        // 0.030 and 0.970.
        check(original, charts, padding, 1.0 - padding);
    }
    return 0;
}
