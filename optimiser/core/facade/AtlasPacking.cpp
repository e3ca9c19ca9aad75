/*
 * Turns per-chart weights into a placement of the charts in one atlas. The public entry points
 * check the parameters, then hand over to one internal step that cleans the weights and picks the
 * packer; weights come from the caller or from the charts' 3D areas. The result is written into
 * the charts themselves, and the efficiency metric is then measured from their UVs, so it has to
 * be taken after packing.
 */
#include "facade/AtlasPacking.h"

#include "atlas/CellPyramid.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "base/CoreLog.h"
#include "geometry/MeshGeometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace tsn {
namespace {

// The pointers follow list order, so pointer i belongs to weight i. They refer into the list,
// which must not change its size while a packer holds them.
std::vector<Chart*> chartPointers(ChartList& charts) {
    std::vector<Chart*> pointers;
    pointers.reserve(charts.size());
    for (std::size_t i = 0; i < charts.size(); ++i) pointers.push_back(&charts.at(i));
    return pointers;
}

// Places every chart with the packer the method names: the raster packer
// for Fast64, the hierarchical packer on a cell pyramid of the aspect's grid
// otherwise.
void packOnce(ChartList& charts, const DoubleVector& weights, const PackingParams& params,
              CommonProgressUpdate* progress, Metrics* metrics) {
    std::vector<Chart*> pointers = chartPointers(charts);
    // A chart without a finite positive weight (infinite positions, a missing
    // weight) is packed with none, which leaves it out of the layout.
    DoubleVector usable;
    // The loop runs over the charts, not the weights: a short weight list is filled up with zeros
    // and surplus weights are ignored.
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const double w = i < weights.size() ? weights[i] : 0.0;
        usable.push_back(std::isfinite(w) && w > 0.0 ? w : 0.0);
    }
    if (params.method == PackingMethod::Fast64) {
        packChartsFast(pointers, usable, params.pixelDistance, params.resolution > 0 ? params.resolution : 1024,
                       progress, metrics, params.aspect);
        return;
    }
    // 256 x 256 is the grid for aspect 1, where the call below leaves both values untouched, so
    // they must be set beforehand.
    std::uint32_t width = 256, height = 256;
    atlasGridForAspect(width, height, params.aspect);
    CellPyramid pyramid;
    pyramid.build(int(width), int(height));
    packChartsHierarchical(pointers, usable, false, pyramid, progress, metrics, params.aspect, params.chartPadding);
}

} // namespace

// The two exponents add up to 16, which keeps the cell count at 65536. Aspect 4 gives log2(64) =
// 6, hence 1024 x 64 and a return value of 6; aspect 0.25 gives 64 x 1024 and also 6. The returned
// exponent is that of the second side above 1 and of the first side below 1.
double atlasGridForAspect(std::uint32_t& first, std::uint32_t& second, double aspect) {
    // The exponent is kept within [0, 16], so aspects beyond 256 or below
    // 1/256 (and infinite ones) get the most elongated grid, 65536 x 1.
    if (aspect > 1.0) {
        const double f = std::clamp(std::round(std::log2(256.0 / aspect)), 0.0, 16.0);
        first = std::uint32_t(1) << int(16 - f);
        second = std::uint32_t(1) << int(f);
        return f;
    }
    if (aspect < 1.0) {
        const double f = std::clamp(std::round(std::log2(256.0 * aspect)), 0.0, 16.0);
        first = std::uint32_t(1) << int(f);
        second = std::uint32_t(1) << int(16 - f);
        return f;
    }
    // 8 is the exponent of 256. A NaN aspect fails both comparisons and ends here too.
    return 8.0;
}

double chartsUVArea(const ChartList& charts) {
    double sum = 0.0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const Chart& chart = charts.at(i);
        const std::size_t uvCount = chart.uvs.size() / 2;
        for (std::size_t t = 0; t + 2 < chart.uvIndices.size(); t += 3) {
            const std::size_t a = chart.uvIndices[t], b = chart.uvIndices[t + 1], c = chart.uvIndices[t + 2];
            // A triangle with an index past the chart's UVs is skipped, so the reads below stay
            // inside the array.
            if (a >= uvCount || b >= uvCount || c >= uvCount) continue;
            const double ux = chart.uvs[2 * b] - chart.uvs[2 * a], uy = chart.uvs[2 * b + 1] - chart.uvs[2 * a + 1];
            const double vx = chart.uvs[2 * c] - chart.uvs[2 * a], vy = chart.uvs[2 * c + 1] - chart.uvs[2 * a + 1];
            // The absolute value lets mirrored triangles add to the sum instead of cancelling
            // others. Overlapping triangles are each counted in full.
            sum += 0.5 * std::fabs(ux * vy - uy * vx);
        }
    }
    return sum;
}

Status packCharts(const DoubleVector& weights, ChartList& charts, const PackingParams& params,
                  CommonProgressUpdate* progress, Metrics* metrics) {
    // The negated comparisons also reject a NaN padding, which a plain "< 0 or >= 1" would let
    // through.
    if (!(params.chartPadding >= 0.0) || !(params.chartPadding < 1.0)) return Status(Status::Failure);
    const auto start = std::chrono::steady_clock::now();
    if (!charts.empty()) packOnce(charts, weights, params, progress, metrics);
    // An empty chart list still records both metrics, with an efficiency of 0.
    if (metrics) {
        Metrics::setReal(*metrics, "packingEfficiency", chartsUVArea(charts));
        Metrics::setReal(*metrics, "t_packing",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Status();
}

Status packChartsBy3DArea(ChartList& charts, const DoubleVector& positions, const PackingParams& params,
                          CommonProgressUpdate* progress, Metrics* metrics) {
    DoubleVector weights;
    charts.appendAreas(positions, weights);
    return packCharts(weights, charts, params, progress, metrics);
}

Status packChartsSingleAtlas(ChartList& charts, const DoubleVector& weights, const PackingParams& params,
                             UIntVector& atlasIndices, std::uint32_t& atlasCount, CommonProgressUpdate* progress) {
    if (!(params.chartPadding >= 0.0) || !(params.chartPadding < 1.0)) return Status(Status::Failure);
    if (!(params.aspect >= 1.0 / 1024.0) || !(params.aspect <= 1024.0)) return Status(Status::Failure);
    logWarning(3) << "Multiple atlases currently not supported by packing method RASTER_PACKING. Using single atlas."
                  << std::endl;
    // A copy with the method replaced, so the hierarchical packer runs whatever the caller chose;
    // the other parameters are kept.
    PackingParams hierarchy = params;
    hierarchy.method = PackingMethod::Hierarchy;
    if (!charts.empty()) packOnce(charts, weights, hierarchy, progress, nullptr);
    atlasIndices.clear();
    for (std::size_t i = 0; i < charts.size(); ++i) atlasIndices.push_back(0u);
    atlasCount = 1;
    return Status();
}

} // namespace tsn
