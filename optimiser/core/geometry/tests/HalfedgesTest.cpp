/*
 * Checks on meshes small enough to trace by hand how a triangle index list becomes half-edge
 * links. The opposites table numbers half-edge k from corner k of the list and accepts odd
 * topology, while the full mesh build answers such input with code 1. Tests that go on to walk the
 * built links assert code 0 first, since the links mean nothing after a refusal.
 */
#include "geometry/Halfedges.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

// Stands for a missing opposite in the table and, as a corner, for a border half-edge in the built
// mesh.
constexpr std::uint32_t kNo = kNoIndex;

TEST(OppositeHalfedges, SingleTriangleHasBordersAndThreeEdges) {
    std::vector<std::uint32_t> opposite;
    std::vector<MeshEdge> edges;
    computeOppositeHalfedges(std::vector<std::uint32_t>{0, 1, 2}, 3, opposite, &edges);
    EXPECT_EQ(opposite, (std::vector<std::uint32_t>{kNo, kNo, kNo}));
    // Records are sorted by lower, then higher vertex, and end with the half-edge: number 2 runs
    // from vertex 2 to 0 but is stored as 0, 2.
    const std::vector<MeshEdge> expected{{0, 0, 1, 0}, {0, 0, 2, 2}, {0, 1, 2, 1}};
    EXPECT_EQ(edges, expected);
}

TEST(OppositeHalfedges, SharedEdgeAndCycles) {
    struct Case {
        std::vector<std::uint32_t> indices;
        std::size_t vertices;
        std::vector<std::uint32_t> opposite;
        std::size_t edgeCount;
    };
    // Three triangles on edge 1-2 link half-edges 1 to 3, 3 to 6 and 6 back to 1, so nine
    // half-edges leave 7 edges. In 0, 0, 1 half-edges 1 and 2 pair inside one triangle.
    const Case cases[] = {
        {{0, 1, 2, 2, 1, 3}, 4, {kNo, 3, kNo, 1, kNo, kNo}, 5},
        {{0, 1, 2, 1, 2, 3}, 4, {kNo, 3, kNo, 1, kNo, kNo}, 5},              // same direction still pairs
        {{0, 1, 2, 2, 1, 3, 1, 2, 4}, 5, {kNo, 3, kNo, 6, kNo, kNo, 1, kNo, kNo}, 7}, // three on one edge: a cycle
        {{0, 0, 1}, 2, {kNo, 2, 1}, 1},                                 // the a-a half-edge has no record
        {{}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> opposite;
        std::vector<MeshEdge> edges;
        computeOppositeHalfedges(c.indices, c.vertices, opposite, &edges);
        EXPECT_EQ(opposite, c.opposite);
        EXPECT_EQ(edges.size(), c.edgeCount);
    }
}

TEST(HalfedgeMesh, SingleTriangle) {
    HalfedgeMesh mesh;
    ASSERT_EQ(buildHalfedgeMesh(UIntVector{0, 1, 2}, 3, mesh).code(), 0);
    // Two half-edges per edge; here the odd ones are the border side.
    ASSERT_EQ(mesh.halfedges.size(), 6u);
    EXPECT_EQ(mesh.halfedges[0].corner, 1u);
    EXPECT_EQ(mesh.halfedges[2].corner, 2u);
    EXPECT_EQ(mesh.halfedges[4].corner, 0u);
    for (int h : {1, 3, 5}) EXPECT_EQ(mesh.halfedges[std::size_t(h)].corner, kNo);
    EXPECT_TRUE(mesh.isManifold);
    EXPECT_EQ(mesh.boundaryLoops, (std::vector<std::uint32_t>{1}));
    // The border loop is closed and runs against the triangle.
    std::uint32_t h = 1;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(mesh.halfedges[mesh.halfedges[h].next].prev, h);
        h = mesh.halfedges[h].next;
    }
    EXPECT_EQ(h, 1u);
}

TEST(HalfedgeMesh, RefusedInputs) {
    struct Case {
        std::vector<std::uint32_t> indices;
        std::size_t vertices;
    };
    const Case cases[] = {
        {{0, 1, 2, 1, 2, 3}, 4},          // flipped edge
        {{0, 1, 2, 2, 1, 3, 1, 2, 4}, 5}, // three triangles on an edge
        {{0, 1, 2}, 4},                   // vertex 3 unused
        {{}, 1},
    };
    for (const Case& c : cases) {
        HalfedgeMesh mesh;
        EXPECT_EQ(buildHalfedgeMesh(UIntVector(c.indices), c.vertices, mesh).code(), 1);
    }
    // Without vertices none can be unused, so the empty list passes here but not with one vertex
    // above.
    HalfedgeMesh empty;
    EXPECT_EQ(buildHalfedgeMesh(UIntVector{}, 0, empty).code(), 0);
}

TEST(HalfedgeMesh, BowTieHasTwoLoopsAndANonManifoldVertex) {
    // Two fans meeting only in vertex 0.
    HalfedgeMesh mesh;
    // A vertex shared by two fans is flagged, not refused as an edge with three triangles is.
    ASSERT_EQ(buildHalfedgeMesh(UIntVector{0, 1, 2, 0, 3, 4}, 5, mesh).code(), 0);
    EXPECT_FALSE(mesh.isManifold);
    EXPECT_FALSE(mesh.vertexIsManifold[0]);
    for (int v = 1; v < 5; ++v) EXPECT_TRUE(mesh.vertexIsManifold[std::size_t(v)]);
    ASSERT_EQ(mesh.boundaryLoops.size(), 2u);
    // Each loop has three border half-edges.
    for (std::uint32_t start : mesh.boundaryLoops) {
        std::uint32_t h = start;
        // The cap of 10 turns a walk that misses its start into a failed length check instead of
        // an endless loop.
        int length = 0;
        do {
            EXPECT_EQ(mesh.halfedges[h].corner, kNo);
            h = mesh.halfedges[h].next;
            ++length;
        } while (h != start && length < 10);
        EXPECT_EQ(length, 3);
    }
}

TEST(HalfedgeMesh, ClosedTetrahedronHasNoBorder) {
    HalfedgeMesh mesh;
    // Each edge is run once in both directions, as 0 to 2 in the first triangle and 2 to 0 in the
    // last.
    ASSERT_EQ(buildHalfedgeMesh(UIntVector{0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}, 4, mesh).code(), 0);
    EXPECT_TRUE(mesh.isManifold);
    EXPECT_TRUE(mesh.boundaryLoops.empty());
    for (const Halfedge& h : mesh.halfedges) EXPECT_NE(h.corner, kNo);
}

} // namespace
} // namespace tsn
