#include <gtest/gtest.h>

#include "decimation/CollapseStep.h"
#include "decimation/SurfaceOpening.h"

#include "geometry/Halfedges.h"

#include <algorithm>
#include <random>
#include <set>

namespace {

// The collapse graph of a small mesh, set up as the driver does (edge-length
// method unless quadrics are asked for; no normalisation).
struct Graph {
    tsn::DecimationParams params;
    std::vector<tsn::DecimationStage> stages;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    std::vector<tsn::CollapseEdge> edges;
    tsn::DecimationContext c;
    std::vector<tsn::CollapseCandidate> queue;

    Graph(std::vector<double> p, std::vector<std::uint32_t> i) : positions(std::move(p)), indices(std::move(i)) {
        c.params = &params;
        c.stages = &stages;
        c.positions = &positions;
        c.indices = &indices;
        const std::size_t n = positions.size() / 3;
        c.vertices.resize(n);
        for (std::size_t v = 0; v < n; ++v) c.vertices[v].id = std::uint32_t(v);
        c.mergedInto.assign(n, tsn::kNoMerge);
        std::vector<std::uint32_t> opposite;
        std::vector<tsn::MeshEdge> list;
        tsn::computeOppositeHalfedges(indices, n, opposite, &list);
        c.opposite.assign(opposite.begin(), opposite.end());
        for (const tsn::MeshEdge& e : list) edges.push_back({0, e.lowVertex, e.highVertex, std::int32_t(e.halfedge)});
        for (tsn::CollapseEdge& e : edges) {
            c.vertices[e.vertexA].edges.push_back(&e);
            c.vertices[e.vertexB].edges.push_back(&e);
        }
    }
    tsn::CollapseEdge& edge(std::uint32_t a, std::uint32_t b) {
        for (tsn::CollapseEdge& e : edges)
            if (e.vertexA == std::min(a, b) && e.vertexB == std::max(a, b)) return e;
        throw std::runtime_error("no such edge");
    }
    tsn::CollapsePlacement<3> at(double x, double y, double z) {
        tsn::CollapsePlacement<3> p;
        p.target = {x, y, z};
        return p;
    }
};

// 3 x 3 grid vertices (0..8, row by row) in the plane z = 0, centre 4.
Graph grid() {
    std::vector<double> p;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) p.insert(p.end(), {double(x), double(y), 0.0});
    std::vector<std::uint32_t> i;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) {
            const std::uint32_t a = 3 * y + x, b = a + 1, c = a + 3, d = c + 1;
            i.insert(i.end(), {a, b, d, a, d, c});
        }
    return Graph(std::move(p), std::move(i));
}

