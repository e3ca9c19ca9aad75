#pragma once
// Conservative rasterisation of a chart's UV triangles into a one-bit grid:
// every cell a triangle touches, also only at an edge or corner, is set.
#include "atlas/BitGrid.h"
#include "base/HandleLists.h"
#include "geometry/Predicates2D.h"

#include <cstdint>

namespace tsn {

// Grid over the chart's UV box at the given cells per UV unit, each side at
// least one cell; covered counts the set cells.
void rasteriseChart(const Chart& chart, double cellsPerUnitU, double cellsPerUnitV, BitGrid& grid,
                    int& width, int& height, int& covered);

// Sets the cells of grid that triangle a, b, c touches, with box mapped onto
// the whole grid; returns the number of cells it newly set. Only the cells
// near the triangle are tested, row by row, unless it is too thin for that
// to be safe; tested, when given, grows by the number of cells tested.
int rasteriseTriangle(UVPoint a, UVPoint b, UVPoint c, const UVBox& box, BitGrid& grid,
                      std::uint64_t* tested = nullptr);

} // namespace tsn
