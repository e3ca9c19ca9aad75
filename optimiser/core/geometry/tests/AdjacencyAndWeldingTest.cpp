#include "geometry/Adjacency.h"
#include "geometry/VertexWelding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace tsn {
namespace {

constexpr std::uint32_t N = kNoIndex;

TEST(Adjacency, RowsAndFilters) {
    VertexAdjacency adjacency;
    computeVertexAdjacency(UIntVector{0, 1, 2}, 4, adjacency);
    EXPECT_EQ(adjacency.neighbourCount, (std::vector<std::uint64_t>{2, 2, 2, 0}));
    EXPECT_EQ(adjacency.firstNeighbour, (std::vector<std::uint64_t>{0, 2, 4, 4294967295u}));
    EXPECT_EQ(adjacency.neighbours, (std::vector<std::uint64_t>{1, 2, 0, 2, 0, 1}));
    computeVertexAdjacency(UIntVector{0, 0, 1}, 2, adjacency);
    EXPECT_EQ(adjacency.neighbours, (std::vector<std::uint64_t>{1, 0}));

    std::vector<std::uint32_t> triangles{0, 1, 2, 1, 2, 0, 2, 1, 0};
    markDuplicateTriangles(triangles);
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 2, 1, 1, 0, 2, 1, 0}));
    std::vector<std::uint32_t> data{7, 8, 9};
    filterDegenerateTriangles(triangles, &data, nullptr);
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(data, (std::vector<std::uint32_t>{7, 9}));

    // Two corners at the same coordinates: dropped only when positions are given.
    std::vector<std::uint32_t> coincident{0, 1, 2};
    const std::vector<double> positions{0, 0, 0, 0, 0, 0, 1, 0, 0};
    std::vector<std::uint32_t> wrongLength{1, 2};
    filterDegenerateTriangles(coincident, &wrongLength, nullptr);
    EXPECT_EQ(coincident.size(), 3u);
    filterDegenerateTriangles(coincident, &wrongLength, &positions);
    EXPECT_TRUE(coincident.empty());
    EXPECT_EQ(wrongLength.size(), 2u);
}

// The triangles after the first of each vertex set and winding parity, by
// comparing every pair, with their second corner set to the first.
std::vector<std::uint32_t> markedByPairs(std::vector<std::uint32_t> triangles) {
    auto key = [&](std::size_t t) {
        std::array<std::uint32_t, 3> v{triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        const std::array<std::uint32_t, 3> corners = v;
        std::sort(v.begin(), v.end());
        bool even = false;
        for (int r = 0; r < 3; ++r) even = even || (corners[r] == v[0] && corners[(r + 1) % 3] == v[1]);
        return std::make_tuple(v, even);
    };
    std::vector<std::tuple<std::array<std::uint32_t, 3>, bool>> keys;
    for (std::size_t t = 0; t < triangles.size() / 3; ++t) keys.push_back(key(t));
    for (std::size_t t = 0; t < keys.size(); ++t)
        if (std::find(keys.begin(), keys.begin() + std::ptrdiff_t(t), keys[t]) != keys.begin() + std::ptrdiff_t(t))
            triangles[3 * t + 1] = triangles[3 * t];
    return triangles;
}

TEST(Adjacency, DuplicateTrianglesWithDenseAndSparseVertexNumbers) {
    // A strip of triangles with repeats in both windings and rotations, and
    // degenerate ones, under a fan vertex (one large group of triangles
    // sharing their smallest vertex); the same numbers shifted far up take
    // the path for sparse vertex numbers.
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t k = 0; k < 600; ++k) {
        // Sixty triangles, each in five forms, every form twice.
        const std::uint32_t i = k % 60;
        const std::uint32_t a = i % 37, b = (i * 7 + 1) % 41 + 1, c = (i * 13 + 2) % 43 + 2;
        switch (k / 60 % 5) {
        case 0: triangles.insert(triangles.end(), {a, b, c}); break;
        case 1: triangles.insert(triangles.end(), {c, a, b}); break;
        case 2: triangles.insert(triangles.end(), {b, a, c}); break;
        case 3: triangles.insert(triangles.end(), {0, b, c}); break;
        default: triangles.insert(triangles.end(), {a, a, c}); break;
        }
    }
    for (std::uint32_t shift : {0u, 100000u, 4000000000u}) {
        std::vector<std::uint32_t> shifted = triangles;
        for (std::uint32_t& v : shifted) v += shift;
        const std::vector<std::uint32_t> expected = markedByPairs(shifted);
        ASSERT_NE(expected, shifted);
        markDuplicateTriangles(shifted);
        EXPECT_EQ(shifted, expected) << "shift " << shift;
    }
}

