#pragma once
// The cells of one grid row that a triangle can touch, for the conservative
// rasterisers. They test a cell with three predicates: the triangle's box
// inside the cell, the cell centre inside the triangle, and a triangle edge
// crossing a cell edge. Testing every cell of the triangle's box costs the
// box's area, which for a long thin triangle across a chart is far more than
// the few cells it touches; the spans bound the cells to test per row.
//
// A span holds every cell whose closed square lies within a margin of the
// triangle, and also the cells that the edge-crossing predicate takes for an
// edge parallel to an axis: it reports parallel segments as crossing when
// the cell edge lies within about 0.0142 of the edge's length of the edge's
// line, in a narrow cone around it. The margin is 1/64 cell plus how far the
// centre predicate's rounding may reach, which grows with the triangle's
// thinness; past 64 cells the triangle is not bounded and the caller tests
// its whole box.
#include "geometry/Predicates2D.h"

namespace tsn {

class TriangleCellSpans {
public:
    // p: the corners in the grid's unit square (the grid maps [0, 1]^2 onto
    // width x height cells), in the order the predicates get them.
    TriangleCellSpans(const UVPoint p[3], double width, double height);

    // False when the whole box must be tested.
    bool bounded() const { return bounded_; }

    // The columns [first, last] of row that may hold touched cells, clamped
    // to [minColumn, maxColumn]; first > last when the row holds none.
    void columns(long row, long minColumn, long maxColumn, long& first, long& last) const;

private:
    struct Band {
        double lowU, highU, lowV, highV; // in cells
    };

    UVPoint cells_[3]; // the corners in cell units
    Band bands_[3];
    int bandCount_ = 0;
    double margin_ = 0.0; // in cells
    bool bounded_ = true;
};

} // namespace tsn
