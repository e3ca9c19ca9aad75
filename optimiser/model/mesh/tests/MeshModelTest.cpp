/*
 * Checks the mesh as a container: copying, UV set lists, attribute clearing, material indices, the
 * pointer view and the OBJ dump. Two rules run through the tests: uvSets and uvIndexSets change
 * length together, and a copied mesh owns its positions. Array sizes follow the cube, with 8
 * vertices, 12 triangles and 36 corners.
 */
#include "MeshTestSupport.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tsnx {
namespace {

TEST(Mesh, NewMeshAndDeepCopy) {
    Mesh empty;
    EXPECT_EQ(empty.materialIndex, -1);
    EXPECT_EQ(empty.numUVSets(), 0u);
    ASSERT_TRUE(empty.positions);
    EXPECT_TRUE(empty.positions->empty());
    EXPECT_FALSE(empty.hasSingleMaterial());

    Mesh source = test::cube();
    source.nonTriangular = 1;
    source.polygonIds = tsn::UIntVector(12);
    source.name = "box";
    source.materialIndex = 2;
    source.jointIndexValues = tsn::DoubleVector(4);
    source.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0};
    Mesh copy(source);
    // A copy takes name, material, positions and UV sets but starts without the polygon data and
    // jointIndexValues, so code that needs those must carry them over itself.
    EXPECT_EQ(copy.nonTriangular, 0);
    EXPECT_TRUE(copy.polygonIds.empty());
    EXPECT_TRUE(copy.jointIndexValues.empty());
    EXPECT_EQ(copy.name, "box");
    EXPECT_EQ(copy.materialIndex, 2);
    EXPECT_EQ(*copy.positions, *source.positions);
    EXPECT_EQ(copy.uvSets, source.uvSets);
    (*copy.positions)[0] = 5;
    EXPECT_EQ((*source.positions)[0], 0);
    Mesh assigned;
    assigned = source;
    // Compares the pointers, not the values: a shared array would let a write to one mesh change
    // the other.
    EXPECT_NE(assigned.positions, source.positions);
    EXPECT_EQ(assigned.nonTriangular, 0);
}

TEST(Mesh, UVSetListsStayInStep) {
    Mesh m;
    // Asking for the index list of set 2 also creates sets 0 and 1, in both lists.
    m.getOrCreateUVIndices(2);
    EXPECT_EQ(m.uvSets.size(), 3u);
    EXPECT_EQ(m.uvIndexSets.size(), 3u);

    Mesh two;
    two.addUVSet();
    two.addUVSet();
    two.uvSets[1] = tsn::DoubleVector{7, 8};
    two.uvIndexSets[1] = tsn::UIntVector{0};
    // Removing a set that does not exist changes nothing; removing set 0 then moves set 1 down
    // together with its indices.
    two.removeUVSet(5);
    EXPECT_EQ(two.numUVSets(), 2u);
    two.removeUVSet(0);
    ASSERT_EQ(two.numUVSets(), 1u);
    EXPECT_EQ(two.uvSets[0], (tsn::DoubleVector{7, 8}));
    EXPECT_EQ(two.uvIndexSets[0], (tsn::UIntVector{0}));

    Mesh three;
    for (int i = 0; i < 3; ++i) three.addUVSet();
    three.truncateUVSets(1);
    EXPECT_EQ(three.numUVSets(), 1u);
    three.truncateUVSets(1);
    EXPECT_EQ(three.uvIndexSets.size(), 1u);
    std::size_t count = 0;
    EXPECT_EQ(three.getUVSet(1, count), nullptr);
    EXPECT_EQ(count, 1u);
}

