/*
 * Checks the mesh operations that rewrite index arrays (unification, face removal, cache ordering
 * and the exchange between UV sets and charts) by comparing what the corners carry before and
 * after. Small builders make meshes whose attributes have separate index arrays, and corner()
 * resolves those indices into plain values, so a result is right when the values survive, even
 * though vertex numbers change. Snapshots have to be taken first, because the operations change
 * the mesh in place. Several tests end with validateAttributeSizes() to show that the arrays still
 * fit together.
 */
#include "MeshTestSupport.h"
#include "mesh/MeshValidation.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace tsnx {
namespace {

// Every value a corner carries, through whatever indices the mesh has.
std::vector<double> corner(const Mesh& m, std::size_t c) {
    std::vector<double> d;
    // Copies one element of the given width. Element 5 of a width-3 array, for example, is the
    // values 15 to 17. Nothing checks the range, so the mesh must have valid indices before
    // corner() is used on it.
    auto take = [&](const tsn::DoubleVector& values, std::size_t element, std::size_t width) {
        d.insert(d.end(), values.begin() + std::ptrdiff_t(width * element), values.begin() + std::ptrdiff_t(width * element + width));
    };
    take(*m.positions, m.indices[c], 3);
    // Colors, joint weights and joint indices have no index array of their own here: they are read
    // with the position index. Normals and UVs further down go through their own index arrays.
    if (!m.colors.empty()) take(m.colors, m.indices[c], 4);
    if (!m.jointWeights.empty()) take(m.jointWeights, m.indices[c], 4);
    if (!m.jointIndices.empty()) {
        for (std::size_t k = 0; k < 4; ++k) d.push_back(m.jointIndices[4 * m.indices[c] + k]);
    }
    if (!m.normals.empty()) take(m.normals, m.normalIndices[c], 3);
    // The loop runs over uvSets, not uvIndexSets, so an index set without a matching value set
    // adds nothing to the record. A value set without indices for this corner would be read out of
    // range.
    for (std::size_t s = 0; s < m.uvSets.size(); ++s) take(m.uvSets[s], m.uvIndexSets[s][c], 2);
    return d;
}

// Builds a triangle soup in which position, normal and two UV indices are drawn independently, so
// corners with the same position usually differ elsewhere. One corner resolves to 22 doubles: 3
// position, 4 color, 4 weight, 4 joint, 3 normal and 2 for each of the two UV sets.
Mesh randomMultiIndexedMesh(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    Mesh m;
    // The element counts differ on purpose of indexing: an index taken from the wrong array would
    // soon be out of range or give other values. 500 triangles make 1500 corners over 120
    // positions, so vertices must be split.
    const std::size_t corners = 3 * 500, vertices = 120, normalCount = 90, uvCount[2] = {70, 40};
    for (std::size_t v = 0; v < vertices; ++v) {
        for (int a = 0; a < 3; ++a) m.positions->push_back(value(random));
        for (int a = 0; a < 4; ++a) m.colors.push_back(value(random));
        for (int a = 0; a < 4; ++a) m.jointIndices.push_back(std::uint32_t(random() % 8));
        for (int a = 0; a < 4; ++a) m.jointWeights.push_back(0.25);
    }
    for (std::size_t n = 0; n < normalCount; ++n) {
        // With z fixed at 1 the length is at least 1, so the division cannot hit zero and the
        // normals pass the unit length check of the validator.
        const double x = value(random), y = value(random), z = 1.0;
        const double len = std::sqrt(x * x + y * y + z * z);
        m.normals.push_back(x / len), m.normals.push_back(y / len), m.normals.push_back(z / len);
    }
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t u = 0; u < 2 * uvCount[s]; ++u) m.getOrCreateUVSet(s).push_back(value(random));
    }
    for (std::size_t c = 0; c < corners; ++c) {
        m.indices.push_back(std::uint32_t(random() % vertices));
        m.normalIndices.push_back(std::uint32_t(random() % normalCount));
        for (std::size_t s = 0; s < 2; ++s) m.getOrCreateUVIndices(s).push_back(std::uint32_t(random() % uvCount[s]));
    }
    return m;
}

