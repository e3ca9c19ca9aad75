// Skins (four heaviest influences, additive clusters left out, non-finite
// weights skipped, skeleton root) and animation stacks (per-frame samples
// over the keys' range, first layer only) of the FBX import.
#include "fbx/FbxImportState.h"
#include "fbx/tests/FbxTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsnx::test {
namespace {

constexpr std::int64_t kSkinTicksPerFrame30 = 46186158000ll / 30;

std::vector<double> translationMatrix(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

FbxOutRecord& cluster(FbxSceneOut& s, std::int64_t id, const std::vector<std::int64_t>& indices,
                      const std::vector<double>& weights, double linkY, const char* mode = nullptr) {
    FbxOutRecord& c = s.object("Deformer", id, "cluster" + std::to_string(id), "SubDeformer", "Cluster");
    if (mode) c.add("Mode", {FbxOut::S(mode)});
    c.add("Indexes", {FbxOut::Ai(indices)});
    c.add("Weights", {FbxOut::Ad(weights)});
    c.add("Transform", {FbxOut::Ad(translationMatrix(0, 0, 0))});
    c.add("TransformLink", {FbxOut::Ad(translationMatrix(0, linkY, 0))});
    return c;
}

// Both FBX matrix classes copy into the asset's matrix in storage order: the
// translation lands in the fourth column, and the matrix maps column vectors
// as the FBX one maps row vectors.
TEST(FbxSkinAnimation, FbxMatricesCopyInStorageOrder) {
    const fbxkit::FbxAMatrix affine(fbxkit::FbxVector4(1, 2, 3), fbxkit::FbxVector4(0, 0, 90),
                                    fbxkit::FbxVector4(2, 2, 2));
    for (const Eigen::Matrix4d& m : {fbxMatrixToMatrix4(affine), fbxMatrixToMatrix4(fbxkit::FbxMatrix(affine))}) {
        EXPECT_NEAR((m.col(3) - Eigen::Vector4d(1, 2, 3, 1)).norm(), 0, 1e-12) << m;
        EXPECT_NEAR((m.row(3) - Eigen::RowVector4d(0, 0, 0, 1)).norm(), 0, 1e-12) << m;
        // +X turned 90 degrees about Z and doubled, then moved.
        EXPECT_NEAR((m * Eigen::Vector4d(1, 0, 0, 1) - Eigen::Vector4d(1, 4, 3, 1)).norm(), 0, 1e-12) << m;
    }
}

TEST(FbxSkinAnimation, SkinInfluencesJointsAndSkeleton) {
    FbxSceneOut s;
    s.model(10, "body");
    s.mesh(11, "bodyMesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
    s.model(19, "rig", "Null");
    s.model(20, "hips", "LimbNode");
    s.model(21, "legA", "LimbNode");
    s.model(22, "legB", "LimbNode");
    s.object("Deformer", 30, "skin", "Deformer", "Skin");
    const double inf = std::numeric_limits<double>::infinity();
    cluster(s, 31, {0, 1, 2, 7}, {0.5, 1, inf, 1}, 1);
    cluster(s, 32, {0}, {5}, 2, "Additive");
    cluster(s, 33, {0}, {1.5}, 3);
    cluster(s, 34, {0, 1}, {0.25, 0}, 4);
    s.oo(10, 0);
    s.oo(11, 10);
    s.oo(19, 0);
    s.oo(20, 19);
    s.oo(21, 20);
    s.oo(22, 19);
    s.oo(30, 11);
    for (int c : {31, 32, 33, 34}) s.oo(c, 30);
    s.oo(20, 31);
    s.oo(21, 32);
    s.oo(21, 33);
    s.oo(22, 34);
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;
    ASSERT_EQ(r.asset.skins.size(), 1u);
    EXPECT_TRUE(r.asset.hasSkinnedAnimations);
    const Skin& skin = *r.asset.skins[0];
    EXPECT_EQ(skin.name, "skin");
    const Node* hips = findByName(r.asset.root, "hips");
    const Node* legA = findByName(r.asset.root, "legA");
    const Node* legB = findByName(r.asset.root, "legB");
    const Node* rig = findByName(r.asset.root, "rig");
    // Joints stay although they carry no mesh and no animation, with the
    // nodes above them. The additive cluster gives no joint.
    ASSERT_NE(hips, nullptr);
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(legA, nullptr);
    ASSERT_NE(legB, nullptr);
    EXPECT_EQ(skin.joints, (std::vector<std::int32_t>{hips->id, legA->id, legB->id}));
    ASSERT_EQ(skin.inverseBindMatrices->elementCount(), 3u);
    double m[16];
    skin.inverseBindMatrices->getElement(1, m);
    EXPECT_EQ(m[13], -3); // inverse of the link's translation, column-major
    EXPECT_EQ(skin.skeleton, rig->id); // hips and legB meet at rig
    const Mesh& mesh = *r.asset.meshes[0];
    ASSERT_EQ(mesh.jointWeights.size(), 12u);
    ASSERT_EQ(mesh.jointIndices.size(), 12u);
    // Point 0: joint 1 (cluster 33) 1.5, joint 0 0.5, joint 2 0.25, normalised.
    EXPECT_EQ(mesh.jointIndices[0], 1u);
    EXPECT_EQ(mesh.jointIndices[1], 0u);
    EXPECT_EQ(mesh.jointIndices[2], 2u);
    EXPECT_DOUBLE_EQ(mesh.jointWeights[0], 1.5 / 2.25);
    EXPECT_DOUBLE_EQ(mesh.jointWeights[2], 0.25 / 2.25);
    EXPECT_DOUBLE_EQ(mesh.jointWeights[4], 1.0); // point 1: one weight; the zero is skipped
    // Point 2: its only weight is infinite and skipped.
    for (int k = 8; k < 12; ++k) {
        EXPECT_EQ(mesh.jointWeights[std::size_t(k)], 0.0);
        EXPECT_EQ(mesh.jointIndices[std::size_t(k)], 0u);
    }
}

// Six bones under "rig", each with a cluster on control point 0 (two of equal
// weight); point 1 has no cluster. With orphanBone, the sixth bone's parent
// connection is missing, so its hierarchy shares no ancestor with the others.
FbxSceneOut sixClusterScene(bool orphanBone) {
    FbxSceneOut s;
    s.model(10, "body");
    s.mesh(11, "bodyMesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
    s.model(19, "rig", "Null");
    s.object("Deformer", 30, "skin", "Deformer", "Skin");
    const double weights[6] = {0.1, 0.4, 0.2, 0.4, 0.3, 0.05};
    for (int k = 0; k < 6; ++k) {
        s.model(20 + k, "bone" + std::to_string(k), "LimbNode");
        if (k < 5 || !orphanBone) s.oo(20 + k, 19);
        cluster(s, 31 + k, k == 0 ? std::vector<std::int64_t>{0, 2} : std::vector<std::int64_t>{0},
                k == 0 ? std::vector<double>{weights[k], 1} : std::vector<double>{weights[k]}, k);
        s.oo(31 + k, 30);
        s.oo(20 + k, 31 + k);
    }
    s.oo(10, 0);
    s.oo(11, 10);
    s.oo(19, 0);
    s.oo(30, 11);
    return s;
}

TEST(FbxSkinAnimation, SixInfluencesKeepTheFourHeaviestAndTheSkeletonIsTheCommonAncestor) {
    const FbxImportResult r = importFbxBytes(sixClusterScene(false).write({}));
    ASSERT_TRUE(r.ok) << r.log;
    ASSERT_EQ(r.asset.skins.size(), 1u);
    const Node* rig = findByName(r.asset.root, "rig");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(r.asset.skins[0]->joints.size(), 6u);
    EXPECT_EQ(r.asset.skins[0]->skeleton, rig->id);
    const Mesh& mesh = *r.asset.meshes[0];
    ASSERT_EQ(mesh.jointIndices.size(), 12u);
    ASSERT_EQ(mesh.jointWeights.size(), 12u);
    // Point 0: 0.4 (joint 1, before the equal joint 3), 0.4 (3), 0.3 (4),
    // 0.2 (2), normalised by their sum 1.3; 0.1 and 0.05 are dropped.
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.jointIndices.begin(), mesh.jointIndices.begin() + 4),
              (std::vector<std::uint32_t>{1, 3, 4, 2}));
    const double expected[4] = {0.4 / 1.3, 0.4 / 1.3, 0.3 / 1.3, 0.2 / 1.3};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(mesh.jointWeights[k], expected[k], 1e-7) << k;
    // Point 1 has no cluster: four zero weights and joints.
    for (std::size_t k = 4; k < 8; ++k) {
        EXPECT_EQ(mesh.jointWeights[k], 0.0) << k;
        EXPECT_EQ(mesh.jointIndices[k], 0u) << k;
    }
    EXPECT_EQ(mesh.jointWeights[8], 1.0);

    // No common ancestor: no skeleton.
    const FbxImportResult orphan = importFbxBytes(sixClusterScene(true).write({}));
    ASSERT_TRUE(orphan.ok) << orphan.log;
    ASSERT_EQ(orphan.asset.skins.size(), 1u);
    EXPECT_EQ(orphan.asset.skins[0]->skeleton, -1);
}

// A cluster whose link is outside the node tree, or has no link at all,
// gives no joint: the joints after it move down, its inverse bind matrix goes
// with it, and its weights are dropped, so every index names the right joint.
TEST(FbxSkinAnimation, ClustersWithoutALinkInTheTreeGiveNoJoint) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "link outside the tree" : "no link");
        FbxSceneOut s;
        s.model(10, "body");
        s.mesh(11, "bodyMesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
        s.model(20, "lost", "LimbNode"); // no parent connection
        s.model(21, "kept", "LimbNode");
        s.object("Deformer", 30, "skin", "Deformer", "Skin");
        cluster(s, 31, {0, 1}, {0.75, 1}, 1);
        cluster(s, 32, {0, 2}, {0.25, 1}, 5);
        s.oo(10, 0);
        s.oo(11, 10);
        s.oo(21, 0);
        s.oo(30, 11);
        s.oo(31, 30);
        s.oo(32, 30);
        if (linked) s.oo(20, 31);
        s.oo(21, 32);
        const FbxImportResult r = importFbxBytes(s.write({}));
        ASSERT_TRUE(r.ok) << r.log;
        ASSERT_EQ(r.asset.skins.size(), 1u);
        const Skin& skin = *r.asset.skins[0];
        const Node* kept = findByName(r.asset.root, "kept");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(skin.joints, (std::vector<std::int32_t>{kept->id}));
        ASSERT_EQ(skin.inverseBindMatrices->elementCount(), 1u);
        double m[16];
        skin.inverseBindMatrices->getElement(0, m);
        EXPECT_EQ(m[13], -5); // the kept cluster's own matrix
        const Mesh& mesh = *r.asset.meshes[0];
        ASSERT_EQ(mesh.jointIndices.size(), 12u);
        for (std::uint32_t j : mesh.jointIndices) EXPECT_EQ(j, 0u);
        // Point 0 keeps the kept joint's weight alone, in its slot (the
        // second); point 1 had only the lost joint; point 2 only the kept one.
        const std::vector<double> weights(mesh.jointWeights.begin(), mesh.jointWeights.end());
        EXPECT_EQ(weights, (std::vector<double>{0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    }
}

// A rotation curve on node "spin" over frames 10 to 40 (X channel).
FbxSceneOut spinScene(bool secondLayer) {
    FbxSceneOut s;
    s.model(40, "spin", "Null");
    s.oo(40, 0);
    s.object("AnimationStack", 50, "Take1", "AnimStack", "");
    s.object("AnimationLayer", 51, "Base", "AnimLayer", "");
    FbxOutRecord& node = s.object("AnimationCurveNode", 52, "R", "AnimCurveNode", "");
    FbxSceneOut::p1(node, "d|X", "Number", 0);
    FbxSceneOut::p1(node, "d|Y", "Number", 0);
    FbxSceneOut::p1(node, "d|Z", "Number", 0);
    FbxOutRecord& curve = s.object("AnimationCurve", 53, "", "AnimCurve", "");
    curve.add("Default", {FbxOut::D(0)});
    curve.add("KeyTime", {FbxOut::Al({10 * kSkinTicksPerFrame30, 40 * kSkinTicksPerFrame30})});
    curve.add("KeyValueFloat", {FbxOut::Af({0, 90})});
    curve.add("KeyAttrFlags", {FbxOut::Ai({4})});
    curve.add("KeyAttrDataFloat", {FbxOut::Af({0, 0, 0, 0})});
    curve.add("KeyAttrRefCount", {FbxOut::Ai({2})});
    s.oo(51, 50);
    s.oo(52, 51);
    s.op(52, 40, "Lcl Rotation");
    s.op(53, 52, "d|X");
    if (secondLayer) {
        s.object("AnimationLayer", 54, "Over", "AnimLayer", "");
        s.object("AnimationCurveNode", 55, "R", "AnimCurveNode", "");
        FbxOutRecord& c = s.object("AnimationCurve", 56, "", "AnimCurve", "");
        c.add("KeyTime", {FbxOut::Al({0, 5 * kSkinTicksPerFrame30})});
        c.add("KeyValueFloat", {FbxOut::Af({0, 1000})});
        s.oo(54, 50);
        s.oo(55, 54);
        s.op(55, 40, "Lcl Rotation");
        s.op(56, 55, "d|X");
    }
    // A stack whose keys sit at frame 0 only.
    s.object("AnimationStack", 60, "Still", "AnimStack", "");
    s.object("AnimationLayer", 61, "Base", "AnimLayer", "");
    s.object("AnimationCurveNode", 62, "T", "AnimCurveNode", "");
    FbxOutRecord& still = s.object("AnimationCurve", 63, "", "AnimCurve", "");
    still.add("KeyTime", {FbxOut::Al({0})});
    still.add("KeyValueFloat", {FbxOut::Af({5})});
    s.oo(61, 60);
    s.oo(62, 61);
    s.op(62, 40, "Lcl Translation");
    s.op(63, 62, "d|X");
    return s;
}

TEST(FbxSkinAnimation, StacksAreSampledOncePerFrame) {
    for (FbxForm form : {FbxForm::Binary, FbxForm::Ascii}) {
        SCOPED_TRACE(form == FbxForm::Ascii ? "ascii" : "binary");
        const FbxImportResult r = importFbxBytes(spinScene(false).write(FbxWriteOptions{form, 7400, false}));
        ASSERT_TRUE(r.ok) << r.log;
        EXPECT_EQ(r.asset.animationNames, (std::vector<std::string>{"Take1", "Still"}));
        ASSERT_EQ(r.asset.animations.size(), 1u);
        const Animation& a = r.asset.animations[0];
        EXPECT_EQ(a.name, "Take1");
        const Node* spin = findByName(r.asset.root, "spin");
        ASSERT_NE(spin, nullptr); // animated nodes survive without geometry
        EXPECT_EQ(spin->transformMode, Instance::TrsForm);
        ASSERT_EQ(a.channels.size(), 1u);
        EXPECT_EQ(a.channels[0].target.path, "rotation");
        EXPECT_EQ(a.channels[0].target.node, spin->id);
        const Animation::Sampler& sampler = a.samplers[0];
        ASSERT_EQ(sampler.keyCount(), 30u);
        EXPECT_EQ(sampler.keyTime(0), 0.0);
        EXPECT_NEAR(sampler.keyTime(29), 29.0 / 30, 1e-6);
        // Frame 25 is half-way: 45 degrees about X.
        const Eigen::Quaterniond q = sampler.keyRotation(15);
        EXPECT_NEAR(q.x(), std::sin(M_PI / 8), 1e-6);
        EXPECT_NEAR(q.w(), std::cos(M_PI / 8), 1e-6);
    }
}

TEST(FbxSkinAnimation, FurtherLayersAreIgnoredWithAWarning) {
    const FbxImportResult r = importFbxBytes(spinScene(true).write({}));
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_NE(r.log.find("FBX: animation layer blending is not supported; stack 'Take1' uses its first layer for "
                         "spin.Lcl Rotation."),
              std::string::npos)
        << r.log;
    ASSERT_EQ(r.asset.animations.size(), 1u);
    // The range covers both layers (frames 0 to 40); values come from the first.
    const Animation::Sampler& sampler = r.asset.animations[0].samplers[0];
    ASSERT_EQ(sampler.keyCount(), 40u);
    EXPECT_NEAR(sampler.keyRotation(25).x(), std::sin(M_PI / 8), 1e-6);
}

// Keys a billion frames apart would sample without bound: the stack is cut
// to its first frames within the budget (here 100 values for 2 nodes).
TEST(FbxSkinAnimation, HugeKeyRangesAreCut) {
    FbxSceneOut s = spinScene(false);
    s.model(41, "other", "Null");
    s.oo(41, 0);
    s.object("AnimationCurveNode", 70, "T", "AnimCurveNode", "");
    FbxOutRecord& far = s.object("AnimationCurve", 71, "", "AnimCurve", "");
    far.add("KeyTime", {FbxOut::Al({0, 1000000000ll * kSkinTicksPerFrame30})});
    far.add("KeyValueFloat", {FbxOut::Af({0, 1})});
    s.oo(70, 51);
    s.op(70, 41, "Lcl Translation");
    s.op(71, 70, "d|X");
    const std::string bytes = s.write({});
    fbxkit::FbxManager* manager = fbxkit::FbxManager::Create();
    fbxkit::FbxScene* scene = fbxkit::FbxScene::Create(manager, "scene");
    std::string error;
    ASSERT_TRUE(fbxkit::importFbxBytes(manager, scene, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size(), error))
        << error;
    FbxImportContext context;
    CapturedLog log;
    collectFbxAnimations(scene, context, 100);
    manager->Destroy();
    EXPECT_NE(log.text().find("FBX: animation stack 'Take1' spans 1000000000 frames; only the first 50 are sampled."),
              std::string::npos)
        << log.text();
    ASSERT_EQ(context.animations.size(), 2u);
    EXPECT_EQ(context.animations[0].times->elementCount(), 50u);
    ASSERT_EQ(context.animations[0].channels.size(), 2u);
    EXPECT_EQ(context.animations[0].channels[0].rotation->elementCount(), 50u);
}

} // namespace
} // namespace tsnx::test
