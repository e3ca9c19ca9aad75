/*
 * Checks the cleanup steps that renumber or drop mesh data: welding equal entries, removing unused
 * vertices, and dropping triangles with invalid or repeated indices. Vertex numbers may change on
 * the way, so the random tests compare what each corner resolves to before and after, not the
 * indices. Where the order of the result matters, small handmade meshes state the expected arrays
 * outright. Several tests end with validateAttributeSizes, where code 0 means that the arrays
 * still fit each other.
 */
#include "MeshTestSupport.h"
#include "mesh/MeshValidation.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <random>

namespace tsnx {
namespace {

// Everything a corner shows: position, colour, joints and weights of its
// vertex, and its normal and UV values.
using CornerData = std::vector<double>;

// Resolves each corner through its indices and joins the values into one flat record. Position,
// colour and joint data are looked up by vertex, normals and UVs by corner, so two differently
// numbered meshes give equal records when their corners show the same data. Indices must be in
// range, as nothing is checked here. Quality is left out and needs a comparison of its own.
std::vector<CornerData> cornerData(const Mesh& m) {
    std::vector<CornerData> out;
    for (std::size_t c = 0; c < m.indices.size(); ++c) {
        const std::size_t v = m.indices[c];
        CornerData d(m.positions->begin() + std::ptrdiff_t(3 * v), m.positions->begin() + std::ptrdiff_t(3 * v + 3));
        if (!m.colors.empty()) d.insert(d.end(), m.colors.begin() + std::ptrdiff_t(4 * v), m.colors.begin() + std::ptrdiff_t(4 * v + 4));
        if (!m.jointIndices.empty()) {
            for (std::size_t k = 0; k < 4; ++k) d.push_back(m.jointIndices[4 * v + k]);
        }
        if (!m.jointWeights.empty()) {
            d.insert(d.end(), m.jointWeights.begin() + std::ptrdiff_t(4 * v), m.jointWeights.begin() + std::ptrdiff_t(4 * v + 4));
        }
        if (!m.normals.empty()) {
            const std::size_t n = m.normalIndices[c];
            d.insert(d.end(), m.normals.begin() + std::ptrdiff_t(3 * n), m.normals.begin() + std::ptrdiff_t(3 * n + 3));
        }
        for (std::size_t s = 0; s < m.uvSets.size(); ++s) {
            const std::size_t uv = m.uvIndexSets[s][c];
            d.insert(d.end(), m.uvSets[s].begin() + std::ptrdiff_t(2 * uv), m.uvSets[s].begin() + std::ptrdiff_t(2 * uv + 2));
        }
        out.push_back(d);
    }
    return out;
}

// A mesh with many exactly repeated vertices: positions drawn from a small
// set, colours, joints and weights chosen per vertex from small sets too, so
// some equal positions differ in their other data.
Mesh randomSkinnedMesh(unsigned seed) {
    // A seed repeats the same mesh within one standard library, but the distributions may give
    // other numbers in another, so the tests derive their expectations from the mesh.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> small(0, 3), vertexPick(0, 59), maybe(0, 9);
    Mesh m;
    for (int v = 0; v < 60; ++v) {
        for (int a = 0; a < 3; ++a) m.positions->push_back(small(random));
        const double shade = maybe(random) < 8 ? 0.5 : 1.0;
        for (int a = 0; a < 4; ++a) m.colors.push_back(shade);
        const std::uint32_t joint = maybe(random) < 8 ? 1 : 2;
        for (int a = 0; a < 4; ++a) m.jointIndices.push_back(joint + std::uint32_t(a));
        for (int a = 0; a < 4; ++a) m.jointWeights.push_back(0.25);
    }
    for (int t = 0; t < 80; ++t) {
        for (int k = 0; k < 3; ++k) m.indices.push_back(std::uint32_t(vertexPick(random)));
    }
    // Entries 0 and 3 are equal, as are normals 0 and 2 below, so welding has duplicates to merge
    // in the per-corner attributes as well.
    m.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 0, 1, 0, 0};
    for (std::size_t c = 0; c < m.indices.size(); ++c) m.getOrCreateUVIndices(0).push_back(std::uint32_t(c % 4));
    m.normals = tsn::DoubleVector{0, 0, 1, 0, 1, 0, 0, 0, 1};
    for (std::size_t c = 0; c < m.indices.size(); ++c) m.normalIndices.push_back(std::uint32_t(c % 3));
    return m;
}

TEST(MeshCleanup, WeldKeepsPerVertexDataAttached) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Mesh m = randomSkinnedMesh(seed);
        const auto before = cornerData(m);
        // Brute force: the distinct vertex records in first-use order.
        std::map<std::vector<double>, int> distinct;
        // Runs over all 60 vertices, used by a triangle or not, so the expected count includes
        // unreferenced ones. Weights are missing from the key because they are 0.25 throughout and
        // cannot tell two vertices apart.
        for (std::size_t v = 0; v < m.vertexCount(); ++v) {
            std::vector<double> key(m.positions->begin() + std::ptrdiff_t(3 * v), m.positions->begin() + std::ptrdiff_t(3 * v + 3));
            key.insert(key.end(), m.colors.begin() + std::ptrdiff_t(4 * v), m.colors.begin() + std::ptrdiff_t(4 * v + 4));
            for (std::size_t k = 0; k < 4; ++k) key.push_back(m.jointIndices[4 * v + k]);
            distinct.emplace(key, 0);
        }
        m.quality = tsn::DoubleVector(60);
        m.weldAttributes();
        EXPECT_EQ(m.vertexCount(), distinct.size());
        EXPECT_EQ(m.colors.size(), 4 * m.vertexCount());
        EXPECT_EQ(m.jointIndices.size(), 4 * m.vertexCount());
        EXPECT_TRUE(m.quality.empty());
        // Three normals hold two distinct vectors, 2 * 3 = 6 values; four UVs hold three distinct
        // pairs, 3 * 2 = 6 values.
        EXPECT_EQ(m.normals.size(), 6u);
        EXPECT_EQ(m.uvSets[0].size(), 6u);
        EXPECT_EQ(cornerData(m), before);
        EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
    }
}

