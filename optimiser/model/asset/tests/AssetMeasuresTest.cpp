/*
 * Checks what an asset reports about itself: the printed node tree and skins, attribute flags,
 * instance counts and scales, export vertex counts and surface area. The tests build small assets
 * in memory and compare text or numbers worked out by hand or by a plain loop. Node ids come from
 * a running counter, so expected text is assembled from the ids of the local nodes. Adding a node
 * to a parent copies it together with its id, so a node must be complete before it is added.
 */
#include "asset/Asset.h"
#include "base/CoreServices.h"
#include "mesh/tests/MeshTestSupport.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tsnx {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AssetMeasures, NodeTreeLines) {
    Node root;
    root.name = "root";
    root.id = 0;
    root.meshIndex = 0;
    root.matrix(0, 3) = 1;
    std::ostringstream out;
    root.printTree(out, {}, {}, 0);
    EXPECT_EQ(out.str(), " - 'root' (0) MESH TRAFO\n");

    Node child;
    child.name = "arm";
    child.skinIndex = 0;
    root.children.push_back(child);
    std::ostringstream marked;
    // Having its id in both sets adds ANIMATED and JOINT to the child's line. SKIN comes from its
    // skinIndex, and the extra leading space from being one level deeper.
    root.printTree(marked, {std::uint64_t(child.id)}, {child.id}, 0);
    EXPECT_EQ(marked.str(), " - 'root' (0) MESH TRAFO\n  - 'arm' (" + std::to_string(child.id) + ") SKIN ANIMATED JOINT\n");
}

TEST(AssetMeasures, SkinPrintoutShowsUsedBonesOnly) {
    Asset asset;
    auto mesh = std::make_shared<Mesh>(test::cube());
    mesh->jointIndices = tsn::UIntVector{0, 1, 2, 0};
    // Joint 0 is used with weight 1. Joint 1 appears with weight 0 only, so it does not count as
    // used. Joint 2 has weight 0.5, but its node id is -1.
    mesh->jointWeights = tsn::DoubleVector{1, 0, 0.5, 0};
    asset.meshes.push_back(mesh);
    Node bone0, bone1, body;
    bone0.name = "hip";
    bone1.name = "knee";
    body.name = "body";
    body.meshIndex = 0;
    body.skinIndex = 0;
    auto skin = std::make_shared<Skin>();
    skin->name = "legs";
    skin->joints = {bone0.id, bone1.id, -1};
    auto matrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4);
    for (int j = 0; j < 3; ++j) {
        // k % 5 == 0 picks the diagonal entries 0, 5, 10 and 15, so joint j gets the identity
        // times j + 1 and a mix-up of matrices would show in the text.
        for (int k = 0; k < 16; ++k) matrices->values.push_back(float(k % 5 == 0 ? 1 : 0) * float(j + 1));
    }
    skin->inverseBindMatrices = matrices;
    asset.skins.push_back(skin);
    asset.root.children = {bone0, bone1, body};
    const tsnx::test::ScratchDirectory scratch("skins");
    const std::filesystem::path path = scratch.file("skins.txt");
    asset.writeSkins(path.string());
    const std::string text = readText(path);
    const std::string head = "Node 'body' (" + std::to_string(body.id) + ") using skin 'legs' (0):\n - Bone 'hip' (" +
                             std::to_string(bone0.id) + "):\n   - invBind: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \n\n\n";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.find("knee' (" + std::to_string(bone1.id) + "):\n   -"), std::string::npos) << text;
    // The unused knee still appears in the joint listing. Its inverse bind matrix has 2 on the
    // diagonal, so the ones printed here do not come from that matrix.
    EXPECT_NE(text.find("Joint 'knee' (" + std::to_string(bone1.id) + "):\n1 0 0 0\n0 1 0 0\n"), std::string::npos)
        << text;
    std::filesystem::remove(path);
}