TEST(MeshUnification, MatchesMeshoptimizerAndKeepsEveryCorner) {
    for (unsigned seed : {5u, 6u}) {
        Mesh m = randomMultiIndexedMesh(seed);
        const std::size_t corners = m.indices.size();
        std::vector<std::vector<double>> before;
        // Resolved through the separate index arrays, before unification replaces them. The same
        // function later reads the unified mesh, which makes the two records directly comparable.
        for (std::size_t c = 0; c < corners; ++c) before.push_back(corner(m, c));
        // The de-indexed corner streams as one interleaved record per corner.
        const std::size_t width = before[0].size();
        std::vector<double> stream;
        for (const auto& d : before) stream.insert(stream.end(), d.begin(), d.end());
        std::vector<unsigned int> remap(corners);
        // With no index buffer given, meshoptimizer treats the stream as unindexed corners and
        // returns the number of distinct records. It compares bytes, which works here because a
        // record is made of doubles alone and has no padding. This gives a vertex count that does
        // not depend on the code under test.
        const std::size_t expected =
            meshopt_generateVertexRemap(remap.data(), nullptr, corners, stream.data(), corners, width * sizeof(double));

        // The count is asked for before unifyIndices() runs, so it is a prediction from the
        // separate index arrays. It must agree with the size the mesh really has afterwards.
        EXPECT_EQ(m.countUnifiedVertices(true, false), expected);
        ASSERT_TRUE(m.unifyIndices(true, true, false, false));
        EXPECT_EQ(m.vertexCount(), expected);
        EXPECT_TRUE(m.jointIndexValues.empty());
        // ASSERT stops at the first differing corner, whose number is printed, instead of
        // reporting up to 1500 failures.
        for (std::size_t c = 0; c < corners; ++c) ASSERT_EQ(corner(m, c), before[c]) << c;
        EXPECT_EQ(m.normalIndices, m.indices);
        EXPECT_EQ(m.uvIndexSets[1], m.indices);
        EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
    }
}

// A second unification finds every attribute on one index array: nothing is
// copied or rebuilt, every array keeps its storage and its contents. A UV
// index set without UV values is no attribute; it still takes the common
// index, as in a full unification.
TEST(MeshUnification, AlreadyUnifiedMeshKeepsItsArrays) {
    Mesh m = randomMultiIndexedMesh(7);
    ASSERT_TRUE(m.unifyIndices(true, true, false, false));
    // The mesh now has three UV index sets but two UV value sets. The empty set is added before
    // the copy and the pointers are taken, so the change cannot be mistaken for one made by the
    // second unification.
    m.uvIndexSets.emplace_back();
    const Mesh before = m;
    // Equal contents would not reveal an array that was rebuilt with the same values, so the data
    // pointers are recorded too. The joint weights and the second UV value set are not in this
    // list and are compared by value further down.
    const std::vector<const void*> storage{m.indices.data(),  m.normalIndices.data(),  m.uvIndexSets[0].data(),
                                           m.uvIndexSets[1].data(), m.positions->data(), m.normals.data(),
                                           m.uvSets[0].data(), m.colors.data(), m.jointIndices.data()};

    ASSERT_TRUE(m.unifyIndices(true, true, false, false));
    const std::vector<const void*> after{m.indices.data(),  m.normalIndices.data(),  m.uvIndexSets[0].data(),
                                         m.uvIndexSets[1].data(), m.positions->data(), m.normals.data(),
                                         m.uvSets[0].data(), m.colors.data(), m.jointIndices.data()};
    EXPECT_EQ(after, storage);
    EXPECT_EQ(m.indices, before.indices);
    EXPECT_EQ(m.normalIndices, before.indices);
    EXPECT_EQ(m.uvIndexSets[1], before.indices);
    // The index set that was empty has been filled with the common indices, one per corner.
    EXPECT_EQ(m.uvIndexSets[2], before.indices);
    EXPECT_EQ(*m.positions, *before.positions);
    EXPECT_EQ(m.normals, before.normals);
    EXPECT_EQ(m.uvSets[1], before.uvSets[1]);
    EXPECT_EQ(m.colors, before.colors);
    EXPECT_EQ(m.jointIndices, before.jointIndices);
    EXPECT_EQ(m.jointWeights, before.jointWeights);
    EXPECT_TRUE(m.jointIndexValues.empty());
}