Graph octahedron() {
    return Graph({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
                 {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});
}

TEST(CollapseStepTest, InteriorEdgeOfAClosedMeshRemovesOneVertexAndTwoFaces) {
    Graph g = octahedron();
    std::uint64_t v = 9, f = 9, u = 9;
    tsn::CollapseEdge& e = g.edge(0, 4);
    ASSERT_TRUE(tsn::tryCollapseEdge<3>(e, g.c, g.queue, v, f, u));
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(f, 2u);
    EXPECT_EQ(u, 1u);
    EXPECT_EQ(g.c.vertices[4].collapsedInto, &g.c.vertices[0]);
    EXPECT_EQ(g.c.mergedInto[4], 0u);
    EXPECT_EQ(g.c.mergedInto[0], tsn::kNoMerge);
    EXPECT_FALSE(g.queue.empty());
    // Every live edge of the survivor has a fresh candidate with its stamp.
    for (const tsn::CollapseEdge* x : g.c.vertices[0].edges) {
        if (x->vertexA == x->vertexB) continue;
        bool found = false;
        for (const tsn::CollapseCandidate& q : g.queue) found = found || (q.edge == x && q.stamp == x->stamp);
        EXPECT_TRUE(found);
    }
    // A candidate for the same, now dead edge is consumed with a new stamp.
    const std::int32_t stamp = e.stamp;
    ASSERT_TRUE(tsn::tryCollapseEdge<3>(e, g.c, g.queue, v, f, u));
    EXPECT_EQ(v + f + u, 0u);
    EXPECT_EQ(e.stamp, stamp + 1);
}

TEST(CollapseStepTest, LegalityRefusesFoldsDegenerationsAndInteriorBorderJoins) {
    {
        Graph g = grid();
        std::vector<std::uint32_t> removed;
        EXPECT_TRUE(tsn::collapseIsLegal<3>(g.edge(4, 8), g.c, g.at(1.5, 1.5, 0), removed, 0.01));
        EXPECT_EQ(removed.size(), 2u);
    }
    {
        Graph g = grid();
        std::vector<std::uint32_t> removed;
        // Past corner 0: the faces at 0 turn over.
        EXPECT_FALSE(tsn::collapseIsLegal<3>(g.edge(4, 8), g.c, g.at(-1, -1, 0), removed, 0.01));
    }
    {
        // Border edge 0-1 moved far out of the plane: the faces turn by more
        // than 45 degrees (refused at 0.7, allowed at 0.01).
        Graph g = grid();
        std::vector<std::uint32_t> removed;
        EXPECT_FALSE(tsn::collapseIsLegal<3>(g.edge(0, 1), g.c, g.at(0.5, 0, 1.5), removed, 0.7));
        removed.clear();
        EXPECT_TRUE(tsn::collapseIsLegal<3>(g.edge(0, 1), g.c, g.at(0.5, 0, 0.5), removed, 0.01));
    }
    {
        // Edge 0-4 is interior, 0 is a border vertex, 4 is not: allowed. In a
        // 2 x 1 strip every diagonal joins two border vertices: refused with
        // topology preserved, allowed without.
        Graph g = grid();
        std::vector<std::uint32_t> removed;
        EXPECT_TRUE(tsn::collapseIsLegal<3>(g.edge(0, 4), g.c, g.at(0.5, 0.5, 0), removed, 0.01));
        Graph strip({0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0}, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4});
        removed.clear();
        EXPECT_FALSE(tsn::collapseIsLegal<3>(strip.edge(1, 4), strip.c, strip.at(1, 0.5, 0), removed, 0.01));
        strip.params.preserveTopology = false;
        removed.clear();
        EXPECT_TRUE(tsn::collapseIsLegal<3>(strip.edge(1, 4), strip.c, strip.at(1, 0.5, 0), removed, 0.01));
    }
}

// A triangle that is degenerate before the collapse has no orientation to
// lose: staying degenerate, or opening up facing the triangles around it, does
// not refuse the collapse; opening up against them does, and a thin triangle
// that is not degenerate still refuses to turn over.
TEST(CollapseStepTest, DegenerateTrianglesRefuseOnlyWhenTheyOpenUpInward) {
    struct Case {
        const char* what;
        double x9, y9, x10, y10; // corners 9 and 10 of the triangle 8-10-9 at the grid's corner 8 = (2, 2)
        bool legal;
    };
    const Case cases[] = {
        {"two coincident corners stay degenerate", 3, 3, 3, 3, true},
        {"collinear corners open up facing the grid", 3, 2, 4, 2, true},
        {"a sliver of the other orientation opens up facing the grid", 3, 2, 4, 2 + 1e-12, true},
        {"collinear corners in the other order open up inward", 4, 2, 3, 2, false},
        {"a thin triangle that is not degenerate turns over", 3, 2, 4, 2 + 1e-3, false},
    };
    for (const Case& k : cases) {
        Graph g = grid();
        std::vector<double> p = g.positions;
        p.insert(p.end(), {k.x9, k.y9, 0.0, k.x10, k.y10, 0.0});
        std::vector<std::uint32_t> i = g.indices;
        i.insert(i.end(), {8, 10, 9});
        Graph h(std::move(p), std::move(i));
        std::vector<std::uint32_t> removed;
        EXPECT_EQ(tsn::collapseIsLegal<3>(h.edge(4, 8), h.c, h.at(1.5, 1.5, 0), removed, 0.01), k.legal) << k.what;
    }
}

