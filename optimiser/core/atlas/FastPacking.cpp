#include "atlas/FastPacking.h"

#include "atlas/ChartGeometry.h"
#include "atlas/ChartRaster.h"
#include "atlas/ChartVariants.h"
#include "atlas/MinimalBoxRotation.h"
#include "atlas/RowFits.h"
#include "base/CoreLog.h"
#include "base/ParallelWork.h"
#include "geometry/MeshGeometry.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <numbers>
#include <ostream>

namespace tsn {
namespace {

// Consecutive rows of a placement window one thread takes at a time.
constexpr int kRowsPerBlock = 32;

struct PackingRecord {
    Chart* chart = nullptr;
    double area = 0.0;
    double boxArea = 0.0;
    double longest = 0.0;
};

void report(CommonProgressUpdate* progress, double percent) {
    if (progress == nullptr) return;
#pragma omp critical
    {
        progress->update(nullptr, percent);
    }
}

void dropChart(Chart& chart) {
    for (double& value : chart.uvs) value = 0.0;
}

bool allFiniteValues(const DoubleVector& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Rasterises the turns of one chart until a mask is tiny or fills its box.
void makeVariants(Chart& chart, ChartVariants& variants, double t, double su, double sv, bool& scaled) {
    const DoubleVector original = chart.uvs;
    variants.resize(4);
    for (int v = 0; v < 4; ++v) {
        variants.angles[v] = v * 2.0 * std::numbers::pi * 0.25;
        rotateUVs(chart.uvs, variants.angles[v]);
        UVBox box;
        uvBounds(chart.uvs, box);
        const double ext = std::max(box.maxU - box.minU, box.maxV - box.minV);
        if (ext > 0.95 * t) {
            variants.factors[v] = 0.95 * t / (ext * 1.01);
            for (double& value : chart.uvs) value *= variants.factors[v];
            scaled = true;
        }
        rasteriseChart(chart, su, sv, variants.masks[v], variants.widths[v], variants.heights[v], variants.covered[v]);
        ++variants.count;
        bool stop = variants.widths[v] <= 6 && variants.heights[v] <= 6;
        if (v >= 1) {
            const int cells = variants.widths[v] * variants.heights[v];
            stop = stop || static_cast<double>(variants.covered[v]) / cells > 0.6;
        }
        chart.uvs = original;
        if (stop) break;
    }
}

// Places one chart on the atlas, enlarging it until a variant fits.
void placeChart(RasterAtlas& atlas, ChartVariants& variants, PlacementRows& rows) {
    const int pad = atlas.padding;
    while (true) {
        const int width = static_cast<int>(atlas.grid.width), height = static_cast<int>(atlas.grid.height);
        if (atlas.empty()) {
            int best = -1;
            long bestArea = 0;
            for (int v = 0; v < variants.count; ++v) {
                if (variants.widths[v] > width || variants.heights[v] > height) continue;
                const long area = static_cast<long>(variants.widths[v]) * variants.heights[v];
                if (best < 0 || area < bestArea) {
                    best = v;
                    bestArea = area;
                }
            }
            if (best < 0) {
                atlas.enlarge();
                continue;
            }
            atlas.stamp(0, 0, variants.masks[best]);
            variants.x = -pad;
            variants.y = -pad;
            variants.chosen = best;
            return;
        }

        std::vector<int> bestCost(variants.count, INT_MAX), bestX(variants.count, INT_MAX),
            bestY(variants.count, INT_MAX);
        bool anyFound = false;
        for (int v = 0; v < variants.count; ++v) {
            const BitGrid& mask = variants.masks[v];
            bool perfect = false;
            const bool inside =
                findPlacement(0, atlas.maxX, 0, atlas.maxY, atlas, mask, bestCost[v], bestX[v], bestY[v], perfect, rows);
            bool found = inside;
            if (!inside && !anyFound) {
                const int lastX = width - variants.widths[v] + 2 * pad;
                const int lastY = height - variants.heights[v] + 2 * pad;
                const int windows[3][4] = {{atlas.maxX + 1, lastX, 0, atlas.maxY},
                                           {0, atlas.maxX, atlas.maxY + 1, lastY},
                                           {atlas.maxX + 1, lastX, atlas.maxY + 1, lastY}};
                for (const auto& w : windows) {
                    if (perfect) break;
                    found = findPlacement(w[0], w[1], w[2], w[3], atlas, mask, bestCost[v], bestX[v], bestY[v],
                                          perfect, rows) ||
                            found;
                }
            }
            anyFound = anyFound || found;
        }
        if (!anyFound) {
            atlas.enlarge();
            continue;
        }
        int chosen = -1;
        for (int v = 0; v < variants.count; ++v) {
            if (bestX[v] == INT_MAX) continue;
            if (chosen < 0 || bestCost[v] < bestCost[chosen]) chosen = v;
        }
        atlas.stamp(bestX[chosen], bestY[chosen], variants.masks[chosen]);
        variants.x = bestX[chosen];
        variants.y = bestY[chosen];
        variants.chosen = chosen;
        return;
    }
}

} // namespace

bool findPlacement(int x0, int x1, int y0, int y1, const RasterAtlas& atlas, const BitGrid& mask, int& bestCost,
                   int& bestX, int& bestY, bool& perfect, PlacementRows& rows, std::uint64_t positionsPerThread) {
    perfect = false;
    bool found = false;
    if (y0 <= y1 && y1 >= 0) {
        const int first = std::max(y0, 0);
        rows.resize(static_cast<std::size_t>(y1) + 1, {-1, 0});
        for (auto& entry : rows) entry.first = -1;
        std::atomic<int> zeroRow{y1 + 1};
        // The smallest (cost, row) found so far by any row, packed into one
        // number. A position costing more, or as much below that row, can
        // never win the window, whatever the thread timing. It starts at
        // the best cost of earlier windows, which only a smaller cost beats.
        std::atomic<std::int64_t> bound{bestCost < INT_MAX ? static_cast<std::int64_t>(bestCost) << 32 : INT64_MAX};
        const int pad = atlas.padding;
        const int w = static_cast<int>(mask.width) + 2 * pad, h = static_cast<int>(mask.height) + 2 * pad;
        const bool empty = atlas.empty();
        const MaskRuns set(mask);
        std::exception_ptr failure;
        // A window is searched by as many threads as it has shares of work
        // for; a window of one share or less runs on the calling thread
        // without a parallel region. Every chart searches several windows,
        // one after another, and every region ends in a barrier that waits
        // for its slowest thread: on a busy machine a thread that lost its
        // core holds up the region for a scheduler time slice, far longer
        // than the window's rows take.
        const std::uint64_t positions = std::uint64_t(y1 - first + 1) * std::uint64_t(std::max(x1 - x0 + 1, 1));
        const int threads = parallelThreads(positions, positionsPerThread);
#pragma omp parallel num_threads(threads) if (threads > 1)
        {
            // Each thread keeps its own eroded rows: its rows reuse them.
            std::unique_ptr<RowFits> fits;
            try {
                fits = std::make_unique<RowFits>(atlas, mask, set);
            } catch (...) {
#pragma omp critical
                {
                    if (!failure) failure = std::current_exception();
                }
            }
            // Rows go out in ascending blocks of consecutive rows. A mask of
            // height h needs the eroded atlas rows y to y + h - 1 for row y,
            // so a thread whose rows follow each other erodes each atlas row
            // once and reuses it; rows dealt out one by one made every
            // thread erode nearly every row of the window again. Handing the
            // blocks out in order keeps the low rows, which set the bound
            // that lets the later rows stop early, first.
#pragma omp for schedule(dynamic, kRowsPerBlock)
            for (int y = first; y <= y1; ++y) {
                try {
                    if (!fits) continue;
                    if (y > zeroRow.load(std::memory_order_relaxed) || x0 > x1) continue;
                    auto& entry = rows[static_cast<std::size_t>(y)];
                    bool rowMade = false;
                    for (int x = std::max(x0, 0), next = x; x <= x1; x = std::max(x + 1, next)) {
                        // The growth of the used box is cheap and decides alone
                        // whether a fitting position would replace the row's
                        // best, so the costly mask test runs only where it
                        // could. From the box's first column on the growth
                        // never falls as x rises, so the row ends once a
                        // position cannot win.
                        const int cost = empty ? w * h : atlas.growth(x, y, w, h);
                        const bool rising = empty || x >= atlas.minX;
                        if (entry.first >= 0 && cost >= entry.second) {
                            if (rising) break;
                            continue;
                        }
                        const std::int64_t known = bound.load(std::memory_order_relaxed);
                        const std::int64_t knownCost = known >> 32, knownRow = known & 0xffffffff;
                        if (cost > knownCost || (cost == knownCost && knownRow < y)) {
                            if (rising) break;
                            continue;
                        }
                        // The columns before the next fitting one are passed over.
                        if (!rowMade) {
                            fits->row(static_cast<std::uint32_t>(y + pad));
                            rowMade = true;
                        }
                        const std::uint32_t column = static_cast<std::uint32_t>(x + pad);
                        const std::uint32_t after = fits->nextFit(column);
                        if (after != column) {
                            next = static_cast<int>(std::min<std::uint32_t>(after, INT_MAX / 2)) - pad;
                            continue;
                        }
                        entry = {x, cost};
                        const std::int64_t key = (static_cast<std::int64_t>(cost) << 32) | static_cast<std::int64_t>(y);
                        std::int64_t seen = bound.load(std::memory_order_relaxed);
                        while (key < seen && !bound.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
                        }
                        if (cost == 0) {
#pragma omp critical
                            {
                                if (y < zeroRow.load(std::memory_order_relaxed)) {
                                    zeroRow.store(y, std::memory_order_relaxed);
                                }
                            }
                        }
                    }
                } catch (...) {
#pragma omp critical
                    {
                        if (!failure) failure = std::current_exception();
                    }
                }
            }
        }
        if (failure) std::rethrow_exception(failure);
        for (int y = first; y <= y1; ++y) {
            const auto& entry = rows[static_cast<std::size_t>(y)];
            if (entry.first >= 0 && entry.second < bestCost) {
                bestCost = entry.second;
                bestX = entry.first;
                bestY = y;
                found = true;
            }
        }
    }
    perfect = bestCost == 0;
    return found;
}

void packChartsFast(std::vector<Chart*>& charts, const DoubleVector& chartAreas, int pixelDistance, int resolution,
                    CommonProgressUpdate* progress, Metrics* /*metrics*/, double aspect) {
    if (charts.empty()) {
        report(progress, 100.0);
        return;
    }
    int gap = pixelDistance;
    int side = resolution;
    if (gap >= 2 && side % gap == 0) {
        side /= gap;
        gap = 1;
    }
    RasterAtlas atlas(static_cast<std::uint32_t>(std::max(side, 1)), static_cast<std::uint32_t>(std::max(side, 1)));
    atlas.padding = gap < 0 ? 1 : gap;
    report(progress, 0.0);

    std::vector<PackingRecord> records;
    std::uint64_t work = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        Chart& chart = *charts[i];
        work += (static_cast<std::uint64_t>(chart.uvIndices.size()) * 4) / 3;
        collapseUnusedUVs(chart);
        double uvArea = computeChartUVArea(chart);
        if (!(uvArea > 0.0) || !std::isfinite(uvArea)) {
            dropChart(chart);
            continue;
        }
        double minU = 0, maxU = 0, minV = 0, maxV = 0;
        chartUVExtent(chart, minU, maxU, minV, maxV);
        const double du = maxU - minU, dv = maxV - minV;
        double boxArea = std::abs(du * dv);
        double longest = std::abs(std::max(du, dv));
        if (longest > 0.01 && uvArea < 1e-12) {
            dropChart(chart);
            continue;
        }
        const double area3 = i < chartAreas.size() ? chartAreas[i] : 0.0;
        const double factor = chart.scale > 0.0 ? chart.scale : std::sqrt(area3 / uvArea);
        for (double& value : chart.uvs) value *= factor;
        uvArea *= factor * factor;
        boxArea *= factor * factor;
        longest *= factor;
        // Areas or UVs that overflowed count like no area.
        if (!(uvArea > 0.0) || !std::isfinite(uvArea) || !allFiniteValues(chart.uvs)) {
            dropChart(chart);
            continue;
        }
        rotateChartToMinimalBox(chart);
        records.push_back({&chart, uvArea, boxArea, longest});
        total += uvArea;
    }