TEST(Mesh, ClearAttributesKeepsTheFirstUVSet) {
    Mesh m = test::cube();
    m.normals = tsn::DoubleVector{0, 0, 1};
    m.normalIndices = tsn::UIntVector(36);
    m.colors = tsn::DoubleVector(32);
    m.quality = tsn::DoubleVector(8);
    m.tangents = m.bitangents = tsn::DoubleVector{1, 0, 0};
    m.tangentIndices = tsn::UIntVector(36);
    m.faceNormals = tsn::DoubleVector(36);
    m.faceAreas = tsn::DoubleVector(12);
    m.jointIndices = tsn::UIntVector(32);
    m.materialIndex = 1;
    for (int i = 0; i < 3; ++i) m.addUVSet();
    // With all four flags false the normals, joints and material index survive, while colours,
    // quality, tangents and stored face data go.
    m.clearAttributes(false, false, false, false);
    EXPECT_EQ(m.numUVSets(), 1u);
    EXPECT_EQ(m.uvIndexSets.size(), 1u);
    for (const tsn::DoubleVector* cleared : {&m.colors, &m.quality, &m.tangents, &m.bitangents, &m.faceNormals, &m.faceAreas}) {
        EXPECT_TRUE(cleared->empty());
    }
    EXPECT_TRUE(m.tangentIndices.empty());
    EXPECT_FALSE(m.positions->empty());
    EXPECT_FALSE(m.normals.empty());
    EXPECT_FALSE(m.jointIndices.empty());
    EXPECT_EQ(m.materialIndex, 1);
}

TEST(Mesh, MaterialHelpers) {
    Mesh m;
    m.materialIndex = 0;
    m.faceMaterials = tsn::UIntVector{0, 2, 0};
    // The mesh index matches 0, so it is replaced and the per-face zeros stay. The next call looks
    // for 2, which the mesh index no longer matches, and therefore changes the per-face list.
    m.replaceMaterialIndex(0, 3);
    EXPECT_EQ(m.materialIndex, 3);
    EXPECT_EQ(m.faceMaterials, (tsn::UIntVector{0, 2, 0}));
    m.replaceMaterialIndex(2, 3);
    EXPECT_EQ(m.faceMaterials, (tsn::UIntVector{0, 3, 0}));

    m.faceMaterials = tsn::UIntVector{5, 5, 5};
    m.simplifyFaceMaterials();
    EXPECT_EQ(m.materialIndex, 5);
    EXPECT_TRUE(m.faceMaterials.empty());
    EXPECT_TRUE(m.hasSingleMaterial());
    m.faceMaterials = tsn::UIntVector{5, 6};
    m.simplifyFaceMaterials();
    EXPECT_EQ(m.faceMaterials.size(), 2u);

    std::vector<std::int32_t> collected;
    m.faceMaterials = tsn::UIntVector{4, 4, 1, 4, 7};
    m.collectMaterialIndices(collected);
    // The result is sorted and holds each index once: 4, 4, 1, 4, 7 becomes 1, 4, 7.
    EXPECT_EQ(collected, (std::vector<std::int32_t>{1, 4, 7}));
    Mesh none;
    collected.clear();
    none.collectMaterialIndices(collected);
    EXPECT_TRUE(collected.empty());
}

TEST(Mesh, AttributeViewExposesEightUVSets) {
    Mesh m = test::cube();
    for (int i = 0; i < 10; ++i) m.addUVSet();
    m.colors = tsn::DoubleVector(32);
    tsn::MeshRecord view;
    m.fillAttributeView(view);
    // The view stores addresses of the mesh's own arrays, so the mesh must outlive it; an empty
    // array shows as null.
    EXPECT_EQ(view.indices, &m.indices);
    EXPECT_EQ(view.normals, nullptr);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(view.uvSets[k].values, &m.uvSets[std::size_t(k)]);
    EXPECT_EQ(view.channels[0].componentCount, 4);

    tsn::MeshRecord single;
    // Naming a set puts it in slot 0 and leaves slot 1 null, which makes sets past the eighth
    // reachable.
    static_cast<const Mesh&>(m).fillAttributeView(single, 9);
    EXPECT_EQ(single.uvSets[0].values, &m.uvSets[9]);
    EXPECT_EQ(single.uvSets[1].values, nullptr);
}

TEST(Mesh, WriteObj) {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1.5, 0};
    m.indices = tsn::UIntVector{0, 1, 2};
    const tsnx::test::ScratchDirectory scratch("mesh_dump");
    const std::filesystem::path path = scratch.file("mesh.obj");
    m.writeObj(path.string());
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // OBJ counts vertices from 1, so indices 0, 1, 2 are written as 1 2 3.
    EXPECT_EQ(text, "v 0 0 0\nv 1 0 0\nv 0 1.5 0\nf 1 2 3\n");
    std::filesystem::remove(path);
}

} // namespace
} // namespace tsnx
