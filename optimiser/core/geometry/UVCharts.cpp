/*
 * Concatenates charts into shared arrays, shifting each chart's UV indices past the UV vertices
 * already there.
 */
#include "geometry/UVCharts.h"

#include <algorithm>
#include <vector>

namespace tsn {

Status chartsToMeshArrays(const ChartList& charts, UIntVector& triangleIndices, UIntVector& uvIndices,
                          DoubleVector& uvValues) {
    for (std::size_t c = 0; c < charts.size(); ++c) {
        const Chart& chart = charts.at(c);
        triangleIndices.append(chart.vertexIndices);
        // Read before this chart's uvs are appended: with 8 reals held, base is 4 and local index
        // 2 becomes 6.
        const std::uint32_t base = std::uint32_t(uvValues.size() / 2);
        for (std::uint32_t local : chart.uvIndices) uvIndices.push_back(local + base);
        uvValues.append(chart.uvs);
    }
    return Status();
}

Status mergeChartsInto(const ChartList& charts, Chart& target) {
    // The whole list is checked before the first append, so a refusal leaves target unchanged.
    for (std::size_t c = 0; c < charts.size(); ++c)
        if (charts.get(c) == &target) return Status(Status::Failure);
    return chartsToMeshArrays(charts, target.vertexIndices, target.uvIndices, target.uvs);
}

} // namespace tsn