// With texture coordinates, a surviving triangle may not turn over in
// texture space, nor become a sliver there (an angle within about 0.25
// degrees of 0 or 180), unless it was one already. The collapse of 4 into the
// grid's corner 8 keeps its place in space; texture coordinates are the grid's
// own, with corner 5's moved for the last case.
TEST(CollapseStepTest, TextureTrianglesRefuseTurningOverAndBecomingSlivers) {
    struct Case {
        const char* what;
        double u5, v5, u, v; // corner 5's texture coordinates, the placement's
        bool legal;
    };
    const Case cases[] = {
        {"the texture triangles stay sound", 2, 1, 1.5, 1.5, true},
        {"triangle 1-5-4 becomes a sliver", 2, 1, 1.5, 0.5, false},
        {"triangle 1-5-4 turns over", 2, 1, 2.5, -0.5, false},
        {"triangle 1-5-4 is a sliver and stays one", 1, 0.5, 1, 1.5, true},
    };
    for (const Case& k : cases) {
        Graph g = grid();
        std::vector<double> uvs;
        for (std::size_t v = 0; v < g.positions.size() / 3; ++v)
            uvs.insert(uvs.end(), {g.positions[3 * v], g.positions[3 * v + 1]});
        uvs[10] = k.u5;
        uvs[11] = k.v5;
        g.c.attrValues = &uvs;
        tsn::CollapsePlacement<5> placement;
        placement.target << 1.5, 1.5, 0.0, k.u, k.v;
        std::vector<std::uint32_t> removed;
        EXPECT_EQ(tsn::collapseIsLegal<5>(g.edge(4, 8), g.c, placement, removed, 0.01), k.legal) << k.what;
    }
}

TEST(CollapseStepTest, LinkTestOnTetrahedronAndExtraCommonNeighbour) {
    Graph tetra({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2});
    std::vector<std::uint32_t> removed;
    tsn::appendEdgeTriangles(tetra.c, tetra.edge(0, 1), removed);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_TRUE(tsn::linkConditionHolds(tetra.c, tetra.edge(0, 1), tetra.c.vertices[0], tetra.c.vertices[1], removed));
    // Octahedron edge 0-4: its ends share 2 and 3 through removed faces only.
    Graph g = octahedron();
    removed.clear();
    tsn::appendEdgeTriangles(g.c, g.edge(0, 4), removed);
    EXPECT_TRUE(tsn::linkConditionHolds(g.c, g.edge(0, 4), g.c.vertices[0], g.c.vertices[4], removed));
    // A third common neighbour 4 of 0 and 1 without a face 0-1-4: the pair
    // through 4 is not accounted for and 0-1 is no border edge.
    Graph pinched({0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1},
                  {0, 1, 2, 1, 0, 3, 0, 4, 2, 1, 2, 4, 0, 3, 4, 1, 4, 3});
    removed.clear();
    tsn::appendEdgeTriangles(pinched.c, pinched.edge(0, 1), removed);
    EXPECT_FALSE(tsn::linkConditionHolds(pinched.c, pinched.edge(0, 1), pinched.c.vertices[0], pinched.c.vertices[1],
                                        removed));
}

// The 3 x 3 grid with its middle column (1, 4, 7) copied (9, 10, 11) for
// the right-hand cells, as a mesh written without the weld keeps it: one
// surface drawn, two sheets indexed. No seam ring links the copies; they
// are found by where they lie.
Graph gridSplitDownTheMiddle() {
    Graph g = grid();
    for (std::uint32_t v : {1u, 4u, 7u})
        for (int k = 0; k < 3; ++k) g.positions.push_back(g.positions[3 * v + k]);
    std::vector<std::uint32_t> indices = g.indices;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        // The right-hand cells are the triangles 2, 3, 6 and 7.
        if (t % 4 != 2 && t % 4 != 3) continue;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t& v = indices[3 * t + k];
            v = v == 1 ? 9 : v == 4 ? 10 : v == 7 ? 11 : v;
        }
    }
    return Graph(g.positions, indices);
}