// A cube with one normal per face used by that face's corners.
Mesh cubeWithFaceNormals() {
    // The normal of triangle t is number t / 2, which needs test::cube() to list the two triangles
    // of a face next to each other and the faces in the order of the normals. Triangles 4 and 5,
    // for example, both take normal 2, which is (0, -1, 0).
    Mesh m = test::cube();
    m.normals = tsn::DoubleVector{0, 0, -1, 0, 0, 1, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
    for (std::uint32_t t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) m.normalIndices.push_back(t / 2);
    }
    return m;
}

TEST(MeshUnification, CubeGivesTwentyFourVertices) {
    Mesh m = cubeWithFaceNormals();
    // Each of the 8 cube positions is met by three faces with different normals, which gives 8 * 3
    // = 24 distinct pairs of position and normal. The 6 stored normals then grow to 24, or 72
    // values.
    EXPECT_EQ(m.countUnifiedVertices(false, false), 24u);
    ASSERT_TRUE(m.unifyIndices(true, false, false, false));
    EXPECT_EQ(m.vertexCount(), 24u);
    EXPECT_EQ(m.normals.size(), 72u);
    EXPECT_EQ(m.normalIndices, m.indices);
}

TEST(MeshUnification, SplitByMaterialDuplicatesBorderVertices) {
    // Two triangles sharing the edge (1, 2), with different materials.
    auto make = [] {
        Mesh m;
        *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        m.indices = tsn::UIntVector{0, 1, 2, 2, 1, 3};
        m.faceMaterials = tsn::UIntVector{0, 1};
        return m;
    };
    // The two calls differ in their last argument alone. Without the split the border vertices 1
    // and 2 stay shared and 4 vertices remain; with it each is stored once per material, so 4 + 2
    // = 6. The material list is per triangle and does not change.
    Mesh shared = make();
    ASSERT_TRUE(shared.unifyIndices(false, false, false, false));
    EXPECT_EQ(shared.vertexCount(), 4u);
    Mesh split = make();
    ASSERT_TRUE(split.unifyIndices(false, false, false, true));
    EXPECT_EQ(split.vertexCount(), 6u);
    EXPECT_EQ(split.faceMaterials, (tsn::UIntVector{0, 1}));
    // A mesh without corners is reported as not unified, and its count is 0.
    Mesh empty;
    EXPECT_FALSE(empty.unifyIndices(true, true, true, false));
    EXPECT_EQ(empty.countUnifiedVertices(true, true), 0u);
}