TEST(VertexWelding, PositionsOnlyAndSeams) {
    std::vector<double> positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::vector<std::uint32_t> indices{0, 1, 2, 3, 5, 4};
    weldVertices(positions, nullptr, nullptr, indices, nullptr, nullptr);
    EXPECT_EQ(positions.size(), 12u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));

    struct Case {
        std::vector<double> uvs;
        bool withSeams;
        std::size_t vertices;
        std::vector<std::uint32_t> seams;
    };
    const Case cases[] = {
        {{0, 0, 0.001, 0, 0.5, 0.5}, true, 3, {1, 0, N}},         // differ: both stay, one cycle
        {{0, 0, 0.001, 0, 0.5, 0.5}, false, 2, {}},               // no seam output: merged
        {{0, 0, 0.00001, 0, 0.5, 0.5}, true, 2, {N, N}},          // within 5e-5: merged
    };
    for (const Case& c : cases) {
        std::vector<double> p{0, 0, 0, 0, 0, 0, 1, 1, 1};
        std::vector<double> uvs = c.uvs;
        std::vector<std::uint32_t> idx{0, 1, 2};
        std::vector<std::uint32_t> seams;
        weldVertices(p, &uvs, nullptr, idx, nullptr, c.withSeams ? &seams : nullptr);
        EXPECT_EQ(p.size() / 3, c.vertices);
        if (c.withSeams) EXPECT_EQ(seams, c.seams);
    }

    // Three copies of one point: 1 and 2 agree, 0 differs: 2 merges into 1; 0 and 1 cycle.
    std::vector<double> p(9, 0.0);
    p.insert(p.end(), {5, 5, 5});
    std::vector<double> uvs{0, 0, 1, 1, 1, 1, 2, 2};
    std::vector<std::uint32_t> idx{0, 1, 3, 2, 1, 3};
    std::vector<std::uint32_t> seams;
    weldVertices(p, &uvs, nullptr, idx, nullptr, &seams);
    EXPECT_EQ(p.size() / 3, 3u);
    EXPECT_EQ(seams, (std::vector<std::uint32_t>{1, 0, N}));
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{0, 1, 2, 1, 1, 2}));
}

// Copies of a pole computed with the sine of pi lie about 1e-16 off the
// axis: only a widened coincidence joins them. Copies that agree in texture
// coordinates then merge into the lowest-numbered one, at its position;
// those that differ share a seam cycle and keep their own; a point 1e-5
// away stays apart. Many points crowded on one spot take the tree search
// instead of the sweep, with the same result.
TEST(VertexWelding, AWiderCoincidenceJoinsCopiesApartByRounding) {
    struct Case {
        double distance;
        bool crowded;
        std::size_t vertices;
    };
    for (const Case c : {Case{0.0, false, 5}, Case{1e-6, false, 4}, Case{1e-6, true, 4}, Case{1e-20, false, 5}}) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " crowded " << c.crowded);
        std::vector<double> positions{1.2e-16, -1, 0,  -1.2e-16, -1, 1e-16, 0, -1, -1.2e-16,
                                      0,       -1 + 1e-5, 0,  1, 1, 1};
        std::vector<double> uvs{0, 1, 0, 1, 0.5, 1, 0.25, 1, 0, 0};
        std::vector<std::uint32_t> indices{0, 2, 4, 1, 3, 4};
        if (c.crowded) {
            // Points 5 on: 600 more copies of point 4 and its texture coordinates.
            for (std::uint32_t k = 0; k < 600; ++k) {
                positions.insert(positions.end(), {1, 1, 1});
                uvs.insert(uvs.end(), {0, 0});
                indices.insert(indices.end(), {4, 5 + k, 3});
            }
        }
        std::vector<std::uint32_t> seams;
        weldVertices(positions, &uvs, nullptr, indices, nullptr, &seams, c.distance);
        ASSERT_EQ(positions.size() / 3, c.vertices);
        if (c.vertices == 5) {
            EXPECT_EQ(seams, std::vector<std::uint32_t>(5, N));
            continue;
        }
        // 0 (with 1 merged into it) and 2 on one cycle; 3 and 4 alone.
        EXPECT_EQ(seams, (std::vector<std::uint32_t>{1, 0, N, N}));
        EXPECT_EQ(std::vector<double>(positions.begin(), positions.begin() + 9),
                  (std::vector<double>{1.2e-16, -1, 0, 0, -1, -1.2e-16, 0, -1 + 1e-5, 0}));
        EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.begin() + 6),
                  (std::vector<std::uint32_t>{0, 1, 3, 0, 2, 3}));
    }
}

