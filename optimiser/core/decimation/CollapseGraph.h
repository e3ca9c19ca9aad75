#pragma once
// Queries and updates of the collapse graph that do not depend on the
// attributes a run carries: the triangles of an edge, border tests, seam
// neighbourhoods, face-label tests, the link test and the vertex merge.
#include "decimation/DecimationContext.h"

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace tsn {

inline bool isLive(const CollapseEdge& e) { return e.vertexA != e.vertexB; }
inline bool isReal(const CollapseEdge& e) { return e.halfedge != -1; }
bool isBorderEdge(const DecimationContext& context, const CollapseEdge& e);
bool isBorderVertex(const DecimationContext& context, std::uint32_t v);
bool hasLiveRealEdge(const CollapseVertex& v);

// Visits the triangles on the edge: the half-edge's, then around its cycle
// (none for a virtual edge).
template <class Visit>
void forEachEdgeTriangle(const DecimationContext& context, const CollapseEdge& e, Visit&& visit) {
    if (e.halfedge == -1) return;
    const std::int32_t h = e.halfedge;
    visit(std::uint32_t(h) / 3);
    const std::int32_t* opposite = context.opposite.data();
    std::int32_t x = opposite[std::size_t(h)];
    std::size_t guard = context.opposite.size();
    while (x != -1 && x != h && guard-- > 0) {
        visit(std::uint32_t(x) / 3);
        x = opposite[std::size_t(x)];
    }
}
// Appends the triangles on the edge, in the order above.
void appendEdgeTriangles(const DecimationContext& context, const CollapseEdge& e, std::vector<std::uint32_t>& out);
bool edgeHasTriangle(const DecimationContext& context, const CollapseEdge& e, std::uint32_t triangle);

// The labels of the faces at a vertex record, ascending and distinct.
std::vector<std::uint32_t> collectVertexLabels(const DecimationContext& context, const CollapseVertex& vertex);
// True without label preservation; otherwise both representatives must touch
// faces and their smallest labels must agree.
bool sameFaceLabel(std::uint32_t a, std::uint32_t b, const DecimationContext& context);

// The seam partners of edge (a, b): edges between the two rings and virtual
// edges made for ring members that share a neighbour, and the live ring
// members that got no partner (each set ascending).
struct CollapseNeighbourhood {
    std::vector<CollapseEdge*> partners;
    std::vector<std::uint32_t> unpairedA;
    std::vector<std::uint32_t> unpairedB;
    std::deque<CollapseEdge> ownedEdges;
};
void gatherCollapseNeighbourhood(CollapseNeighbourhood& result, const DecimationContext& context, std::uint32_t a,
                                 std::uint32_t b);
void destroyCollapseNeighbourhood(CollapseNeighbourhood& result);

// With topology preserved: the pairs of edges from a and b that meet in a
// vertex are all accounted for by removed triangles (or tolerated along a
// border).
bool linkConditionHolds(const DecimationContext& context, const CollapseEdge& e, const CollapseVertex& a,
                        const CollapseVertex& b, const std::vector<std::uint32_t>& removedTriangles);

// True when one triangle of edge e (between two border vertices, each on
// two border edges) is an ear: its tip is a seam copy with no other
// triangle, so the border runs from one end over the tip to the other, and
// both of those border edges run along the seam (another copy of the tip
// has an edge to that end). The collapse then takes the ear and its tip
// away without pinching the surface or cutting its own border, and the
// tip's point stays in its other copies: this is how the fans at the poles
// of a UV sphere as exporters write it (a pole copy per triangle, each a
// seam copy of the others) shrink.
bool removesSeamCopyEar(const DecimationContext& context, const CollapseEdge& e);

// True when the triangles that a collapse removes (the first `lists` lists
// of `removed`) leave a corner other than the collapsing ends (`ends`)
// without a triangle while no seam copy of that corner keeps one:
// the surface would lose the point, and the piece of surface around it. A
// seam side is an open edge of the indexed mesh, so the border tests take a
// thin piece of one chart hanging on its seam (a triangle whose other two
// edges lie on the surface's own border) for a border ear; over the surface
// its base is an interior edge between border vertices, which would pinch.
bool removalUncoversPoint(const DecimationContext& context, const std::vector<std::vector<std::uint32_t>>& removed,
                          std::size_t lists, const std::vector<std::uint32_t>& ends);

// Merges b into a in the graph; returns 1, or 2 when a is left without edges.
int mergeVertices(std::uint32_t a, std::uint32_t b, DecimationContext& context,
                  const std::vector<std::uint32_t>& removedTriangles, std::set<std::uint32_t>& isolated);

} // namespace tsn
