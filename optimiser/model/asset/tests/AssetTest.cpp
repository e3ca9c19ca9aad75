/*
 * Checks how assets and nodes hold their state: the defaults of a new asset, material lookup,
 * copying, clearing, identity tests, local transforms and queries on the node tree. Copying gets
 * the most care, because meshes, materials, textures and skins are held by shared pointers and
 * each kind of copy shares a different part of them. Tests change one asset and look at the other
 * to see what is shared. Node ids come from a common counter, and copies of a node keep the id of
 * the original.
 */
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsnx {
namespace {

TEST(Asset, NewAssetHasOneMaterialNoDefaultAndIdentityTrsRoot) {
    // The counter is not reset between tests, so the next id is read instead of assuming a number.
    // Building an asset uses up exactly one id, the one of its root.
    const std::int32_t next = peekNextNodeId();
    Asset asset;
    EXPECT_EQ(asset.root.id, next);
    EXPECT_EQ(peekNextNodeId(), next + 1);
    EXPECT_TRUE(asset.valid);
    EXPECT_EQ(asset.materials.size(), 1u);
    EXPECT_EQ(asset.defaultMaterialIndex, -1);
    EXPECT_EQ(asset.root.transformMode, Instance::TrsForm);
    EXPECT_TRUE(asset.root.isIdentityTransform());
    EXPECT_TRUE(asset.root.getLocalTransform().isIdentity(0));
    EXPECT_EQ(asset.root.meshIndex, -1);
    EXPECT_EQ(asset.root.lightIndex, -1);
}

TEST(Asset, OutOfRangeMaterialLookupsAppendOneDefaultMaterial) {
    Asset asset;
    // The asset starts with one material, so -1 appends a second at index 1 and records it as the
    // default. Indices 2 and 99 are out of range as well and must reuse it, or each bad lookup
    // would make the list longer.
    Material& first = asset.getMaterial(-1);
    EXPECT_EQ(asset.materials.size(), 2u);
    EXPECT_EQ(asset.defaultMaterialIndex, 1);
    EXPECT_EQ(&asset.getMaterial(2), &first);
    EXPECT_EQ(&asset.getMaterial(99), &first);
    EXPECT_EQ(asset.materials.size(), 2u);
    EXPECT_NE(&asset.getMaterial(0), &first);
}

TEST(Asset, AddMaterialRefusesEmptyPointer) {
    Asset asset;
    EXPECT_EQ(asset.addMaterial(nullptr), -1);
    EXPECT_EQ(asset.materials.size(), 1u);
    EXPECT_EQ(asset.addMaterial(std::make_shared<Material>()), 1);
}

TEST(Asset, ResetMaterialsLeavesOneMaterialAndPlainMeshes) {
    Asset asset;
    auto mesh = test::triangleMesh(3);
    mesh->faceMaterials = tsn::UIntVector{2};
    asset.meshes.push_back(mesh);
    // The three new slots all hold the same material pointer. The mesh and its face refer to
    // indices 3 and 2, which no longer exist after the reset.
    asset.materials.resize(4, std::make_shared<Material>());
    asset.resetMaterials();
    EXPECT_EQ(asset.materials.size(), 1u);
    EXPECT_EQ(mesh->materialIndex, 0);
    EXPECT_TRUE(mesh->faceMaterials.empty());
}

TEST(Asset, DeepCopyIsIndependentButSharesSkinsAndTextures) {
    Asset source;
    source.meshes.push_back(test::triangleMesh(0));
    source.materials[0]->name = "red";
    source.materials.push_back(std::make_shared<Material>());
    source.materials.push_back(std::make_shared<Material>());
    source.materials.push_back(std::make_shared<Material>());
    source.defaultMaterialIndex = 3;
    source.skins.push_back(std::make_shared<Skin>());
    source.lights.emplace_back();
    source.root.children.emplace_back();
    source.root.children[0].meshIndex = 0;
    source.copyright = "c";
    source.flattenMode = 3;
    source.extensionsUsed = {"KHR_x"};

    Asset copy;
    copy.deepCopy(source);
    EXPECT_EQ(copy.defaultMaterialIndex, -1);
    EXPECT_EQ(copy.materials.size(), source.materials.size());
    EXPECT_EQ(copy.flattenMode, 0);
    EXPECT_TRUE(copy.extensionsUsed.empty());
    EXPECT_EQ(copy.copyright, "c");
    EXPECT_EQ(copy.lights.size(), 1u);
    ASSERT_EQ(copy.root.children.size(), 1u);
    EXPECT_EQ(copy.root.children[0].id, source.root.children[0].id);
    EXPECT_EQ(copy.root.id, source.root.id);

    (*copy.meshes[0]->positions)[0] = 42;
    copy.materials[0]->name = "blue";
    EXPECT_EQ((*source.meshes[0]->positions)[0], 0);
    EXPECT_EQ(source.materials[0]->name, "red");

    ASSERT_EQ(copy.skins.size(), 1u);
    copy.skins[0]->name = "shared";
    EXPECT_EQ(source.skins[0]->name, "shared");
}

TEST(Asset, DeepCopyOfItselfKeepsTheAsset) {
    Asset asset;
    asset.meshes.push_back(test::triangleMesh(0));
    // Source and target are the same object, so the copy must not clear its members before it has
    // read them.
    asset.deepCopy(asset);
    ASSERT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.meshes[0]->triangleCount(), 1u);
    EXPECT_EQ(asset.materials.size(), 1u);
}

TEST(Asset, TextureSwapsOnADeepCopyLeaveTheSourceAndKeepWhatWasShared) {
    // A deep copy shares texture instances with its source: swapping the
    // copy's textures or images must not reach the source, and two slots
    // that shared one instance still share one afterwards.
    Asset source;
    source.meshes.push_back(test::triangleMesh(0));
    const auto texture = std::make_shared<Texture>(4, 4, 0);
    const auto image = texture->image;
    source.materials[0]->setTexture(BaseColor, texture, 0, TextureTransform{});
    source.materials[0]->setTextureInstance(Emissive, source.materials[0]->getTextureInstance(BaseColor));
    const auto instance = source.materials[0]->getTextureInstance(BaseColor);
    auto sourceIsUnchanged = [&] {
        for (AttributeSlot slot : {BaseColor, Emissive}) {
            EXPECT_EQ(source.materials[0]->getTextureInstance(slot), instance);
            EXPECT_EQ(instance->texture, texture);
            EXPECT_EQ(texture->image, image);
        }
    };

    Asset copy;
    copy.deepCopy(source);
    const auto smaller = std::make_shared<Texture>(2, 2, 0);
    // The source still needs the old instance with the old texture, so the copy has to get a new
    // instance, and a single one for both slots rather than one each.
    copy.replaceTextures({{texture, smaller}});
    sourceIsUnchanged();
    EXPECT_EQ(copy.materials[0]->getTexture(BaseColor), smaller);
    EXPECT_EQ(copy.materials[0]->getTextureInstance(BaseColor), copy.materials[0]->getTextureInstance(Emissive));

    Asset second;
    second.deepCopy(source);
    const auto otherImage = std::make_shared<Texture>(2, 2, 0)->image;
    second.replaceTextureImages({{image, otherImage}});
    sourceIsUnchanged();
    const auto swapped = second.materials[0]->getTexture(BaseColor);
    ASSERT_TRUE(swapped);
    // The image hangs on the texture, which the source uses too. Changing it in place would reach
    // the source, so the swap yields a new Texture.
    EXPECT_NE(swapped, texture);
    EXPECT_EQ(swapped->image, otherImage);
    EXPECT_EQ(second.materials[0]->getTexture(Emissive), swapped);
}

TEST(Asset, AssignmentSharesMeshesAndCopiesTheTree) {
    Asset source;
    source.meshes.push_back(test::triangleMesh(0));
    source.valid = false;
    source.defaultMaterialIndex = 0;
    Asset target;
    // Unlike deepCopy, assignment keeps the mesh pointers and takes over the default material
    // index, so an edit to a mesh through one asset is seen in the other.
    target = source;
    EXPECT_EQ(target.meshes[0], source.meshes[0]);
    EXPECT_FALSE(target.valid);
    EXPECT_EQ(target.defaultMaterialIndex, 0);
    EXPECT_EQ(target.root.id, source.root.id);
}

TEST(Asset, ClearDropsAttributesAndMaterials) {
    Asset asset;
    auto mesh = test::triangleMesh(0);
    mesh->normals = tsn::DoubleVector{0, 0, 1};
    mesh->normalIndices = tsn::UIntVector{0, 0, 0};
    asset.meshes.push_back(mesh);
    asset.materials.push_back(std::make_shared<Material>());
    asset.displacementReferenceMax = 2;
    // With these flags the mesh and its triangle indices stay, but its material index becomes -1
    // and the material list shrinks from two entries to one.
    asset.clear(false, false, true);
    EXPECT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(mesh->indices.size(), 3u);
    EXPECT_TRUE(mesh->normals.empty());
    EXPECT_EQ(mesh->materialIndex, -1);
    EXPECT_EQ(asset.materials.size(), 1u);
    EXPECT_EQ(asset.displacementReferenceMax, 0);
}

TEST(Node, IdentityTestsUseTwelveDigits) {
    struct Case {
        const char* what;
        Eigen::Vector3d translation;
        Eigen::Quaterniond rotation;
        Eigen::Vector3d scale;
        bool identity;
    };
    // The limits for translation and scale lie between 1e-13 and 2e-12, but w is compared exactly:
    // the double just below 1 already fails. The quaternions are given in the order w, x, y, z.
    // Ordered comparisons with NaN are false, so a check of the form "difference above the limit"
    // would take NaN for identity.
    const Case cases[] = {
        {"tiny offsets", {1e-13, 0, 0}, {1, 0, 0, 0}, {1, 1, 1 + 1e-13}, true},
        {"w not exactly one", {0, 0, 0}, {0.9999999999999999, 0, 0, 0}, {1, 1, 1}, false},
        {"translation", {2e-12, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}, false},
        {"scale", {0, 0, 0}, {1, 0, 0, 0}, {1, 1 + 2e-12, 1}, false},
        {"nan rotation", {0, 0, 0}, {NAN, 0, 0, 0}, {1, 1, 1}, false},
        {"nan scale", {0, 0, 0}, {1, 0, 0, 0}, {1, NAN, 1}, false},
    };
    for (const Case& c : cases) {
        Node node;
        node.transformMode = Instance::TrsForm;
        node.translation = c.translation;
        node.rotation = c.rotation;
        node.scale = c.scale;
        EXPECT_EQ(node.isIdentityTransform(), c.identity) << c.what;
    }
    for (auto [d, identity] : {std::pair{1 + 5e-13, true}, std::pair{1 + 2e-12, false}}) {
        Node node;
        node.matrix(0, 0) = d;
        EXPECT_EQ(node.isIdentityTransform(), identity) << d;
    }
    Node offDiagonal;
    offDiagonal.matrix(3, 0) = 2e-12;
    EXPECT_FALSE(offDiagonal.isIdentityTransform());
}

TEST(Node, LocalTransformIsTranslationRotationScale) {
    Node node;
    node.transformMode = Instance::TrsForm;
    node.translation = {1, 2, 3};
    node.rotation = Eigen::Quaterniond(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()));
    node.scale = {2, 3, 0.5};
    // A point is scaled first, then rotated, then moved. The order matters because the scale
    // differs between the axes.
    const Eigen::Affine3d expected =
        Eigen::Translation3d(node.translation) * node.rotation * Eigen::Scaling(node.scale);
    EXPECT_TRUE(node.getLocalTransform().isApprox(expected.matrix(), 1e-14));
    // Switching the form converts nothing: the matrix was not set and is still the identity.
    node.transformMode = Instance::MatrixForm;
    EXPECT_TRUE(node.getLocalTransform().isIdentity(0));
}