TEST(VertexWelding, CoincidentCopiesMergeOnSpreadAndCrowdedPoints) {
    // Every point twice, the copy either equal or off by 1e-160 in x (a
    // squared distance below 2^-1022, which still counts as the same point),
    // with a third copy 1e-150 away in z (beyond it; every z is 0 or 1e-140). A spread grid and a crowd on one
    // spot are searched differently; both must weld the same way.
    struct Case {
        const char* name;
        bool crowded;
    };
    for (const Case c : {Case{"spread", false}, Case{"crowded", true}}) {
        std::vector<double> base;
        for (int i = 0; i < 300; ++i) {
            // The crowd: two distinct points at the origin, 1e-140 apart.
            if (c.crowded) base.insert(base.end(), {0.0, 0.0, 1e-140 * (i % 2)});
            else base.insert(base.end(), {(i % 20) / 16.0, (i / 20) / 16.0, 0.0});
        }
        const std::size_t n = base.size() / 3;
        std::vector<double> positions = base;
        for (std::size_t i = 0; i < n; ++i)
            positions.insert(positions.end(), {base[3 * i] + (i % 2 ? 1e-160 : 0.0), base[3 * i + 1], base[3 * i + 2]});
        for (std::size_t i = 0; i < n; ++i)
            positions.insert(positions.end(), {base[3 * i], base[3 * i + 1], base[3 * i + 2] + 1e-150});
        std::vector<std::uint32_t> indices;
        for (std::uint32_t v = 0; v + 2 < 3 * n; v += 3) indices.insert(indices.end(), {v, v + 1, v + 2});
        weldVertices(positions, nullptr, nullptr, indices, nullptr, nullptr);
        // Spread: every base point with its near copy, and the far copy
        // alone. Crowded: the two distinct base points, each with its near
        // copies, and the far copies of each.
        EXPECT_EQ(positions.size() / 3, c.crowded ? 4u : 2 * n) << c.name;
        if (!c.crowded) {
            for (std::size_t k = 0; k < indices.size(); ++k) {
                const std::uint32_t original = std::uint32_t(k);
                const std::uint32_t point = original % std::uint32_t(n);
                const bool far = original >= 2 * n;
                // Base points and near copies keep the base numbering; far
                // copies come after them in order.
                EXPECT_EQ(indices[k], far ? n + point : point) << c.name << " corner " << k;
            }
        }
    }
}

TEST(VertexWelding, MaterialsAndNormals) {
    std::vector<double> p{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<std::uint32_t> idx{0, 1, 2, 3, 4, 5};
    const std::vector<std::int32_t> materials{0, 1};
    std::vector<std::uint32_t> seams;
    weldVertices(p, nullptr, nullptr, idx, &materials, &seams);
    EXPECT_EQ(p.size() / 3, 7u); // nothing merges across materials; vertex 6 is unused
    EXPECT_EQ(seams[0], 3u);
    EXPECT_EQ(seams[3], 0u);
    EXPECT_EQ(seams[6], N);

    struct NormalCase {
        double dot;
        std::size_t vertices;
    };
    for (const NormalCase& c : {NormalCase{0.99995, 1}, NormalCase{0.9998, 2}}) {
        std::vector<double> q{0, 0, 0, 0, 0, 0};
        std::vector<double> normals{0, 0, 1, std::sqrt(1 - c.dot * c.dot), 0, c.dot};
        std::vector<std::uint32_t> ids{0, 1, 0};
        std::vector<std::uint32_t> s;
        weldVertices(q, nullptr, &normals, ids, nullptr, &s);
        EXPECT_EQ(q.size() / 3, c.vertices) << c.dot;
    }
}

TEST(ClosePairs, StrictRadiusAndCoincidentPoints) {
    std::vector<MeshEdge> edges{{0, 9, 9, N}};
    findCloseVertexPairs(std::vector<double>{0, 0, 0, 0.5, 0, 0}, edges, 1.0);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1], (MeshEdge{0, 0, 1, N}));
    edges.clear();
    findCloseVertexPairs(std::vector<double>{0, 0, 0, 0.5, 0, 0}, edges, 0.5);
    EXPECT_TRUE(edges.empty());
    findCloseVertexPairs(std::vector<double>{1, 1, 1, 1, 1, 1}, edges, 3.0);
    EXPECT_TRUE(edges.empty());
    findCloseVertexPairs(std::vector<double>{}, edges, 3.0);
    EXPECT_TRUE(edges.empty());
    // Ordered by distance under the lower point.
    findCloseVertexPairs(std::vector<double>{0, 0, 0, 0.3, 0, 0, 0.1, 0, 0}, edges, 1.0);
    ASSERT_GE(edges.size(), 2u);
    EXPECT_EQ(edges[0].highVertex, 2u);
    EXPECT_EQ(edges[1].highVertex, 1u);
}