TEST(MeshUnification, RemoveFacesFiltersEveryPerTriangleArray) {
    Mesh m = cubeWithFaceNormals();
    m.faceMaterials = tsn::UIntVector{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    // With this flag set the validator also requires one polygon id per triangle, so the later
    // check covers polygonIds as well.
    m.nonTriangular = 1;
    for (std::uint32_t t = 0; t < 12; ++t) m.polygonIds.push_back(t / 2);
    m.computeFaceNormals(true);
    tsn::UIntVector keepAll(12, 1);
    EXPECT_EQ(m.removeFaces(keepAll), 0u);
    // A nonzero entry keeps its triangle, and the return value is the number removed. Keeping
    // triangles 4 and 5 leaves one cube face: 4 positions and the single normal 2, because
    // elements that no remaining corner uses are dropped too.
    tsn::UIntVector mask(12, 0);
    mask[4] = mask[5] = 1;
    EXPECT_EQ(m.removeFaces(mask), 10u);
    EXPECT_EQ(m.triangleCount(), 2u);
    EXPECT_EQ(m.faceMaterials, (tsn::UIntVector{2, 2}));
    EXPECT_EQ(m.polygonIds, (tsn::UIntVector{2, 2}));
    EXPECT_EQ(m.vertexCount(), 4u);
    EXPECT_EQ(m.normals.size(), 3u);
    EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
    // The mask must now match the 2 remaining triangles. Parentheses make two zeros here; braces
    // would make the mask {2, 0}, which keeps the first triangle.
    EXPECT_EQ(m.removeFaces(tsn::UIntVector(2, 0)), 2u);
    EXPECT_TRUE(m.positions->empty());
    EXPECT_TRUE(m.normals.empty());
}

TEST(MeshUnification, VertexCacheOrderMovesEveryCornerArray) {
    Mesh m = cubeWithFaceNormals();
    m.faceMaterials = tsn::UIntVector{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    // A degenerate triangle is removed first.
    m.indices.push_back(0), m.indices.push_back(0), m.indices.push_back(1);
    for (int k = 0; k < 3; ++k) m.normalIndices.push_back(0);
    m.faceMaterials.push_back(9);
    // A multiset ignores the order of the triangles, which the optimisation may change, but keeps
    // duplicates. Inside a record the corners stay in sequence and the material comes last, so a
    // rotated triangle or a material left behind would be noticed.
    std::multiset<std::vector<double>> before;
    // Stops at the 12 real triangles. The degenerate one, number 12 with material 9, must not turn
    // up in the result.
    for (std::size_t t = 0; t < 12; ++t) {
        std::vector<double> tri;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto d = corner(m, 3 * t + k);
            tri.insert(tri.end(), d.begin(), d.end());
        }
        tri.push_back(m.faceMaterials[t]);
        before.insert(tri);
    }
    m.optimizeVertexCache();
    ASSERT_EQ(m.triangleCount(), 12u);
    std::multiset<std::vector<double>> after;
    for (std::size_t t = 0; t < 12; ++t) {
        std::vector<double> tri;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto d = corner(m, 3 * t + k);
            tri.insert(tri.end(), d.begin(), d.end());
        }
        tri.push_back(m.faceMaterials[t]);
        after.insert(tri);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
}

TEST(MeshUnification, ApplyAndRebuildCharts) {
    Mesh m;
    *m.positions = tsn::DoubleVector(15);
    tsn::ChartList charts;
    // A chart is given as position indices, UV indices and UV values. The position indices refer
    // to the whole mesh, while the UV indices count from 0 inside the chart.
    auto first = tsn::Chart::create(tsn::UIntVector{0, 1, 2}, tsn::UIntVector{0, 1, 0}, tsn::DoubleVector{0, 0, 1, 0});
    auto second = tsn::Chart::create(tsn::UIntVector{2, 3, 4}, tsn::UIntVector{0, 1, 2}, tsn::DoubleVector(6, 0.5));
    charts.append(std::move(first));
    charts.append(std::move(second));
    m.tangents = m.bitangents = tsn::DoubleVector{1, 0, 0};
    m.tangentIndices = tsn::UIntVector{0, 0, 0};
    m.applyUVCharts(nullptr, charts, 0);
    // The charts bring 2 and 3 UV points. The second chart's UV indices 0, 1, 2 are therefore
    // shifted by 2 to become 2, 3, 4, while position indices are joined without a shift. The old
    // tangents are dropped.
    EXPECT_EQ(m.uvSets[0].size() / 2, 5u);
    EXPECT_EQ(m.uvIndexSets[0], (tsn::UIntVector{0, 1, 0, 2, 3, 4}));
    EXPECT_EQ(m.indices, (tsn::UIntVector{0, 1, 2, 2, 3, 4}));
    EXPECT_TRUE(m.tangents.empty());

    // Rebuilding from the layout keeps every triangle with its corners' own
    // positions and UV values, whatever order the charts give them.
    auto triangles = [](const Mesh& mesh) {
        std::vector<std::vector<double>> list;
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            std::vector<double> values;
            if (!mesh.polygonIds.empty()) values.push_back(mesh.polygonIds[t]);
            for (std::size_t k = 0; k < 3; ++k) {
                const std::vector<double> c = corner(mesh, 3 * t + k);
                values.insert(values.end(), c.begin(), c.end());
            }
            list.push_back(values);
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    struct Case {
        const char* what;
        tsn::UIntVector uvIndices;
        tsn::UIntVector polygonIds;
        std::size_t charts;
    };
    // Charts follow UV indices, not positions: in all cases the first and third triangles share
    // the position edge (1, 2), yet they join only when the UV edge is shared as well. In the
    // repeat case the third triangle has the same three UV points as the first in reverse order;
    // joined, the two would have no boundary edge.
    const Case cases[] = {
        // The third triangle shares the UV edge (1, 2) with the first.
        {"shared edge", {0, 1, 2, 3, 4, 5, 2, 1, 6}, {}, 2},
        // Polygon ids move with their triangles.
        {"polygon ids", {0, 1, 2, 3, 4, 5, 7, 8, 6}, {7, 8, 9}, 3},
        {"three islands", {0, 1, 2, 3, 4, 5, 7, 8, 6}, {}, 3},
        // A repeat of a UV triangle becomes a chart of its own.
        {"repeat", {0, 1, 2, 3, 4, 5, 2, 1, 0}, {}, 3},
    };
    for (const Case& c : cases) {
        Mesh layout;
        *layout.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0};
        layout.indices = tsn::UIntVector{0, 1, 2, 3, 4, 1, 2, 1, 3};
        layout.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6, 1, 1, 7, 7, 8, 7};
        layout.getOrCreateUVIndices(0) = c.uvIndices;
        layout.polygonIds = c.polygonIds;
        const auto before = triangles(layout);
        tsn::ChartList rebuilt;
        layout.rebuildFromUVSet(rebuilt, 0);
        EXPECT_EQ(rebuilt.size(), c.charts) << c.what;
        EXPECT_EQ(triangles(layout), before) << c.what;
        EXPECT_EQ(validateAttributeSizes(layout, false).code(), 0) << c.what;
    }

    // A closed UV island (an octahedron mapped without a seam) is cut into
    // pieces that are all open: every chart has a boundary edge.
    Mesh closed;
    *closed.positions = tsn::DoubleVector{1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    // All 12 edges of the 8 triangles are used twice, and the UV indices equal the position
    // indices, so there is no seam. Kept as one chart it would have no edge with a count of 1.
    closed.indices = tsn::UIntVector{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    closed.getOrCreateUVSet(0) = tsn::DoubleVector{1, 0.5, 0, 0.5, 0.5, 1, 0.5, 0, 0.5, 0.5, 0.2, 0.2};
    closed.getOrCreateUVIndices(0) = closed.indices;
    const auto closedBefore = triangles(closed);
    tsn::ChartList pieces;
    closed.rebuildFromUVSet(pieces, 0);
    ASSERT_GE(pieces.size(), 1u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        const tsn::UIntVector& uv = pieces.at(i).uvIndices;
        for (std::size_t t = 0; t + 2 < uv.size(); t += 3)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t a = uv[t + k], b = uv[t + (k + 1) % 3];
                // Neighbouring triangles may run along an edge in opposite directions, so the
                // smaller index goes first to give both the same key. An edge counted once lies on
                // the boundary of the chart.
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
        bool open = false;
        for (const auto& [edge, count] : edges) open = open || count == 1;
        EXPECT_TRUE(open) << "chart " << i;
    }
    EXPECT_EQ(triangles(closed), closedBefore);
    EXPECT_EQ(validateAttributeSizes(closed, false).code(), 0);

    Mesh noLayout = test::cube();
    noLayout.addUVSet();
    tsn::ChartList none;
    // The list starts with a chart in it to show that it is emptied even when the UV set has no
    // values to build from. The 36 position indices of the cube must survive.
    none.append(tsn::Chart::create());
    noLayout.rebuildFromUVSet(none, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(noLayout.indices.size(), 36u);

    // A UV index past the UV values gives no charts and leaves the mesh alone.
    Mesh broken;
    *broken.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    broken.indices = tsn::UIntVector{0, 1, 2};
    broken.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 0, 1};
    broken.getOrCreateUVIndices(0) = tsn::UIntVector{0, 1, 7};
    tsn::ChartList stale;
    stale.append(tsn::Chart::create());
    broken.rebuildFromUVSet(stale, 0);
    EXPECT_TRUE(stale.empty());
    EXPECT_EQ(broken.indices, (tsn::UIntVector{0, 1, 2}));
    EXPECT_EQ(broken.uvIndexSets[0], (tsn::UIntVector{0, 1, 7}));
}

} // namespace
} // namespace tsnx

