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

// The rasterisers' cell test: cell (column, row) of a width x height grid over
// the unit square is touched by the triangle p with box [loU, hiU] x [loV, hiV]
// when the box lies inside the cell, the cell's centre lies in the triangle,
// or a triangle edge crosses a cell edge.
inline bool cellTouchesTriangle(long column, long row, double width, double height, const UVPoint p[3], double loU,
                                double loV, double hiU, double hiV) {
    const double x0 = column / width, x1 = (column + 1) / width, y0 = row / height, y1 = (row + 1) / height;
    if (x0 <= loU && y0 <= loV && hiU <= x1 && hiV <= y1) return true;
    if (pointInTriangle2D({(column + 0.5) / width, (row + 0.5) / height}, p[0], p[1], p[2], 0.0)) return true;
    const UVPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int e = 0; e < 3; ++e) {
        for (int s = 0; s < 4; ++s) {
            if (segmentsIntersect2D(p[e], p[(e + 1) % 3], corners[s], corners[(s + 1) % 4], 0.0)) return true;
        }
    }
    return false;
}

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
