#pragma once
// The fast packer: charts scaled to their surface size, largest first, are
// rasterised in up to four turns into one-bit masks and placed one after
// another on a one-bit atlas where they grow its used box least; the layout
// is then mapped into the unit square with half a gap of margin.
#include "atlas/BitGrid.h"
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/ProgressUpdate.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

// Candidate positions of a placement window one thread gets at least: about
// a millisecond of search (a window costs about a quarter of a nanosecond
// per position), so that the windows of a usual atlas (512 x 512 cells at
// the default resolution and gap) are searched on one thread, and only the
// windows of atlases larger than 2048 x 2048 share their rows out.
inline constexpr std::uint64_t kPlacementPositionsPerThread = std::uint64_t{1} << 22;

// Best (x, cost) of every atlas row of one search; kept by one packing call
// and reused by all its searches.
using PlacementRows = std::vector<std::pair<int, int>>;

// Smallest growth of the atlas's used box over the positions (x, y) of the
// window [x0, x1] x [y0, y1] at which mask, grown by the atlas's padding,
// fits; a position names the grown mask's corner. Improves bestCost, bestX
// and bestY only when strictly smaller (lowest row, then leftmost column win
// ties) and returns whether it did; perfect tells whether bestCost is 0.
// The result does not depend on positionsPerThread, which only sets how
// many threads search the window.
bool findPlacement(int x0, int x1, int y0, int y1, const RasterAtlas& atlas, const BitGrid& mask, int& bestCost,
                   int& bestX, int& bestY, bool& perfect, PlacementRows& rows,
                   std::uint64_t positionsPerThread = kPlacementPositionsPerThread);

// charts is reordered (largest first) and shortened: charts without a usable
// area get all-zero UVs and leave it. chartAreas holds the 3-D area of every
// chart by its place on entry. pixelDistance is the gap in cells at the full
// resolution; aspect the target's width over its height. Progress runs 0,
// up to 15 while variants are made, to 100 while charts are placed.
void packChartsFast(std::vector<Chart*>& charts, const DoubleVector& chartAreas, int pixelDistance, int resolution,
                    CommonProgressUpdate* progress, Metrics* metrics, double aspect);

} // namespace tsn
