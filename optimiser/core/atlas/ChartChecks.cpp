/*
 * Checks charts before they are used and drops vertices that a mask leaves unmarked. The validity
 * tests build on each other, from single values and indices up to a whole list. The mask functions
 * mark vertices by index without a bounds test, so indices have to be checked first. Such a mask
 * then drives removeUnusedVertices, which compacts in place, or gatherMarkedUVs, which copies into
 * another array.
 */
#include "atlas/ChartChecks.h"

#include <cmath>
#include <cstdint>

namespace tsn {

bool allFinite(const DoubleVector& values) {
    for (double x : values) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

bool indicesBelow(const UIntVector& indices, std::size_t count) {
    for (std::uint32_t i : indices) {
        if (i >= count) return false;
    }
    return true;
}

bool isChartValid(const Chart& chart, std::size_t vertexCount) {
    // The two index lists have different limits: the caller's vertex count for one, the chart's
    // own UV pairs for the other.
    return indicesBelow(chart.vertexIndices, vertexCount) && indicesBelow(chart.uvIndices, chart.uvs.size() / 2) &&
           allFinite(chart.uvs);
}

bool areChartsValid(const ChartList& charts, std::size_t vertexCount) {
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const Chart* chart = charts.get(i);
        if (chart == nullptr || !isChartValid(*chart, vertexCount)) return false;
    }
    return true;
}

bool isDiscChart(const Chart& chart, const HalfedgeMesh& mesh) {
    if (mesh.boundaryLoops.size() != 1) return false;
    const std::int64_t triangles = static_cast<std::int64_t>(chart.uvIndices.size() / 3);
    const std::int64_t vertices = static_cast<std::int64_t>(chart.uvs.size() / 2);
    const std::int64_t edges = static_cast<std::int64_t>(mesh.halfedges.size() / 2);
    // One boundary loop and an Euler characteristic of 1 make a connected surface a disc: a square
    // of two triangles gives 2 + 4 - 5 = 1. An unused UV vertex would raise the sum, so there must
    // be none.
    return triangles + vertices - edges == 1;
}

// Existing marks are kept, so several index lists can be gathered into one mask.
void markUsedVertices(std::vector<bool>& mask, const UIntVector& indices) {
    for (std::uint32_t i : indices) mask[i] = true;
}

void usedVertexMask(std::vector<bool>& mask, std::size_t vertexCount, const UIntVector& indices) {
    mask.assign(vertexCount, false);
    markUsedVertices(mask, indices);
}

void chartBorderVertexMask(const Chart& chart, std::vector<bool>& mask) {
    const std::size_t uvCount = chart.uvs.size() / 2;
    mask.assign(uvCount, false);
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(chart.uvIndices, uvCount, opposite, nullptr);
    for (std::size_t k = 0; k < opposite.size(); ++k) {
        if (opposite[k] != kNoIndex) continue;
        // The next corner of the same triangle, wrapping at its end: corner 5 leads to 3. A
        // halfedge without an opposite is on the border, so both its ends are marked.
        const std::size_t next = 3 * (k / 3) + (k + 1) % 3;
        mask[chart.uvIndices[k]] = true;
        mask[chart.uvIndices[next]] = true;
    }
}

void removeUnusedVertices(const std::vector<bool>& mask, DoubleVector* positions, DoubleVector* uvs,
                          UIntVector& indices) {
    std::vector<std::uint32_t> removedUpTo(mask.size());
    std::uint32_t removed = 0;
    std::size_t kept = 0;
    for (std::size_t v = 0; v < mask.size(); ++v) {
        if (mask[v]) {
            if (positions != nullptr && kept != v) {
                // Moving entries down in place is possible because kept never passes v, so nothing
                // unread is overwritten.
                for (std::size_t j = 0; j < 3; ++j) (*positions)[3 * kept + j] = (*positions)[3 * v + j];
            }
            if (uvs != nullptr && kept != v) {
                for (std::size_t j = 0; j < 2; ++j) (*uvs)[2 * kept + j] = (*uvs)[2 * v + j];
            }
            ++kept;
        } else {
            ++removed;
        }
        removedUpTo[v] = removed;
    }
    if (removed == 0) return;
    if (positions != nullptr) positions->resize(3 * kept);
    if (uvs != nullptr) uvs->resize(2 * kept);
    // For the mask 1, 0, 1, 0, 1 removedUpTo is 0, 1, 1, 2, 2, so index 4 becomes 2. Each index
    // must refer to a marked vertex.
    for (std::uint32_t& i : indices) i -= removedUpTo[i];
}

void gatherMarkedUVs(const DoubleVector& source, const std::vector<bool>& mask, DoubleVector& destination) {
    // Cleared before source is read, so the two must be different arrays.
    destination.clear();
    for (std::size_t v = 0; v < mask.size() && 2 * v + 1 < source.size(); ++v) {
        if (!mask[v]) continue;
        destination.push_back(source[2 * v]);
        destination.push_back(source[2 * v + 1]);
    }
}

} // namespace tsn
