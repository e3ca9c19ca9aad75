/*
 * Flattens each chart with the chosen method on several threads, then optionally cuts charts whose
 * UVs overlap and finally orients the UVs of all resulting charts. Triangles are numbered by their
 * position in the concatenated input charts; polygon ids are read and the triangle order is
 * written in that numbering. Worker threads share the processed counter, the result flags and the
 * progress object, with the core lock guarding the flags and the progress calls. The chart list
 * itself is rebuilt only between the parallel loops.
 */
#include "facade/ChartUnwrapping.h"

#include "atlas/ConformalUnwrap.h"
#include "atlas/FastConformal.h"
#include "atlas/FixedBoundary.h"
#include "atlas/ForwardBijective.h"
#include "atlas/IsometricUnwrap.h"
#include "atlas/OverlapChecks.h"
#include "atlas/OverlapSegmentation.h"
#include "base/CoreLog.h"

#include <chrono>
#include <exception>
#include <vector>

namespace tsn {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(CommonProgressUpdate* progress, double percent) {
    if (!progress) return;
    std::lock_guard<std::mutex> guard(coreLock());
    progress->update(nullptr, percent);
}

Status runMethod(Chart& chart, const DoubleVector& positions, const UnwrapParams& params) {
    switch (params.method) {
    case UnwrapMethod::ForwardBijective: return unwrapChartForwardBijective(chart, positions);
    case UnwrapMethod::FixedBoundary: return unwrapChartFixedBoundary(chart, positions, nullptr);
    case UnwrapMethod::FastConformal: return unwrapChartFastConformal(chart, positions);
    case UnwrapMethod::Conformal: return unwrapConformal(chart, positions);
    // Any method without a case of its own lands here, the one solver that receives the vertex
    // weights and the weight factor.
    default: return unwrapIsometric(chart, positions, params.vertexWeights, params.weightFactor);
    }
}

// Runs body(i) for i in [0, n) on the core's workers; the first exception is
// kept and thrown again after the loop.
template <typename Body>
void parallelCharts(std::int64_t n, int chunk, Body body) {
    // An exception may not leave an OpenMP parallel region, so it is caught inside the iteration
    // and carried out by pointer. The remaining iterations still run, and later exceptions are
    // dropped.
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, chunk)
    for (std::int64_t i = 0; i < n; ++i) {
        try {
            body(std::size_t(i));
        } catch (...) {
            std::lock_guard<std::mutex> guard(coreLock());
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace

// success is only ever cleared, never set, so the caller must pass it in as true. An empty chart
// returns at once and leaves it unchanged. The core lock is taken inside when progress is
// reported, so it must not be held on entry.
void parameterizeChart(Chart& chart, const DoubleVector& positions, std::atomic<std::uint64_t>& processed,
                       std::uint64_t totalTriangles, const UnwrapParams& params, bool& success, double parameter,
                       CommonProgressUpdate* progress) {
    (void)parameter;
    if (chart.vertexIndices.empty()) return;
    // A chart without UV indices takes over its mesh vertex indices, so uvs needs a pair for every
    // mesh vertex, not just the chart's own: 15 position values are 5 vertices and give 10 UV
    // values.
    if (chart.uvIndices.empty()) {
        chart.uvIndices = chart.vertexIndices;
        chart.uvs.resize(positions.size() / 3 * 2, 0.0);
    }
    if (!runMethod(chart, positions, params).ok()) success = false;
    // A chart that failed still adds its triangles, so the percentage can reach 100 despite
    // failures.
    const std::uint64_t triangles = chart.vertexIndices.size() / 3;
    if (!progress || totalTriangles == 0) {
        processed.fetch_add(triangles);
        return;
    }
    // Counting and reporting under one lock: charts finish on several
    // threads, and a count reported after a later, larger one would move the
    // progress bar backwards.
    std::lock_guard<std::mutex> guard(coreLock());
    const std::uint64_t done = processed.fetch_add(triangles) + triangles;
    progress->update(nullptr, double(done) * 100.0 / double(totalTriangles));
}

Status unwrapCharts(ChartList& charts, const DoubleVector& positions, const UIntVector& polygonIds,
                    const UnwrapParams& params, UIntVector* triangleOrder, CommonProgressUpdate* progress) {
    if (charts.empty()) return Status();
    logInfo(4) << "Starting unwrapping." << std::endl;
    auto start = std::chrono::steady_clock::now();
    const std::size_t n = charts.size();
    std::uint64_t total = 0;
    // offsets[i] is the number of the chart's first triangle in the concatenation: charts of 4, 2
    // and 3 triangles give 0, 4 and 6, with a total of 9.
    std::vector<std::uint64_t> offsets(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        offsets[i] = total;
        total += charts.at(i).vertexIndices.size() / 3;
    }
    report(progress, 0.0);

    std::vector<char> unwrapped(n, 0);
    std::size_t unwrappedCount = 0;
    std::atomic<std::uint64_t> processed{0};
    parallelCharts(std::int64_t(n), 4, [&](std::size_t i) {
        bool success = true;
        parameterizeChart(charts.at(i), positions, processed, total, params, success, 0.0, progress);
        if (success) {
            // The lock is taken after parameterizeChart has returned, because that function locks
            // the same non-recursive mutex.
            std::lock_guard<std::mutex> guard(coreLock());
            ++unwrappedCount;
            unwrapped[i] = 1;
        }
    });
    // Only a complete failure is an error, and it returns before triangleOrder is written. Charts
    // that failed singly stay in the list and are left out of the overlap check.
    if (unwrappedCount == 0) return Status(Status::Error);
    if (unwrappedCount < n)
        logWarning(4) << (n - unwrappedCount) << " of " << n << " charts could not be unwrapped." << std::endl;
    logInfo(4) << "Unwrapping done, within " << secondsSince(start) << "s. "
               << (params.cutOverlappingPieces ? "Checking for UV overlaps." : "") << std::endl;

    if (params.cutOverlappingPieces && params.method != UnwrapMethod::FixedBoundary) {
        start = std::chrono::steady_clock::now();
        std::vector<char> overlapping(n, 0);
        bool someOverlap = false;
        parallelCharts(std::int64_t(n), 1, [&](std::size_t i) {
            if (!unwrapped[i] || !chartHasUVOverlap(charts.at(i))) return;
            std::lock_guard<std::mutex> guard(coreLock());
            overlapping[i] = 1;
            someOverlap = true;
        });
        logInfo(4) << "Overlap checking done, within " << secondsSince(start) << "s." << std::endl;
        logInfo(4) << (someOverlap ? "Fixing UV overlaps." : "No UV overlaps found.") << std::endl;
        start = std::chrono::steady_clock::now();
        std::vector<ChartList> pieces(n);
        for (ChartList& list : pieces) list.create();
        // Each iteration writes only its own entries of pieces and triangleLists, so the cutting
        // loop needs no lock for them.
        std::vector<std::vector<std::uint64_t>> triangleLists(triangleOrder ? n : 0);
        parallelCharts(std::int64_t(n), 1, [&](std::size_t i) {
            const std::uint64_t t = charts.at(i).vertexIndices.size() / 3;
            if (overlapping[i]) {
                const Chart& chart = charts.at(i);
                UIntVector chartIds;
                // Ids are used only if there is one for each chart triangle, and they are looked
                // up by concatenated position, not by the triangle number of the original mesh.
                if (polygonIds.size() == total) {
                    for (std::uint64_t k = 0; k < t; ++k) chartIds.push_back(polygonIds[offsets[i] + k]);
                }
                std::vector<std::vector<std::uint64_t>> faces;
                // The faces lists are copied unchanged next to entries of the form offsets[i] + k,
                // so they must hold numbers from the whole concatenation; the offset is passed in
                // for that.
                segmentOverlappingChart(chart, chartIds.empty() ? nullptr : &chartIds, pieces[i], faces, offsets[i]);
                std::atomic<std::uint64_t> own{0};
                for (std::size_t p = 0; p < pieces[i].size(); ++p) {
                    Chart& piece = pieces[i].at(p);
                    // A piece of one triangle is flattened again on its own and its outcome is
                    // ignored. The local counter and the null progress keep its triangle from
                    // being counted twice.
                    if (piece.vertexIndices.size() == 3) {
                        bool ignored = true;
                        parameterizeChart(piece, positions, own, 1, params, ignored, 0.0, nullptr);
                    }
                    if (triangleOrder && p < faces.size())
                        triangleLists[i].insert(triangleLists[i].end(), faces[p].begin(), faces[p].end());
                }
            } else if (triangleOrder) {
                for (std::uint64_t k = 0; k < t; ++k) triangleLists[i].push_back(offsets[i] + k);
            }
        });
        report(progress, 100.0);
        ChartList rebuilt;
        rebuilt.create();
        ChartList source;
        source.create();
        source.appendAll(charts);
        // The front of source is the chart i in question at each step, so both branches must take
        // that one entry out: appendRange by moving it, erase by discarding the chart its pieces
        // replace.
        for (std::size_t i = 0; i < n; ++i) {
            if (pieces[i].empty()) {
                rebuilt.appendRange(source, 0, 1);
            } else {
                rebuilt.appendAll(pieces[i]);
                source.erase(0, 1);
            }
        }
        charts.appendAll(rebuilt);
        if (triangleOrder) {
            triangleOrder->clear();
            // Joined in chart order, the lists match the rebuilt chart list. With charts of 4, 2
            // and 3 triangles, cutting the middle one into pieces with triangles 5 and 4 gives 0,
            // 1, 2, 3, 5, 4, 6, 7, 8.
            for (const auto& list : triangleLists)
                for (std::uint64_t entry : list) triangleOrder->push_back(std::uint32_t(entry));
        }
        if (charts.size() != n) logInfo(4) << "Overlaps fixed in " << secondsSince(start) << "s." << std::endl;
    } else if (triangleOrder) {
        triangleOrder->clear();
        // No chart was cut on this path, so the order is the identity.
        for (std::uint64_t k = 0; k < total; ++k) triangleOrder->push_back(std::uint32_t(k));
    }
    // Runs last and over the current list size, so pieces made by the overlap cutting are oriented
    // as well.
    parallelCharts(std::int64_t(charts.size()), 16, [&](std::size_t i) { orientChartUVs(charts.at(i)); });
    return Status();
}

} // namespace tsn