TEST(MeshCleanup, UnusedVertexRemovalCompactsEveryPerVertexArray) {
    Mesh m = randomSkinnedMesh(4);
    m.indices.resize(30); // only ten triangles stay
    m.normalIndices.resize(30);
    m.uvIndexSets[0].resize(30);
    m.quality.clear();
    // Each vertex carries its own number as quality, so reading quality through the indices tells
    // whether the values moved along with their vertices.
    for (std::size_t v = 0; v < m.vertexCount(); ++v) m.quality.push_back(double(v));
    const auto before = cornerData(m);
    std::vector<double> qualityBefore;
    for (std::uint32_t v : m.indices) qualityBefore.push_back(m.quality[v]);
    m.removeUnusedVertices();
    EXPECT_LT(m.vertexCount(), 60u);
    EXPECT_EQ(cornerData(m), before);
    std::vector<double> qualityAfter;
    for (std::uint32_t v : m.indices) qualityAfter.push_back(m.quality[v]);
    EXPECT_EQ(qualityAfter, qualityBefore);
    EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
}

TEST(MeshCleanup, CompactionWarnsOnceAndDropsCorruptTriangles) {
    tsn::DoubleVector values{0, 0, 0, 1, 1, 1, 2, 2, 2};
    // Three entries exist, so index 3 is the first invalid one. It occurs three times in two
    // triangles, yet both go with a single warning. The remaining indices keep their values:
    // numbering by first use would have turned 0, 2, 1 into 0, 1, 2.
    tsn::UIntVector indices{0, 2, 1, 0, 3, 1, 3, 3, 2, 2, 1, 0};
    test::CapturedLog log;
    compactIndexedValues(values, 3, indices);
    EXPECT_EQ(indices, (tsn::UIntVector{0, 2, 1, 2, 1, 0}));
    const std::string warning =
        "WARNING: Input data seems to be corrupted, as it contains invalid vertex indices. The result may look unexpected.\n";
    EXPECT_EQ(log.text(), warning);
}