TEST(Node, LargestInstanceScalesKeepFirstEntryPerId) {
    Asset asset;
    Node child;
    child.transformMode = Instance::TrsForm;
    child.scale = {2, 3, 0.5};
    child.meshIndex = 0;
    Node twin = child; // same id
    twin.scale = {7, 7, 7};
    Node mirrored;
    mirrored.meshIndex = 0;
    // The signed scales are -4, 1 and 1, so the largest is 1 and not 4. The fourth entry is the
    // homogeneous one.
    mirrored.matrix.diagonal() << -4, 1, 1, 1;
    asset.root.children = {child, twin, mirrored};
    std::map<std::int32_t, double> scales;
    asset.root.collectLargestInstanceScales(asset, 0, Eigen::Matrix4d::Identity(), scales);
    // Three nodes give two entries: the twin has the same id as child and comes later, so its 7 is
    // discarded and child keeps its largest scale, 3.
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_NEAR(scales[child.id], 3, 1e-12);
    // A reflection keeps its sign in the scaling part.
    EXPECT_NEAR(scales[mirrored.id], 1, 1e-12);
}

TEST(Node, TreeQueries) {
    // No mesh is added, so the mesh indices below are plain numbers and the queries have to work
    // on the tree alone.
    Asset asset;
    Node a, b, c;
    a.meshIndex = 0;
    b.meshIndex = 1;
    c.meshIndex = 0;
    b.children.push_back(c);
    asset.root.children = {a, b};
    EXPECT_EQ(asset.countNodes(), 4u);
    ASSERT_NE(asset.root.findById(c.id), nullptr);
    EXPECT_EQ(asset.root.findById(c.id)->meshIndex, 0);
    EXPECT_EQ(asset.root.findById(-5), nullptr);
    std::unordered_set<std::int32_t> used;
    asset.root.meshIndexSet(used);
    EXPECT_EQ(used, (std::unordered_set<std::int32_t>{0, 1}));
    EXPECT_TRUE(asset.hasIdentityTransforms());
    asset.root.children[1].translation = {0, 0, 1}; // matrix form: ignored
    EXPECT_TRUE(asset.hasIdentityTransforms());
    asset.root.children[1].matrix(0, 3) = 1; // inherited by c
    EXPECT_FALSE(asset.hasIdentityTransforms());
}

TEST(Node, IdCounterCanBeRaisedPastLoadedIds) {
    const std::int32_t next = peekNextNodeId();
    // The counter already stands past next - 1, so this call changes nothing.
    raiseNodeIdCounterPast(next - 1);
    EXPECT_EQ(peekNextNodeId(), next);
    raiseNodeIdCounterPast(next + 100);
    Node node;
    EXPECT_EQ(node.id, next + 101);
}

} // namespace
} // namespace tsnx