// The collapses the opening test weighs on the split grid, given as the
// vertices moved (the first pairs of them the ends of collapsing edges) and
// the triangles removed.
TEST(CollapseStepTest, OpeningTestFindsTearsOverCopiesThatNoRingLinks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, Eigen::Vector3d>> moves;
        std::size_t pairs;
        std::vector<std::vector<std::uint32_t>> removed;
        bool opens;
    };
    const Eigen::Vector3d p1(1, 0, 0), p4(1, 1, 0), p7(1, 2, 0);
    const Case cases[] = {
        {"a copy moved without the other", {{4, {0.5, 1, 0}}}, 0, {}, true},
        {"both copies moved together", {{4, {1, 1.2, 0}}, {10, {1, 1.2, 0}}}, 0, {}, false},
        {"the seam collapsed on both sides", {{4, p7}, {7, p7}, {10, p7}, {11, p7}}, 2, {{4}, {7}}, false},
        {"the seam collapsed on one side", {{4, p7}, {7, p7}}, 1, {{4}}, true},
        {"a corner of the border pulled inside", {{0, p4}, {4, p4}, {10, p4}}, 1, {{0, 1}}, true},
        {"the border collapsed along itself", {{0, p1}, {1, p1}, {9, p1}}, 1, {{0}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Graph g = gridSplitDownTheMiddle();
        g.c.triangleRemoved.assign(g.indices.size() / 3, false);
        tsn::CoincidentVertices coincident;
        coincident.setUp(g.c);
        g.c.coincident = &coincident;
        std::vector<tsn::SurfaceBound::Move> moves;
        for (const auto& [v, to] : k.moves) moves.push_back({v, to});
        tsn::SurfaceOpening opening;
        tsn::weighSurfaceOpening(g.c, moves, k.pairs, k.removed, k.removed.size(), opening);
        EXPECT_EQ(opening.opens, k.opens);
        EXPECT_TRUE(opening.flattened.empty());
    }
}

} // namespace

// The fold test's set of triangles: ascending and each once, whether the ids
// come in order, with repeats, or past the count up to which they are
// inserted in order (a fan around a vertex of high valence).
TEST(CollapseStepTest, DistinctTrianglesAreAscendingAndOnceEach) {
    std::mt19937 random(5);
    auto shuffled = [&](std::vector<std::uint32_t> ids) {
        std::shuffle(ids.begin(), ids.end(), random);
        return ids;
    };
    auto range = [](std::uint32_t first, std::uint32_t count, std::uint32_t copies) {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t k = 0; k < copies; ++k)
            for (std::uint32_t t = first; t < first + count; ++t) ids.push_back(t);
        return ids;
    };
    const std::size_t limit = tsn::detail::DistinctTriangles::kInserted;
    const std::vector<std::vector<std::uint32_t>> cases = {
        {},
        {7},
        {9, 3, 9, 3, 1, 0, 4000000000u, 1},
        range(10, std::uint32_t(limit), 2),
        shuffled(range(0, std::uint32_t(limit), 2)),
        shuffled(range(100, std::uint32_t(limit) + 1, 1)),
        shuffled(range(5, 3000, 3)),
        range(0, 1, 500),
    };
    std::vector<std::uint32_t> storage = {42, 43};  // left over from an earlier call
    for (const std::vector<std::uint32_t>& ids : cases) {
        tsn::detail::DistinctTriangles triangles(storage);
        for (std::uint32_t t : ids) triangles.add(t);
        const std::size_t count = triangles.finish();
        const std::set<std::uint32_t> expected(ids.begin(), ids.end());
        ASSERT_EQ(count, expected.size()) << ids.size() << " ids";
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), storage.begin())) << ids.size() << " ids";
    }
}
