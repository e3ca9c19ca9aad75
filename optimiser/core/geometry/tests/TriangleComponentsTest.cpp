#include "geometry/TriangleComponents.h"

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>

#include <map>
#include <random>
#include <set>

namespace {

struct Labelled {
    tsn::UIntVector ids;
    std::uint32_t count = 99;
};

Labelled label(const tsn::UIntVector& indices, std::size_t vertexCount) {
    Labelled out;
    tsn::Status status(4, "unset");
    const tsn::DoubleVector positions(3 * vertexCount, 0.0);
    const tsn::Status result = tsn::labelTriangleComponents(status, indices, positions, out.ids, out.count);
    EXPECT_EQ(result.code(), 0);
    EXPECT_EQ(status.code(), 0);
    return out;
}

TEST(TriangleComponents, SmallMeshes) {
    struct Case {
        const char* what;
        tsn::UIntVector indices;
        std::size_t vertexCount;
        std::vector<std::uint32_t> ids;
        std::uint32_t count;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, {}, 0},
        {"shared vertex only", {0, 1, 2, 0, 3, 4}, 5, {0, 1}, 2},
        {"shared edge", {0, 1, 2, 0, 2, 3}, 4, {0, 0}, 1},
        // Tetrahedron: closed, one piece.
        {"closed", {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}, 4, {0, 0, 0, 0}, 1},
        // Numbered by the lowest triangle: triangle 1 starts piece 1 although
        // triangle 2 joins piece 0.
        {"order of lowest triangle", {0, 1, 2, 5, 6, 7, 1, 2, 3, 8, 9, 10}, 11, {0, 1, 0, 2}, 3},
        // Three triangles on one edge are all linked through the edge's cycle.
        {"non-manifold edge", {0, 1, 2, 1, 0, 3, 0, 1, 4, 5, 6, 7}, 8, {0, 0, 0, 1}, 2},
        // Two triangles with their shared edge running the same way.
        {"inconsistent winding", {0, 1, 2, 0, 1, 3}, 4, {0, 0}, 1},
        {"degenerate triangle", {0, 0, 1, 0, 1, 2}, 3, {0, 0}, 1},
        {"trailing indices ignored", {0, 1, 2, 3}, 4, {0}, 1},
    };
    for (const auto& c : cases) {
        const Labelled out = label(c.indices, c.vertexCount);
        EXPECT_EQ(out.ids.vec(), c.ids) << c.what;
        EXPECT_EQ(out.count, c.count) << c.what;
    }
}

TEST(TriangleComponents, IndicesBeyondThePositionsAreSafe) {
    // Only two positions for indices up to 5: labelled as if they existed.
    const Labelled out = label({0, 1, 5, 1, 0, 4}, 2);
    EXPECT_EQ(out.ids.vec(), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(out.count, 1u);
}

// Boost Graph's connected components over the triangle adjacency (triangles
// are nodes, every pair sharing an undirected edge is linked) gives the same
// partition on random soups with many shared edges.
TEST(TriangleComponents, SamePartitionAsBoostGraph) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        const std::uint32_t vertexCount = 6 + trial * 3;
        const std::size_t triangleCount = 5 + trial * 4;
        std::uniform_int_distribution<std::uint32_t> pick(0, vertexCount - 1);
        tsn::UIntVector indices;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            std::uint32_t a = pick(random), b = pick(random), c = pick(random);
            while (b == a) b = pick(random);
            while (c == a || c == b) c = pick(random);
            indices.push_back(a);
            indices.push_back(b);
            indices.push_back(c);
        }
        using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
        Graph graph(triangleCount);
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::size_t>> byEdge;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t u = indices[3 * t + k], v = indices[3 * t + (k + 1) % 3];
                byEdge[{std::min(u, v), std::max(u, v)}].push_back(t);
            }
        }
        for (const auto& [edge, list] : byEdge) {
            for (std::size_t i = 1; i < list.size(); ++i) boost::add_edge(list[0], list[i], graph);
        }
        std::vector<int> reference(triangleCount);
        const int referenceCount = boost::connected_components(graph, reference.data());

        const Labelled out = label(indices, vertexCount);
        ASSERT_EQ(int(out.count), referenceCount) << "trial " << trial;
        std::map<int, std::uint32_t> mapping;
        std::uint32_t nextExpected = 0;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            auto [it, inserted] = mapping.emplace(reference[t], out.ids[t]);
            EXPECT_EQ(it->second, out.ids[t]) << "trial " << trial << " triangle " << t;
            if (inserted) {
                // A new piece first seen at its lowest triangle takes the next id.
                EXPECT_EQ(out.ids[t], nextExpected++) << "trial " << trial;
            }
        }
    }
}

} // namespace