    std::stable_sort(records.begin(), records.end(), [](const PackingRecord& a, const PackingRecord& b) {
        return a.area + 2 * a.boxArea + 0.5 * a.longest > b.area + 2 * b.boxArea + 0.5 * b.longest;
    });
    charts.clear();
    for (const PackingRecord& record : records) charts.push_back(record.chart);

    const double t = std::sqrt(total * 1.6666666666666667);
    if (!(t > 0.0) || !std::isfinite(t)) return;
    const double m = std::min(atlas.grid.width, atlas.grid.height) - 2.0 * atlas.padding;
    const double su = m / (t * std::max(aspect, 1.0));
    const double sv = m / (t * (aspect > 1.0 ? 1.0 : 1.0 / aspect));

    const std::size_t count = charts.size();
    std::vector<ChartVariants> variants(count);
    std::uint64_t done = 0;
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 1)
    for (std::size_t i = 0; i < count; ++i) {
        try {
            bool scaled = false;
            makeVariants(*charts[i], variants[i], t, su, sv, scaled);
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

    PlacementRows rows;
    for (std::size_t i = 0; i < count; ++i) {
        placeChart(atlas, variants[i], rows);
        report(progress, 15.0 + 85.0 * static_cast<double>(i + 1) / static_cast<double>(count));
    }

    const double ux = 1.0 / su, uv = 1.0 / sv;
    double loU = DBL_MAX, loV = DBL_MAX, hiU = -DBL_MAX, hiV = -DBL_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        Chart& chart = *charts[i];
        const ChartVariants& chosen = variants[i];
        const int c = chosen.chosen;
        rotateUVs(chart.uvs, chosen.angles[c]);
        for (double& value : chart.uvs) value *= chosen.factors[c];
        UVBox box;
        chartUVBounds(chart, box);
        const double targetU = chosen.x * ux, targetV = chosen.y * uv;
        moveUVBoxTo(chart, box, targetU, targetV);
        loU = std::min(loU, targetU);
        loV = std::min(loV, targetV);
        hiU = std::max(hiU, targetU + (box.maxU - box.minU));
        hiV = std::max(hiV, targetV + (box.maxV - box.minV));
    }
    const double halfU = gap * 0.5 * ux, halfV = gap * 0.5 * uv;
    loU -= halfU;
    loV -= halfV;
    hiU += halfU;
    hiV += halfV;
    const double scaleU = 1.0 / (hiU - loU), scaleV = 1.0 / (hiV - loV);
    for (Chart* chart : charts) {
        translateUVs(chart->uvs, -loU, -loV);
        for (std::size_t k = 0; k + 1 < chart->uvs.size(); k += 2) {
            chart->uvs[k] *= scaleU;
            chart->uvs[k + 1] *= scaleV;
        }
    }
    report(progress, 100.0);
}

} // namespace tsn