namespace tsnx {
namespace {

// A fan of n triangles around vertex 0.
Mesh fan(std::uint32_t n) {
    Mesh m;
    // Vertex 0 is the centre, and n triangles need n + 1 rim vertices, hence n + 2 in all. The
    // last triangle, t = n - 1, uses vertices n and n + 1.
    for (std::uint32_t v = 0; v < n + 2; ++v) {
        m.positions->push_back(std::cos(v * 0.01));
        m.positions->push_back(std::sin(v * 0.01));
        m.positions->push_back(v == 0 ? 1.0 : 0.0);
    }
    // Triangles in a scattered order, so that the cache order differs.
    for (std::uint32_t k = 0; k < n; ++k) {
        // Stepping by 97 visits each triangle once as long as n is not a multiple of 97. For n =
        // 255 the order begins 0, 97, 194, 36. A multiple of 97 would repeat some triangles and
        // leave out others.
        const std::uint32_t t = (k * 97) % n;
        for (std::uint32_t v : {0u, t + 1, t + 2}) m.indices.push_back(v);
    }
    return m;
}

TEST(MeshUnification, VertexCacheLimitKeepsTheOrder) {
    // The fans lie on both sides of the limit: with 255 triangles around vertex 0 the order
    // changes, with 256 the indices must stay exactly as they were.
    Mesh accepted = fan(255);
    const tsn::UIntVector before255 = accepted.indices;
    accepted.optimizeVertexCache();
    EXPECT_NE(accepted.indices, before255); // reordered
    Mesh refused = fan(256);
    const tsn::UIntVector before256 = refused.indices;
    refused.optimizeVertexCache();
    EXPECT_EQ(refused.indices, before256);
}

TEST(MeshUnification, QualityAndJointsFollowTheirVertices) {
    Mesh m = cubeWithFaceNormals();
    for (std::size_t v = 0; v < 8; ++v) {
        m.quality.push_back(double(v));
        for (int k = 0; k < 4; ++k) m.jointIndices.push_back(std::uint32_t(v));
    }
    std::vector<std::pair<double, std::uint32_t>> before;
    // corner() does not read quality, so this test records it per corner itself. Vertex v carries
    // quality v and joint v, so a value that followed the wrong vertex is visible once 8 vertices
    // have become 24.
    for (std::uint32_t i : m.indices) before.emplace_back(m.quality[i], m.jointIndices[4 * i]);
    ASSERT_TRUE(m.unifyIndices(true, false, false, false));
    EXPECT_EQ(m.quality.size(), m.vertexCount());
    for (std::size_t c = 0; c < m.indices.size(); ++c) {
        EXPECT_EQ(m.quality[m.indices[c]], before[c].first);
        EXPECT_EQ(m.jointIndices[4 * m.indices[c]], before[c].second);
    }
    EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
}

} // namespace
} // namespace tsnx
