/*
 * Packs charts into the unit square by searching a pyramid of ever coarser atlas grids.
 * packChartsHierarchical scales and sorts the charts, has makeVariants rasterise each in 4 or 8
 * orientations in parallel, and then calls placeChart for one chart after another. placeChart runs
 * searchPyramid from the top level for each variant, stamps the winner and enlarges the atlas when
 * nothing fits. The pyramid and the BitGrid of occupied cells describe the same atlas, so they
 * have to change together. At the end the chosen mirror, turn and factor are replayed on the UVs,
 * since rasterising left them as they were.
 */
#include "atlas/HierarchicalPacking.h"

#include "atlas/BitGrid.h"
#include "atlas/ChartGeometry.h"
#include "atlas/ChartMask.h"
#include "atlas/MinimalBoxRotation.h"
#include "atlas/PyramidBlockFilter.h"
#include "base/CoreLog.h"
#include "base/ParallelWork.h"
#include "geometry/MeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>
#include <ostream>

namespace tsn {
namespace {

// Level-0 cells times variants one thread searches at least, about a
// millisecond of search: the 256 x 256 pyramid of the usual atlas is
// searched on one thread, a pyramid enlarged to 1024 x 1024 on four.
constexpr std::uint64_t kPyramidCellsPerThread = std::uint64_t{1} << 20;

struct Record {
    Chart* chart = nullptr;
    double area = 0.0;
};

// Enters the unnamed critical section, so a caller must not be inside one already; the rasterising
// loop, which holds it while counting, calls update directly.
void report(CommonProgressUpdate* progress, double percent) {
    if (progress == nullptr) return;
#pragma omp critical
    {
        progress->update(nullptr, percent);
    }
}

void zeroUVs(Chart& chart) {
    for (double& value : chart.uvs) value = 0.0;
}

void negateU(DoubleVector& uvs) {
    for (std::size_t k = 0; k < uvs.size(); k += 2) uvs[k] = -uvs[k];
}

// Rasterises all variants of one chart; false when a mask came out empty.
bool makeVariants(Chart& chart, int number, ChartVariants& variants, std::size_t n, bool mirror, double t,
                  double su, double sv, std::uint64_t gap, bool& scaled) {
    const DoubleVector original = chart.uvs;
    variants.resize(n);
    bool usable = true;
    for (std::size_t v = 0; v < n; ++v) {
        // v = 0 to 3 gives turns of 0, 90, 180 and 270 degrees, and 4 to 7 the same turns after
        // mirroring. The mirror comes first, an order the final replay has to match.
        variants.angles[v] = static_cast<double>(v % 4) * 2.0 * std::numbers::pi * 0.25;
        if (v > 3 && mirror) {
            negateU(chart.uvs);
            variants.mirrored[v] = true;
        }
        rotateUVs(chart.uvs, variants.angles[v]);
        UVBox box;
        uvBounds(chart.uvs, box);
        const double ext = std::max(box.maxU - box.minU, box.maxV - box.minV);
        if (ext > 2.0 * t) {
            // An extent above 2t is brought just below it: with t = 10 and an extent of 40 the
            // factor is 20 / 40.4, about 0.495, and the new extent about 19.8.
            variants.factors[v] = 2.0 * t / (ext * 1.01);
            for (double& value : chart.uvs) value *= variants.factors[v];
            scaled = true;
        }
        rasterizeChartMask(chart, number, CellPyramid::kFree, variants.cells[v], variants.widths[v],
                           variants.heights[v], su, sv, variants.covered[v], gap, &variants.outlines[v]);
        if (variants.widths[v] <= 0 || variants.heights[v] <= 0) usable = false;
        maskBits(variants.cells[v], variants.widths[v], variants.heights[v], variants.masks[v]);
        chart.uvs = original;
    }
    variants.count = static_cast<int>(n);
    return usable;
}

bool better(const PyramidBest& a, const PyramidBest& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.distance < b.distance;
}

void placeChart(CellPyramid& pyramid, ChartVariants& variants, BitGrid& occupied) {
    const int n = variants.count;
    std::vector<MaskRuns> runs;
    runs.reserve(static_cast<std::size_t>(n));
    // The masks stay the same when the atlas grows, so their runs are built once, outside the
    // loop.
    for (int v = 0; v < n; ++v) runs.emplace_back(variants.masks[static_cast<std::size_t>(v)]);
    while (true) {
        const int width = pyramid.widths[0], height = pyramid.heights[0];
        // With nothing placed there is no used box to grow, so the variant with the smallest mask
        // box goes to the middle.
        if (pyramid.empty()) {
            int best = -1;
            long bestArea = 0;
            for (int v = 0; v < n; ++v) {
                const int w = variants.widths[v], h = variants.heights[v];
                // Tests the far edge of the centred mask: in a width of 256, w = 100 ends at 100 +
                // 128 - 50 = 178 and fits, while w = 300 ends at 278 and does not.
                if (w + width / 2 - w / 2 > width || h + height / 2 - h / 2 > height) continue;
                const long area = static_cast<long>(w) * h;
                if (best < 0 || area < bestArea) {
                    best = v;
                    bestArea = area;
                }
            }
            if (best >= 0) {
                const int x = width / 2 - variants.widths[best] / 2, y = height / 2 - variants.heights[best] / 2;
                pyramid.stamp(x, y, variants.cells[best], variants.widths[best], variants.heights[best]);
                occupied.blit(x, y, variants.masks[best]);
                variants.x = x;
                variants.y = y;
                variants.chosen = best;
                return;
            }
        } else {
            std::vector<PyramidBest> bests(static_cast<std::size_t>(n));
            for (PyramidBest& b : bests) b.distance = DBL_MAX;
            const int top = pyramid.top();
            const int s = width / pyramid.widths[static_cast<std::size_t>(top)];
            const bool filtered = PyramidBlockFilter::applies(pyramid);
            // An exception must not leave an OpenMP region, so the first one is kept and thrown
            // again after the loop.
            std::exception_ptr failure;
            // One thread per variant at most, and only once the pyramid is
            // large enough for every thread to get a share of cells to
            // search: every chart's search ends in a barrier that waits for
            // its slowest thread, and on a busy machine a thread that lost
            // its core holds it up for a scheduler time slice, far longer
            // than a small pyramid's search takes.
            const std::uint64_t cells = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(n);
            const int threads = std::min(parallelThreads(cells, kPyramidCellsPerThread), n);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
            for (int v = 0; v < n; ++v) {
                try {
                    const int w = variants.widths[v], h = variants.heights[v];
                    // Positions farther than the mask's size from the used box are not searched,
                    // up to rounding to whole top-level cells. Dividing by s gives those cells:
                    // minX = 100, w = 30 and s = 16 start at 70 / 16 = 4.
                    const int firstColumn = std::max(0, pyramid.minX - w) / s;
                    const int lastColumn = std::min(pyramid.maxX + w, width - 1) / s;
                    const int firstRow = std::max(0, pyramid.minY - h) / s;
                    const int lastRow = std::min(pyramid.maxY + h, height - 1) / s;
                    const PyramidBlockFilter filter{&occupied, &runs[static_cast<std::size_t>(v)], w, h};
                    for (int column = firstColumn; column <= lastColumn; ++column) {
                        for (int row = firstRow; row <= lastRow; ++row) {
                            // Each variant writes just its own entry of bests and the pyramid is
                            // passed as const, so the search itself takes no lock.
                            searchPyramid(pyramid, column, row, top, variants.cells[v], variants.outlines[v], w, h,
                                          variants.covered[v], bests[static_cast<std::size_t>(v)],
                                          filtered ? &filter : nullptr);
                        }
                    }
                } catch (...) {
#pragma omp critical
                    {
                        if (!failure) failure = std::current_exception();
                    }
                }
            }
            if (failure) std::rethrow_exception(failure);
            int chosen = 0;
            for (int v = 1; v < n; ++v) {
                if (better(bests[static_cast<std::size_t>(v)], bests[static_cast<std::size_t>(chosen)])) chosen = v;
            }
            const PyramidBest& best = bests[static_cast<std::size_t>(chosen)];
            if (best.found != INT_MAX) {
                pyramid.stamp(best.x, best.y, variants.cells[chosen], variants.widths[chosen], variants.heights[chosen]);
                occupied.blit(best.x, best.y, variants.masks[chosen]);
                variants.x = best.x;
                variants.y = best.y;
                variants.chosen = chosen;
                return;
            }
        }
#pragma omp critical
        {
            logInfo(4) << "Enlarging atlas." << std::endl;
        }
        // Cell size and masks stay as they are and only the room grows. The bit grid is rebuilt
        // from the pyramid because it still describes the smaller atlas; the loop then searches
        // again.
        pyramid.enlarge();
        occupiedBits(pyramid, occupied);
    }
}

} // namespace

bool searchPyramid(const CellPyramid& pyramid, int x, int y, int level, const std::vector<int>& mask,
                   const std::vector<std::pair<int, int>>& outline, int w, int h, int covered, PyramidBest& best,
                   const PyramidBlockFilter* filter) {
    const std::size_t k = static_cast<std::size_t>(level);
    // In a pyramid that halves exactly, every candidate below this cell
    // lies in its square of level-0 positions. Neither the growth nor the
    // distance can fall below their values at the square's point nearest
    // the used box and its first corner, so a square that cannot beat the
    // best so far is passed over: the best comes out as without the cut.
    if (!pyramid.empty() && best.cost != INT_MAX && pyramid.widths[0] == pyramid.widths[k] << k &&
        pyramid.heights[0] == pyramid.heights[k] << k) {
        // On level 3, cell x = 2 covers positions 16 to 23; clamping minX into that range gives
        // the one nearest to the used box's left edge.
        const int side = 1 << k;
        const int ax = x * side, ay = y * side;
        const int nearX = std::clamp(pyramid.minX, ax, ax + side - 1);
        const int nearY = std::clamp(pyramid.minY, ay, ay + side - 1);
        const int lowest = pyramid.squareGrowth(nearX, nearY, w, h);
        if (lowest > best.cost) return false;
        if (lowest == best.cost) {
            const double nearest = std::sqrt((h * 0.5 + ay) * (h * 0.5 + ay) + (w * 0.5 + ax) * (w * 0.5 + ax));
            // At equal growth even the nearest corner must be strictly closer, as a tie would not
            // replace the best.
            if (nearest >= best.distance) return false;
        }
    }
    bool allFree = false;
    if (!pyramid.testWindow(x, y, level, mask, outline, w, h, covered, allFree)) return false;
    // A window that is free as a whole needs no finer look: the cell's first position is taken as
    // the candidate. Other windows that pass the test descend to the four children.
    if (level >= 1 && !allFree) {
        if (filter != nullptr && level == PyramidBlockFilter::kLevel &&
            !filter->mayHoldCandidate(x << level, y << level)) {
            return false;
        }
        bool any = false;
        const int children[4][2] = {{2 * x, 2 * y}, {2 * x, 2 * y + 1}, {2 * x + 1, 2 * y}, {2 * x + 1, 2 * y + 1}};
        for (const auto& c : children) {
            // The call stands left of ||, so each child is searched even after one succeeded, and
            // best can take the better of them.
            any = searchPyramid(pyramid, c[0], c[1], level - 1, mask, outline, w, h, covered, best, filter) || any;
        }
        return any;
    }
    const int s = level >= 1 ? pyramid.widths[0] / pyramid.widths[static_cast<std::size_t>(level)] : 1;
    const int px = x * s, py = y * s;
    const int cost = pyramid.squareGrowth(px, py, w, h);
    // Distance from the atlas's first corner to the middle of the mask's box: h = 2 and w = 4 at
    // (2, 2) give sqrt(9 + 16) = 5. It pulls placements of equal cost towards that corner.
    const double distance = std::sqrt((h * 0.5 + py) * (h * 0.5 + py) + (w * 0.5 + px) * (w * 0.5 + px));
    if (cost < best.cost || (cost == best.cost && distance < best.distance)) {
        best.cost = cost;
        best.distance = distance;
        best.x = px;
        best.y = py;
        best.found = 0;
    }
    return true;
}

void packChartsHierarchical(std::vector<Chart*>& charts, const DoubleVector& chartAreas, bool mirror,
                            CellPyramid& pyramid, CommonProgressUpdate* progress, Metrics* /*metrics*/,
                            double aspect, double padding) {
    if (charts.empty()) {
        report(progress, 100.0);
        return;
    }
    if (pyramid.levels.empty()) pyramid.build(256, 256);
    for (Chart* chart : charts) {
        collapseUnusedUVs(*chart);
        rotateChartToMinimalBox(*chart);
    }
    if (!pyramid.empty()) pyramid.reset();
    report(progress, 0.0);

    const std::size_t n = mirror ? 8 : 4;
    std::uint64_t work = 0;
    double total = 0.0;
    std::vector<Record> records;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        Chart& chart = *charts[i];
        work += (static_cast<std::uint64_t>(chart.uvIndices.size()) * n) / 3;
        const double uvArea = computeChartUVArea(chart);
        if (!(uvArea > 0.0) || !std::isfinite(uvArea)) {
            zeroUVs(chart);
            continue;
        }
        // chartAreas goes by the place on entry, so this loop has to run before the list is sorted
        // or shortened.
        const double area3 = i < chartAreas.size() ? chartAreas[i] : 0.0;
        // A positive scale set on the chart wins; otherwise the UV area is brought to the surface
        // area: 4 over 0.25 gives a factor of 4, and 0.25 * 16 = 4.
        const double factor = chart.scale > 0.0 ? chart.scale : std::sqrt(area3 / uvArea);
        for (double& value : chart.uvs) value *= factor;
        const double area = uvArea * factor * factor;
        // A surface area of 0 or one that is not a number, or UVs that
        // overflowed, leave nothing to place.
        if (!(area > 0.0) || !std::isfinite(area) ||
            !std::all_of(chart.uvs.begin(), chart.uvs.end(), [](double v) { return std::isfinite(v); })) {
            zeroUVs(chart);
            continue;
        }
        records.push_back({&chart, area});
        total += area;
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.area > b.area; });
    charts.clear();
    for (const Record& record : records) charts.push_back(record.chart);

    // Side of a square of which the charts fill 33 percent: a total of 33 gives an area of 100 and
    // t = 10.
    const double t = std::sqrt(total * 3.0303030303030303);
    if (!(t > 0.0) || !std::isfinite(t)) return;
    // Padding must leave room between both margins; 0.5 or more, a negative value or NaN counts as
    // 0.
    const double r = padding >= 0.0 && padding < 0.5 ? padding : 0.0;
    const double m = std::min(pyramid.widths[0], pyramid.heights[0]);
    // su and sv are cells per UV unit. With m = 256, t = 10 and aspect 2 they are 12.8 and 25.6,
    // so a chart takes half as many cells per unit along u.
    const double su = m / (t * std::max(aspect, 1.0));
    const double sv = m / (t * (aspect > 1.0 ? 1.0 : 1.0 / aspect));
    const std::uint64_t gap =
        static_cast<std::uint64_t>(std::ceil(std::max(pyramid.widths[0], pyramid.heights[0]) * 2.0 * r));

    std::vector<ChartVariants> variants(charts.size());
    // char instead of bool because threads write neighbouring entries at once, and vector<bool>
    // may pack several into one byte.
    std::vector<char> usable(charts.size(), 1);
    std::uint64_t done = 0;
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 1)
    for (std::size_t i = 0; i < charts.size(); ++i) {
        try {
            bool scaled = false;
            usable[i] = makeVariants(*charts[i], static_cast<int>(i), variants[i], n, mirror, t, su, sv, gap, scaled);
            if (scaled) {
#pragma omp critical
                {
                    logWarning(4) << "Scaled stretched input chart to match atlas dimensions." << std::endl;
                }
            }
#pragma omp critical
            {
                done += charts[i]->uvIndices.size() / 3;
                if (progress != nullptr && work > 0) {
                    progress->update(nullptr, 15.0 * static_cast<double>(done) / static_cast<double>(work));
                }
            }
        } catch (...) {
#pragma omp critical
            {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);

    // A chart whose mask came out empty is treated like one without area.
    std::size_t kept = 0;
    // charts and variants move down together, as later steps pair them by index.
    for (std::size_t i = 0; i < charts.size(); ++i) {
        if (!usable[i]) {
            zeroUVs(*charts[i]);
            continue;
        }
        if (kept != i) {
            charts[kept] = charts[i];
            variants[kept] = std::move(variants[i]);
        }
        ++kept;
    }
    charts.resize(kept);
    variants.resize(kept);

    BitGrid occupied;
    occupiedBits(pyramid, occupied);
    // Runs one by one in sorted order, since each search depends on the charts placed before it.
    for (std::size_t i = 0; i < charts.size(); ++i) {
        placeChart(pyramid, variants[i], occupied);
        report(progress, 15.0 + 85.0 * static_cast<double>(i + 1) / static_cast<double>(charts.size()));
    }

    const double ux = 1.0 / su, uv = 1.0 / sv, half = static_cast<double>(gap) * 0.5;
    double loU = DBL_MAX, loV = DBL_MAX, hiU = -DBL_MAX, hiV = -DBL_MAX;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        Chart& chart = *charts[i];
        const ChartVariants& placed = variants[i];
        const int c = placed.chosen;
        // Replays what makeVariants did to the chosen variant, in its order: mirror, turn, factor.
        if (mirror && static_cast<std::size_t>(c) >= n / 2 && chart.uvs.size() >= 2) negateU(chart.uvs);
        rotateUVs(chart.uvs, placed.angles[c]);
        for (double& value : chart.uvs) value *= placed.factors[c];
        UVBox box;
        chartUVBounds(chart, box);
        // Turns cells back into UV units and skips half the gap: x = 10, gap = 6 and ux = 0.1 give
        // 1.0 + 0.3 = 1.3.
        const double targetU = placed.x * ux + half * ux, targetV = placed.y * uv + half * uv;
        moveUVBoxTo(chart, box, targetU, targetV);
        loU = std::min(loU, targetU);
        loV = std::min(loV, targetV);
        hiU = std::max(hiU, targetU + (box.maxU - box.minU));
        hiV = std::max(hiV, targetV + (box.maxV - box.minV));
    }
    const double spanU = hiU - loU, spanV = hiV - loV;
    for (Chart* chart : charts) {
        translateUVs(chart->uvs, -loU, -loV);
        for (std::size_t k = 0; k + 1 < chart->uvs.size(); k += 2) {
            // Each axis is stretched by its own span to run from r to 1 - r; with r = 0.01 the far
            // edge lands at 0.98 + 0.01 = 0.99. A span of 0 puts the values at r instead of
            // dividing by it.
            chart->uvs[k] = spanU > 0.0 ? chart->uvs[k] * (1.0 - 2.0 * r) / spanU + r : r;
            chart->uvs[k + 1] = spanV > 0.0 ? chart->uvs[k + 1] * (1.0 - 2.0 * r) / spanV + r : r;
        }
    }
    report(progress, 100.0);
}

} // namespace tsn