// Four triangles with normals, tangents, two UV sets, per-face materials and
// polygon ids; each case breaks one index of one array.
TEST(MeshCleanup, InvalidIndexDropsTheTriangleFromEveryArray) {
    struct Case {
        const char* what;
        std::function<void(Mesh&)> damage;
        std::size_t droppedTriangle;
    };
    // The damaged corner divided by 3 gives the triangle: 4 / 3 = 1, 0 / 3 = 0, 11 / 3 = 3, 8 / 3
    // = 2. Index 12 is the first past the 12 entries, while 4000000000 times three components no
    // longer fits in 32 bits.
    const std::vector<Case> cases = {
        {"position", [](Mesh& m) { m.indices[4] = 99; }, 1},
        {"normal", [](Mesh& m) { m.normalIndices[0] = 12; }, 0},
        {"tangent", [](Mesh& m) { m.tangentIndices[11] = 4000000000u; }, 3},
        {"uv set 1", [](Mesh& m) { m.uvIndexSets[1][8] = 12; }, 2},
    };
    for (const Case& c : cases) {
        Mesh m;
        *m.positions = tsn::DoubleVector(3 * 6);
        for (std::size_t i = 0; i < m.positions->size(); ++i) (*m.positions)[i] = double(i);
        m.indices = tsn::UIntVector{0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 0};
        m.normals = tsn::DoubleVector(3 * 12, 0.5);
        m.normalIndices = tsn::UIntVector{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        m.tangents = tsn::DoubleVector(3 * 12, 0.25);
        m.bitangents = tsn::DoubleVector(3 * 12, 0.75);
        m.tangentIndices = m.normalIndices;
        for (std::size_t k = 0; k < 2; ++k) {
            m.addUVSet();
            m.uvSets[k] = tsn::DoubleVector(2 * 12);
            // Entry e of set k starts with 2 * e + 100 * k, so a UV value reveals which entry and
            // set it came from.
            for (std::size_t i = 0; i < m.uvSets[k].size(); ++i) m.uvSets[k][i] = double(i + 100 * k);
            m.uvIndexSets[k] = m.normalIndices;
        }
        m.faceMaterials = tsn::UIntVector{0, 1, 2, 1};
        m.nonTriangular = 1;
        m.polygonIds = tsn::UIntVector{0, 0, 1, 1};
        // Runs before the damage, while the indices are valid, so that the removal has face
        // normals to discard.
        m.computeFaceNormals(true);
        c.damage(m);

        test::CapturedLog log;
        m.removeUnusedVertices();
        EXPECT_EQ(log.text(), "WARNING: Input data seems to be corrupted, as it contains invalid vertex indices. The "
                              "result may look unexpected.\n")
            << c.what;
        ASSERT_EQ(m.triangleCount(), 3u) << c.what;
        // Every array lost the same triangle and still lines up.
        const tsn::UIntVector materials{0, 1, 2, 1};
        const tsn::UIntVector polygons{0, 0, 1, 1};
        tsn::UIntVector keptMaterials, keptPolygons;
        for (std::size_t t = 0; t < 4; ++t) {
            if (t == c.droppedTriangle) continue;
            keptMaterials.push_back(materials[t]);
            keptPolygons.push_back(polygons[t]);
        }
        EXPECT_EQ(m.faceMaterials, keptMaterials) << c.what;
        EXPECT_EQ(m.polygonIds, keptPolygons) << c.what;
        EXPECT_EQ(m.normalIndices.size(), 9u) << c.what;
        EXPECT_EQ(m.tangentIndices.size(), 9u) << c.what;
        EXPECT_EQ(m.uvIndexSets[0].size(), 9u) << c.what;
        EXPECT_EQ(m.uvIndexSets[1].size(), 9u) << c.what;
        EXPECT_EQ(m.normals.size(), 27u) << c.what;
        EXPECT_EQ(m.uvSets[1].size(), 18u) << c.what;
        EXPECT_TRUE(m.faceNormals.empty()) << c.what;
        // The corners of a kept triangle keep their own UVs.
        const std::size_t firstKept = c.droppedTriangle == 0 ? 1 : 0;
        // Without triangle 0 the first corner left is the old corner 3, whose u is 2 * 3 + 100 =
        // 106; otherwise it is 100.
        EXPECT_EQ(m.uvSets[1][2 * m.uvIndexSets[1][0]], double(2 * 3 * firstKept + 100)) << c.what;
        EXPECT_EQ(validateAttributeSizes(m, true).code(), 0) << c.what << validateAttributeSizes(m, true).message();
    }
}

TEST(MeshCleanup, DegenerateRemovalMovesTheLastTriangleIn) {
    Mesh m;
    *m.positions = tsn::DoubleVector(18);
    // Triangles 1 and 2 are degenerate, and so is the last one.
    m.indices = tsn::UIntVector{0, 1, 2, 0, 0, 1, 1, 2, 2, 3, 4, 5, 0, 4, 5, 5, 5, 4};
    m.faceMaterials = tsn::UIntVector{10, 11, 12, 13, 14, 15};
    m.normalIndices = tsn::UIntVector{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    m.faceNormals = tsn::DoubleVector(18);
    m.removeDegenerateTriangles();
    // Gaps are filled from the end. Triangle 5 is degenerate itself, so slot 1 receives triangle 4
    // and slot 2 triangle 3. The order becomes 0, 4, 3, and materials and normal indices follow
    // it.
    EXPECT_EQ(m.indices, (tsn::UIntVector{0, 1, 2, 0, 4, 5, 3, 4, 5}));
    EXPECT_EQ(m.faceMaterials, (tsn::UIntVector{10, 14, 13}));
    EXPECT_EQ(m.normalIndices, (tsn::UIntVector{0, 1, 2, 12, 13, 14, 9, 10, 11}));
    EXPECT_TRUE(m.faceNormals.empty());
}

TEST(MeshCleanup, DegenerateRemovalKeepsQuadsTogether) {
    // Three quads as triangle pairs; the middle quad's first triangle is degenerate.
    Mesh m;
    *m.positions = tsn::DoubleVector(30);
    // These vertices lie on one straight line, so each triangle here has zero area. Five still
    // survive, which shows that degenerate means a repeated vertex index, not a small area.
    for (std::size_t i = 0; i < 30; ++i) (*m.positions)[i] = double(i);
    m.indices = tsn::UIntVector{0, 1, 2, 0, 2, 3, 4, 4, 5, 4, 5, 6, 7, 8, 9, 7, 9, 0};
    m.nonTriangular = 1;
    m.polygonIds = tsn::UIntVector{0, 0, 1, 1, 2, 2};
    m.computeFaceNormals(true);
    m.removeDegenerateTriangles();
    ASSERT_EQ(m.triangleCount(), 5u);
    // Triangle 5 fills slot 2, which gives the order 0, 1, 5, 3, 4. Polygon 2 now sits in slots 2
    // and 4, so the triangles of one polygon need not be adjacent afterwards.
    EXPECT_EQ(m.polygonIds, (tsn::UIntVector{0, 0, 2, 1, 2}));
    // Each triangle keeps its own polygon number.
    EXPECT_EQ(m.indices[6], 7u);
    EXPECT_EQ(m.indices[9], 4u);
    EXPECT_EQ(validateAttributeSizes(m, false).code(), 0);
}

TEST(MeshCleanup, DegenerateMessageOnlyAboveInfoLevel3) {
    auto run = [](int level) {
        setIntSetting(IntSettingId::LoggingInfoLevel, level);
        Mesh m;
        *m.positions = tsn::DoubleVector(9);
        m.indices = tsn::UIntVector{0, 1, 2, 1, 1, 2};
        test::CapturedLog log;
        m.removeDegenerateTriangles();
        return log.text();
    };
    EXPECT_EQ(run(3), "");
    EXPECT_EQ(run(4), "Removed 1 degenerate triangles.\n");
    // The level stays set after a run, so it is put back for the tests that follow.
    setIntSetting(IntSettingId::LoggingInfoLevel, 3);
}

TEST(MeshCleanup, PositionsDifferingInTheLastBitStayApart) {
    Mesh m;
    *m.positions = tsn::DoubleVector{1, 2, 3, 1, 2, 3, 1, 2, std::nextafter(3.0, 4.0)};
    m.indices = tsn::UIntVector{0, 1, 2};
    m.weldAttributes();
    // nextafter gives the closest double above 3, about 4.4e-16 away. Welding thus compares
    // exactly, without a tolerance; comparing as float would merge all three.
    EXPECT_EQ(m.vertexCount(), 2u);
    EXPECT_EQ(m.indices, (tsn::UIntVector{0, 0, 1}));
}

} // namespace
} // namespace tsnx
