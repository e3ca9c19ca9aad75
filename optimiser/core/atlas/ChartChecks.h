#pragma once
// Validation, vertex-mask and compaction utilities over charts and index
// arrays.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "geometry/Halfedges.h"

#include <cstddef>
#include <vector>

namespace tsn {

// True when every value is finite (true when empty).
bool allFinite(const DoubleVector& values);
// True when every entry of the triangle index array is below count.
bool indicesBelow(const UIntVector& indices, std::size_t count);
// Every vertex index below vertexCount, every UV index below uvs / 2 and
// every UV finite.
bool isChartValid(const Chart& chart, std::size_t vertexCount);
// Every entry of the list holds a chart and that chart is valid.
bool areChartsValid(const ChartList& charts, std::size_t vertexCount);
// Exactly one boundary loop and triangles + UV vertices - edges = 1, with the
// half-edge structure built over the chart's UV triangles.
bool isDiscChart(const Chart& chart, const HalfedgeMesh& mesh);

// Sets the bit of every index entry; the mask must already cover them.
void markUsedVertices(std::vector<bool>& mask, const UIntVector& indices);
// Resizes the mask to vertexCount, clears it and marks the used entries.
void usedVertexMask(std::vector<bool>& mask, std::size_t vertexCount, const UIntVector& indices);
// Over the chart's UV vertices: both end vertices of every border side.
void chartBorderVertexMask(const Chart& chart, std::vector<bool>& mask);
// Keeps the positions (three values) and UVs (two values) of the marked
// vertices, in order, and renumbers indices accordingly. positions and uvs
// may be null.
void removeUnusedVertices(const std::vector<bool>& mask, DoubleVector* positions, DoubleVector* uvs,
                          UIntVector& indices);
// destination = the (u, v) pairs of the marked vertices of source, in order.
void gatherMarkedUVs(const DoubleVector& source, const std::vector<bool>& mask, DoubleVector& destination);

} // namespace tsn
