#pragma once
// The turned (and, for the hierarchical packer, mirrored) variants of one
// chart that the packers rasterise and choose among, and the place chosen.
// Per-variant arrays are sized by the packer (4 or 8 variants).
#include "atlas/BitGrid.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

struct ChartVariants {
    std::vector<BitGrid> masks;                  // one-bit masks (fast packer)
    std::vector<std::vector<int>> cells;         // int masks (hierarchical packer)
    std::vector<std::vector<std::pair<int, int>>> outlines; // occupied cells next to free ones, per int mask
    std::vector<int> widths;
    std::vector<int> heights;
    std::vector<double> angles;  // turn of each variant, radians
    std::vector<int> covered;    // cells covered by each variant
    std::vector<double> factors; // extra shrink of each variant
    std::vector<bool> mirrored;  // variant mirrored before the turn
    int count = 0;               // variants rasterised
    int x = 0;
    int y = 0;
    int chosen = INT_MAX; // variant placed, INT_MAX until then

    void resize(std::size_t variants) {
        masks.resize(variants);
        cells.resize(variants);
        outlines.resize(variants);
        widths.assign(variants, 0);
        heights.assign(variants, 0);
        angles.assign(variants, 0.0);
        covered.assign(variants, 0);
        factors.assign(variants, 1.0);
        mirrored.assign(variants, false);
    }
};

} // namespace tsn
