#pragma once
// Chart segmentation: a triangle mesh is cut into charts by seeded best-first
// growing over the triangle adjacency, under the cut-angle, normal-cone,
// winding, non-manifold, disc-topology and budget rules, followed by the
// merging of small charts. Triangles of one primitive (one source polygon)
// are taken first and skip the angle rules.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/ProgressUpdate.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Axis and half-angle (radians) of a cone of triangle normals.
struct NormalCone {
    double axis[3] = {0.0, 0.0, 0.0};
    double halfAngle = 0.0;
};

struct ChartTopology {
    std::uint64_t vertexCount = 0;
    std::uint64_t edgeCount = 0;
    std::uint64_t faceCount = 0;
};

struct SegmentationOptions {
    bool interleaveGrowth = false;
    bool reservedFlag = true; // carried by the callers, not read by segmentation
    bool keepDiscTopology = false;
    std::uint64_t seedsPerRound = 1;
    std::uint64_t minDesiredChartCount = 1;
};

struct SegmentationSettings {
    double cutAngleDeg = 88.0;
    double chartAngleDeg = 130.0;
    bool keepDisc = false;
    std::uint64_t maxPrimitivesPerChart = 10000; // 0: no budget
};

// Marks a triangle that belongs to no chart yet.
constexpr std::uint64_t kUnassignedTriangle = 4294967295ull;

// Appends the charts of the mesh triangles to charts (emptied first unless
// keepExistingCharts). Normals (three per triangle), areas and centroids
// (three per triangle) are optional; primitive ids count when given and not
// empty, element t being the id of triangle t of indices. triangleOrder,
// when given, receives the mesh triangle of every chart triangle read chart
// after chart. One topology record is appended per chart grown.
void segmentCharts(const UIntVector& indices, const std::vector<double>* triangleNormals,
                   const std::vector<double>* triangleAreas, const DoubleVector& positions,
                   const DoubleVector* triangleCentroids, const UIntVector* primitiveIds,
                   std::uint64_t meshVertexCount, ChartList& charts, UIntVector* triangleOrder,
                   std::vector<ChartTopology>& topology, const SegmentationOptions& options,
                   const SegmentationSettings& settings, bool keepExistingCharts,
                   std::uint64_t& processedTriangles, std::uint64_t progressTotal, CommonProgressUpdate* progress,
                   bool initUVIndices, Metrics* metrics);

// Appends chartCount charts and distributes the triangles over them by label
// (each below chartCount), in triangle order.
void buildChartsFromLabels(const UIntVector& indices, ChartList& charts, UIntVector* triangleOrder,
                           std::uint64_t chartCount, const std::vector<std::uint64_t>& labels);

// uvIndices become the chart's vertex ids renumbered densely in increasing
// id order, uvs two zeros per UV vertex; nothing for a chart without corners.
void initChartUVIndices(Chart& chart);

// Up to `draws` distinct unassigned triangles, ascending. Every call draws
// the same sequence (minimal-standard generator seeded with 43048); a draw
// that hits an assigned or already chosen triangle is replaced by the first
// free triangle at or after the cursor, which then moves past it.
void pickSeedTriangles(std::uint64_t triangleCount, std::uint64_t draws, const std::vector<std::uint64_t>& labels,
                       std::vector<std::uint64_t>& seeds, std::uint64_t& cursor);

// One uniform draw from 0 to range - 1 with the given generator state.
std::uint64_t drawUniform(std::uint64_t range, std::uint64_t& state);

} // namespace tsn