TEST(AssetMeasures, FlagsAndInstanceCounts) {
    Asset asset;
    auto a = std::make_shared<Mesh>(test::cube());
    a->normals = tsn::DoubleVector{0, 0, 1};
    a->tangents = tsn::DoubleVector{1, 0, 0};
    auto b = std::make_shared<Mesh>(test::cube());
    b->colors = tsn::DoubleVector{1, 1, 1, 1};
    b->addUVSet();
    b->addUVSet();
    asset.meshes = {a, b};
    std::size_t sets = 9;
    EXPECT_EQ(asset.meshAttributeFlags(0, sets), 0x01000001u);
    EXPECT_EQ(sets, 0u);
    EXPECT_EQ(asset.meshAttributeFlags(5, sets), 0u);
    EXPECT_EQ(asset.attributeFlags(sets), 0x01000101u);
    EXPECT_EQ(sets, 2u);

    Node n1, n2;
    n1.meshIndex = n2.meshIndex = 1;
    n2.children.push_back(n1);
    asset.root.children = {n2};
    EXPECT_EQ(asset.countInstances(1), 2u);
    EXPECT_EQ(asset.countInstances(0), 0u);
    EXPECT_EQ(asset.representativeInstanceScale(asset.root, 0, Eigen::Matrix4d::Identity()), 0);
    asset.root.children[0].transformMode = Instance::TrsForm;
    asset.root.children[0].scale = {2, 1, 1};
    std::vector<double> representative;
    asset.representativeInstanceScales(representative);
    EXPECT_EQ(representative.size(), 2u);
    EXPECT_NEAR(representative[1], 2, 1e-12);
    std::vector<Eigen::Vector3d> scales;
    asset.instanceScales(1, scales);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_TRUE(scales[1].isApprox(Eigen::Vector3d(2, 1, 1)));
    // The area is weighted by the representative scale, not recomputed per face: a unit cube
    // stretched to twice its length in x has area 10, while each instance counts 12 here.
    EXPECT_NEAR(asset.worldArea(), 2 * 6 * 2, 1e-12); // two instances of a cube, each weighted by 2
}

TEST(AssetMeasures, ExportVertexCountDropsTangentsWithoutNormalMaps) {
    Asset asset;
    auto mesh = std::make_shared<Mesh>(test::cube());
    mesh->tangents = tsn::DoubleVector{1, 0, 0};
    mesh->bitangents = tsn::DoubleVector{0, 1, 0};
    mesh->tangentIndices = tsn::UIntVector(36u, 0u);
    asset.meshes.push_back(mesh);
    // The call changes the mesh as well as counting: with no normal map in use, the tangents and
    // their indices are gone afterwards, while normals are present.
    EXPECT_GT(asset.exportVertexCount(), 7u);
    EXPECT_TRUE(mesh->tangents.empty() && mesh->tangentIndices.empty());
    EXPECT_FALSE(mesh->normals.empty());
    Asset empty;
    EXPECT_EQ(empty.exportVertexCount(), 0u);
}

TEST(AssetMeasures, WorldSurfaceAreaIsTheSameOnAnyThreadCount) {
    Asset asset;
    asset.meshes.push_back(std::make_shared<Mesh>(test::cube()));
    double sequential = 0;
    for (int i = 0; i < 37; ++i) {
        Node node;
        node.meshIndex = 0;
        node.transformMode = Instance::TrsForm;
        node.scale = {1 + 0.1 * i, 1, 0.5 + 0.01 * i};
        node.rotation = Eigen::Quaterniond(Eigen::AngleAxisd(0.1 * i, Eigen::Vector3d::UnitY()));
        // The nodes hang directly below an untransformed root, so the local transform is also the
        // world transform and this sum can serve as the reference.
        sequential += asset.meshes[0]->transformedSurfaceArea(node.getLocalTransform().data());
        asset.root.children.push_back(node);
    }
    for (int threads : {1, 8}) {
        tsn::setThreadCount(threads);
        std::size_t meshCount = 0;
        EXPECT_NEAR(asset.worldSurfaceArea(&meshCount), sequential, 1e-12 * sequential) << threads;
        EXPECT_EQ(meshCount, 1u);
    }
    // The thread count outlives the test, so 8 must not stay in force for the ones that follow.
    tsn::setThreadCount(0);
}

} // namespace
} // namespace tsnx
