#include "atlas/UVTriangleOverlap.h"

#include "geometry/Predicates2D.h"

#include <cstdint>

namespace tsn {
namespace {

// Corners inside by more than this barycentric margin, and edge crossings
// at least this far from the ends, count as overlap.
constexpr double kMargin = 0.001;

struct SharedEdge {
    int aFirst, aSecond; // which corners of A equal which corners of B
    int bFirst, bSecond;
    int s, e, oa, ob;    // as corner positions: s, e, oa in A, ob in B
};

// The nine ways an edge of A can run backwards along an edge of B, in the
// order they are tried: (a_i = b_j and a_k = b_l), then start s and end e of
// the edge in A and the corners opposite it.
constexpr SharedEdge kSharedEdges[9] = {
    {0, 1, 1, 0, 0, 1, 2, 2}, {0, 1, 2, 1, 0, 1, 2, 0}, {0, 1, 0, 2, 0, 1, 2, 1},
    {1, 2, 1, 0, 1, 2, 0, 2}, {1, 2, 2, 1, 1, 2, 0, 0}, {1, 2, 0, 2, 1, 2, 0, 1},
    {2, 0, 1, 0, 2, 0, 1, 2}, {2, 0, 2, 1, 2, 0, 1, 0}, {2, 0, 0, 2, 2, 0, 1, 1},
};

UVPoint point(const DoubleVector& uvs, std::uint32_t i) { return {uvs[2 * i], uvs[2 * i + 1]}; }

} // namespace

bool uvTrianglesOverlap(const UIntVector& indices, const DoubleVector& uvs, std::size_t a, std::size_t b) {
    const std::uint32_t ta[3] = {indices[3 * a], indices[3 * a + 1], indices[3 * a + 2]};
    const std::uint32_t tb[3] = {indices[3 * b], indices[3 * b + 1], indices[3 * b + 2]};

    // The same triangle twice, in the same turning sense: every edge is
    // shared the same way round, which the tests below cannot see.
    for (int r = 0; r < 3; ++r) {
        if (ta[0] == tb[r] && ta[1] == tb[(r + 1) % 3] && ta[2] == tb[(r + 2) % 3]) return true;
    }

    for (const SharedEdge& edge : kSharedEdges) {
        if (ta[edge.aFirst] != tb[edge.bFirst] || ta[edge.aSecond] != tb[edge.bSecond]) continue;
        const std::uint32_t oa = ta[edge.oa], ob = tb[edge.ob];
        if (oa == ob) return true; // the same triangle
        const UVPoint s = point(uvs, ta[edge.s]), e = point(uvs, ta[edge.e]);
        const UVPoint pa = point(uvs, oa), pb = point(uvs, ob);
        const double du = e.u - s.u, dv = e.v - s.v;
        const double sideA = du * (pa.v - s.v) - dv * (pa.u - s.u);
        const double sideB = du * (pb.v - s.v) - dv * (pb.u - s.u);
        return sideA * sideB > 0.0;
    }

    const UVPoint pa[3] = {point(uvs, ta[0]), point(uvs, ta[1]), point(uvs, ta[2])};
    const UVPoint pb[3] = {point(uvs, tb[0]), point(uvs, tb[1]), point(uvs, tb[2])};
    for (const UVPoint& p : pa) {
        if (pointInTriangle2D(p, pb[0], pb[1], pb[2], -kMargin)) return true;
    }
    for (const UVPoint& p : pb) {
        if (pointInTriangle2D(p, pa[0], pa[1], pa[2], -kMargin)) return true;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (segmentsIntersect2D(pa[i], pa[(i + 1) % 3], pb[j], pb[(j + 1) % 3], kMargin)) return true;
        }
    }
    return false;
}

bool chartTrianglesOverlap(const Chart& chart, std::size_t a, std::size_t b) {
    return uvTrianglesOverlap(chart.uvIndices, chart.uvs, a, b);
}

} // namespace tsn