// Every pair below the radius, ordered by lower point, distance and higher
// point, by comparing all pairs.
std::vector<MeshEdge> allClosePairs(const std::vector<double>& p, double radius) {
    std::vector<std::tuple<std::uint32_t, double, std::uint32_t>> pairs;
    const std::uint32_t n = std::uint32_t(p.size() / 3);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            const double dx = p[3 * i] - p[3 * j], dy = p[3 * i + 1] - p[3 * j + 1], dz = p[3 * i + 2] - p[3 * j + 2];
            const double d = dx * dx + dy * dy + dz * dz;
            if (d < radius * radius && d != 0.0) pairs.emplace_back(i, d, j);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<MeshEdge> edges;
    for (const auto& [i, d, j] : pairs) edges.push_back({0, i, j, N});
    return edges;
}

TEST(ClosePairs, SpreadAndCrowdedPointsGiveEveryPairBelowTheRadius) {
    // A grid of spacing 1/16 (distances exactly at the radius stay out) with
    // jittered copies, and a crowd of points on one spot and a plane through
    // it, which the search handles differently from spread points.
    std::vector<double> spread, crowded;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) spread.insert(spread.end(), {x / 16.0, y / 16.0, 0.0});
    for (std::size_t i = 0; i < 200; ++i)
        spread.insert(spread.end(), {spread[3 * i] + 0.01 * double(i % 7), spread[3 * i + 1], 0.02 * double(i % 3)});
    for (int i = 0; i < 400; ++i) crowded.insert(crowded.end(), {0.5, 0.5, 0.5});
    for (int i = 0; i < 400; ++i) crowded.insert(crowded.end(), {0.5 + 0.001 * (i % 20), 0.5 - 0.001 * (i / 20), 0.5});
    // The grid about the origin, with signed zeros and equal projections
    // (steps along x and z that cancel along the sweep's direction), and
    // points that are not finite, which have no pairs.
    std::vector<double> signedPoints;
    for (int y = -12; y < 12; ++y)
        for (int x = -12; x < 12; ++x) signedPoints.insert(signedPoints.end(), {x / 16.0, y / 16.0, x % 2 ? 0.0 : -0.0});
    for (int i = 0; i < 40; ++i) {
        const double step = 0.01 * (i % 5);
        signedPoints.insert(signedPoints.end(), {0.8090169943749475 * step, 0.0, -0.3090169943749474 * step});
    }
    for (int i = 0; i < 8; ++i)
        signedPoints.insert(signedPoints.end(), {i % 2 ? INFINITY : NAN, 0.0, i % 4 < 2 ? 0.0 : -INFINITY});
    for (const std::vector<double>* points : {&spread, &crowded, &signedPoints}) {
        for (double radius : {1.0 / 16.0, 0.03, 0.0}) {
            std::vector<MeshEdge> edges;
            findCloseVertexPairs(*points, edges, radius);
            EXPECT_EQ(edges, allClosePairs(*points, radius)) << points->size() << " points, radius " << radius;
        }
    }
}

TEST(TextureCoordinateWelding, ToleranceAndGroups) {
    std::vector<double> values{0, 0, 1, 1, 0.5, 0.5, 0.501, 0.5};
    std::vector<std::uint32_t> indices{0, 1, 2, 0, 1, 3};
    weldTextureCoordinates(values, indices, {0, 0, 0, 0, 0, 0}, nullptr, 0.01);
    EXPECT_EQ(values.size() / 2, 3u);
    EXPECT_EQ(indices[5], indices[2]);

    std::vector<double> grouped{0, 0, 1, 1, 0.5, 0.5, 0.501, 0.5};
    std::vector<std::uint32_t> groupedIndices{0, 1, 2, 0, 1, 3};
    weldTextureCoordinates(grouped, groupedIndices, {0, 0, 0, 1, 1, 1}, nullptr, 0.01);
    EXPECT_EQ(grouped.size() / 2, 6u);

    std::vector<double> same{0.3, 0.3, 0.3, 0.3};
    std::vector<std::uint32_t> sameIndices{0, 1, 0};
    weldTextureCoordinates(same, sameIndices, {0, 5, 9}, nullptr, 0.01);
    EXPECT_EQ(same.size(), 2u);

    std::vector<double> none{1, 2};
    std::vector<std::uint32_t> noIndices;
    weldTextureCoordinates(none, noIndices, {}, nullptr, 0.1);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace tsn
