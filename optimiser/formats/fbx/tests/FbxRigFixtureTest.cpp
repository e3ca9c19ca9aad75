// The rig scene as binary 7.4, binary 7.7 with zlib arrays and ASCII: the
// three files give the same asset, Y up in metres, with the skin and
// animation the file describes.
#include "fbx/tests/FbxRigScene.h"
#include "fbx/tests/FbxTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>

namespace tsnx::test {
namespace {

// Node ids are drawn afresh by every import; the dump names nodes instead.
void nodeNames(const Node& node, std::map<std::int64_t, std::string>& names) {
    names[node.id] = node.name;
    for (const Node& child : node.children) nodeNames(child, names);
}

void dumpNode(const Node& node, std::ostream& out) {
    const Eigen::Matrix4d m = node.getLocalTransform();
    out << node.name << " " << node.meshIndex << " [";
    for (int i = 0; i < 16; ++i) out << m.data()[i] << " ";
    out << "] {";
    for (const Node& child : node.children) dumpNode(child, out);
    out << "}";
}

// Everything of the asset the three files must agree on, as text.
std::string dumpAsset(const Asset& asset) {
    std::map<std::int64_t, std::string> names;
    nodeNames(asset.root, names);
    std::ostringstream out;
    out << std::setprecision(17);
    dumpNode(asset.root, out);
    for (const auto& mesh : asset.meshes) {
        out << "\nmesh " << mesh->name;
        for (double v : *mesh->positions) out << " " << v;
        for (unsigned i : mesh->indices) out << " " << i;
        for (double v : mesh->normals) out << " " << v;
        for (unsigned i : mesh->jointIndices) out << " " << i;
        for (double v : mesh->jointWeights) out << " " << v;
    }
    for (const auto& skin : asset.skins) {
        out << "\nskin " << skin->name << " " << names[skin->skeleton];
        for (std::int32_t j : skin->joints) out << " " << names[j];
        for (std::uint64_t e = 0; e < skin->inverseBindMatrices->elementCount(); ++e) {
            double m[16];
            skin->inverseBindMatrices->getElement(e, m);
            for (double v : m) out << " " << v;
        }
    }
    for (const Animation& a : asset.animations) {
        out << "\nanimation " << a.name;
        for (const Animation::Channel& c : a.channels) out << " " << names[c.target.node] << c.target.path << c.sampler;
        for (const Animation::Sampler& sampler : a.samplers)
            for (std::uint64_t k = 0; k < sampler.keyCount(); ++k)
                out << " " << sampler.keyTime(k) << ":" << sampler.keyValue(k).transpose();
    }
    return out.str();
}

TEST(FbxRigFixture, EveryFormGivesTheSameSkinnedAnimatedAsset) {
    struct Form {
        const char* what;
        FbxWriteOptions options;
    };
    const Form forms[] = {{"binary 7.4", {FbxForm::Binary, 7400, false}},
                          {"binary 7.7 zlib", {FbxForm::Binary, 7700, true}},
                          {"ascii", {FbxForm::Ascii, 7400, false}}};
    std::string first;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const FbxImportResult r = importFbxBytes(rigScene().write(form.options), "rig.fbx");
        ASSERT_TRUE(r.ok) << r.log;
        const std::string dump = dumpAsset(r.asset);
        if (first.empty()) first = dump;
        EXPECT_EQ(dump, first);

        // The file's +Z comes out as +Y, in metres.
        const Eigen::Vector3d top = worldPosition(r.asset, "arm", 2);
        EXPECT_NEAR((top - Eigen::Vector3d(0, 2, 0)).norm(), 0, 1e-12) << top.transpose();

        // The two non-additive bones are the joints; the skeleton is the null
        // above them.
        ASSERT_EQ(r.asset.skins.size(), 1u);
        const Skin& skin = *r.asset.skins[0];
        const Node* upper = findByName(r.asset.root, "upper");
        const Node* lower = findByName(r.asset.root, "lower");
        ASSERT_TRUE(upper && lower);
        EXPECT_EQ(skin.joints, (std::vector<std::int32_t>{upper->id, lower->id}));
        EXPECT_EQ(skin.skeleton, upper->id);
        const Mesh& mesh = *r.asset.meshes[0];
        ASSERT_EQ(mesh.jointWeights.size(), 16u);
        for (std::size_t v = 0; v < 4; ++v) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += mesh.jointWeights[4 * v + k];
            EXPECT_NEAR(sum, 1, 1e-12) << "vertex " << v;
        }
        // The three-cluster vertex keeps its two usable influences, heaviest first.
        EXPECT_EQ(mesh.jointIndices[8], 0u);
        EXPECT_EQ(mesh.jointIndices[9], 1u);
        EXPECT_DOUBLE_EQ(mesh.jointWeights[8], 0.5 / 0.8);
        EXPECT_DOUBLE_EQ(mesh.jointWeights[9], 0.3 / 0.8);
        EXPECT_EQ(mesh.jointWeights[10], 0.0);

        // One animation of 30 samples at 0, 1/30, ..., 29/30 s.
        ASSERT_EQ(r.asset.animations.size(), 1u);
        const Animation& a = r.asset.animations[0];
        EXPECT_EQ(a.name, "Bend");
        bool rotation = false;
        for (const Animation::Channel& c : a.channels) {
            if (c.target.node != lower->id || c.target.path != "rotation") continue;
            rotation = true;
            const Animation::Sampler& sampler = a.samplers[std::size_t(c.sampler)];
            ASSERT_EQ(sampler.keyCount(), 30u);
            EXPECT_NEAR(sampler.keyTime(29), 29.0 / 30, 1e-6);
            // Frame 25 is half-way: 45 degrees about the bone's X axis.
            const Eigen::Quaterniond q = sampler.keyRotation(15);
            EXPECT_NEAR(std::abs(q.x()), std::sin(M_PI / 8), 1e-6);
            EXPECT_NEAR(std::abs(q.w()), std::cos(M_PI / 8), 1e-6);
        }
        EXPECT_TRUE(rotation);
    }
}

} // namespace
} // namespace tsnx::test
