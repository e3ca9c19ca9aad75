#pragma once
// The hierarchical packer: charts scaled to their surface size, largest
// first, in 4 turns (and 4 mirrored turns with mirror) rasterised into int
// masks with a padding margin, placed one after another on a cell pyramid
// where they grow the square of the used box's larger side least, nearest
// the origin; the layout is then mapped into [r, 1 - r] on both axes.
#include "atlas/CellPyramid.h"
#include "atlas/ChartVariants.h"
#include "atlas/PyramidBlockFilter.h"
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/ProgressUpdate.h"

#include <vector>

namespace tsn {

// The best place found so far for one variant.
struct PyramidBest {
    int cost = INT_MAX;
    int found = INT_MAX; // INT_MAX while nothing was found
    double distance = 0.0;
    int x = INT_MAX;
    int y = INT_MAX;
};

// Descends the pyramid from cell (x, y) of level k: windows that cannot
// hold the mask are skipped, all-free windows and level-0 fits are
// candidates. Cells none of whose positions could beat best are passed
// over, and so are the blocks the filter (when given) rules out; best ends
// as without either cut. Returns whether a candidate was reached.
bool searchPyramid(const CellPyramid& pyramid, int x, int y, int level, const std::vector<int>& mask,
                   const std::vector<std::pair<int, int>>& outline, int w, int h, int covered, PyramidBest& best,
                   const PyramidBlockFilter* filter = nullptr);

// charts is reordered (largest area first) and shortened: charts without a
// usable area get all-zero UVs and leave it. The pyramid is the caller's
// (reset when not empty) and keeps the final layout. padding is the relative
// margin r: every packed UV ends in [r, 1 - r].
void packChartsHierarchical(std::vector<Chart*>& charts, const DoubleVector& chartAreas, bool mirror,
                            CellPyramid& pyramid, CommonProgressUpdate* progress, Metrics* metrics, double aspect,
                            double padding);

} // namespace tsn
