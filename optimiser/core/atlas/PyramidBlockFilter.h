#pragma once
// Rules out, by whole-word tests on a one-bit copy of a cell pyramid's level
// 0, the blocks of level-0 positions below one pyramid cell where the
// pyramid search could reach no candidate, so that their cells are not
// descended one by one. Every candidate puts the mask's occupied cells on
// free cells: a level-0 candidate fits, and the corner of an all-free window
// has the whole mask box free below the window (also where the window is cut
// short at the atlas's right or bottom end, and the mask may still not fit
// there). A block where no position puts the occupied cells on free cells
// therefore holds no candidate, and the search comes out as without the
// filter. The runs must hold every occupied cell of the mask searched with
// (its outline is a subset of them).
#include "atlas/BitGrid.h"
#include "atlas/CellPyramid.h"

#include <vector>

namespace tsn {

struct PyramidBlockFilter {
    static constexpr int kLevel = 4;
    static constexpr int kSide = 1 << kLevel;

    const BitGrid* occupied = nullptr; // level 0, set where a chart lies
    const MaskRuns* runs = nullptr;    // the mask's occupied cells
    int w = 0;                         // the mask's size
    int h = 0;

    // Whether the filter's reasoning holds on the pyramid: every level up to
    // kLevel halves the one below it exactly.
    static bool applies(const CellPyramid& pyramid);
    // Whether the block of kSide x kSide positions with its first at
    // (ax, ay) may hold a candidate; true wherever the test does not apply.
    bool mayHoldCandidate(int ax, int ay) const;
};

// Level 0 of the pyramid as one bit per cell, set where a chart lies.
void occupiedBits(const CellPyramid& pyramid, BitGrid& bits);
// The occupied cells (not CellPyramid::kFree) of a w x h int mask.
void maskBits(const std::vector<int>& cells, int w, int h, BitGrid& bits);

} // namespace tsn
