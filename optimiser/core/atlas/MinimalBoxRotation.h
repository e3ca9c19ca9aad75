#pragma once
// Turns a chart in its UV plane so that the smallest rectangle enclosing its
// border is aligned with the u and v axes (rotating calipers on the convex
// hull of the border loop through the leftmost border vertex).
#include "base/HandleLists.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

using BorderEdge = std::pair<std::uint32_t, std::uint32_t>;

// The chart's border edges (sides used by one triangle only) and the border
// loop through the border vertex of smallest u (ties: smallest v), running
// counter-clockwise from it.
void extractChartBorderLoop(const Chart& chart, std::vector<BorderEdge>& edges, std::vector<std::uint32_t>& loop);
// Convex hull of the loop, counter-clockwise from the loop's first vertex,
// with spikes (turns of almost 180 degrees) dropped.
void convexHullOfLoop(const Chart& chart, const std::vector<std::uint32_t>& loop, std::vector<std::uint32_t>& hull);
// Rotates the chart's UVs in place; a chart whose border loop has fewer than
// three vertices (a closed chart) is left unrotated.
void rotateChartToMinimalBox(Chart& chart);

} // namespace tsn
