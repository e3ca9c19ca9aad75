// Skins prepared for one USD skeleton: animated in-between nodes become
// joints, and the used skins are reduced to one, joints parents first.
#include "asset/Asset.h"
#include "asset/NodeQueries.h"
#include "mesh/Mesh.h"
#include "usd/UsdExportRecords.h"

#include <algorithm>

namespace tsnx {
namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool isIdentity(const double m[16]) { return std::equal(m, m + 16, kIdentity); }

// The skin's matrices as a float buffer that can grow (a copy when needed).
BufferDataT<float>& floatMatrices(Skin& skin) {
    auto* floats = dynamic_cast<BufferDataT<float>*>(skin.inverseBindMatrices.get());
    if (floats && floats->elementType() == BufferData::Mat4) return *floats;
    auto copy = std::make_shared<BufferDataT<float>>(BufferData::Mat4);
    if (skin.inverseBindMatrices && skin.inverseBindMatrices->componentCount() == 16)
        for (std::uint64_t i = 0; i < skin.inverseBindMatrices->elementCount(); ++i) {
            double m[16];
            skin.inverseBindMatrices->getElement(i, m);
            for (double v : m) copy->values.push_back(static_cast<float>(v));
        }
    skin.inverseBindMatrices = copy;
    return *copy;
}

void matrixOf(const Skin& skin, std::size_t i, double out[16]) {
    std::copy(kIdentity, kIdentity + 16, out);
    if (skin.inverseBindMatrices && skin.inverseBindMatrices->componentCount() == 16 &&
        i < skin.inverseBindMatrices->elementCount())
        skin.inverseBindMatrices->getElement(i, out);
}

std::size_t depthOf(const UsdExportContext& context, std::int32_t joint) {
    auto it = context.nodePaths.find(static_cast<std::uint32_t>(joint));
    return it == context.nodePaths.end() ? 0 : static_cast<std::size_t>(std::count(it->second.begin(), it->second.end(), '/'));
}

// Whether every joint of the skin comes after the joints above it: skeleton
// readers take a joint's parent from the joints before it, and refuse a
// skeleton that names a child before its parent.
bool parentsFirst(const Skin& skin, const UsdExportContext& context) {
    std::vector<std::string> paths;
    for (std::int32_t joint : skin.joints) {
        auto it = context.nodePaths.find(static_cast<std::uint32_t>(joint));
        paths.push_back(it == context.nodePaths.end() ? std::string() : it->second);
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j)
            if (!paths[j].empty() && paths[i].size() > paths[j].size() && paths[i].compare(0, paths[j].size(), paths[j]) == 0 &&
                paths[i][paths[j].size()] == '/')
                return false;
    return true;
}

} // namespace

void sortJointsByDepth(std::vector<std::int32_t>& joints, const UsdExportContext& context) {
    // Stable, so that joints of one depth keep their order.
    std::stable_sort(joints.begin(), joints.end(),
              [&](std::int32_t a, std::int32_t b) { return depthOf(context, a) < depthOf(context, b); });
}

void completeSkinJoints(Asset& asset, const UsdAnimationState& state) {
    for (auto& skinPtr : asset.skins) {
        if (!skinPtr) continue;
        Skin& skin = *skinPtr;
        const Node* root = asset.skinRootNode(skin);
        std::set<std::int32_t> wanted;
        if (root) wanted.insert(root->id);
        const std::set<std::int32_t> joints(skin.joints.begin(), skin.joints.end());
        for (std::int32_t joint : skin.joints) {
            wanted.insert(joint);
            std::vector<const Node*> chain = asset.nodePath(joint);
            if (chain.empty() || chain.back()->id != joint) continue;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                if (root && (*it)->id == root->id) break;
                wanted.insert((*it)->id);
            }
        }
        for (std::int32_t candidate : wanted) {
            if (joints.count(candidate) || !state.channelsByNode.count(candidate)) continue;
            skin.joints.push_back(candidate);
            BufferDataT<float>& matrices = floatMatrices(skin);
            matrices.values.insert(matrices.values.end(), kIdentity, kIdentity + 16);
        }
    }
}

std::shared_ptr<Skin> mergeSkinsForUsd(Asset& asset, const UsdAnimationState& state, const UsdExportContext& context) {
    std::set<std::int32_t> used;
    for (const auto& [mesh, skins] : state.skinnedMeshes)
        for (std::int32_t s : skins)
            if (s >= 0 && static_cast<std::size_t>(s) < asset.skins.size() && asset.skins[static_cast<std::size_t>(s)])
                used.insert(s);
    if (used.empty()) return nullptr;
    // One skin whose joints come parents first is the skeleton as it is. Otherwise
    // (several skins, or a joint listed before its parent, as the joints added
    // for animated in-between nodes are) the joints are ordered parents first
    // and the meshes' joint indices follow.
    if (used.size() == 1) {
        auto skin = asset.skins[static_cast<std::size_t>(*used.begin())];
        if (parentsFirst(*skin, context)) {
            asset.skins = {skin};
            return skin;
        }
    }
    // A single skin reordered keeps the skeleton node it names.
    const std::int32_t named = used.size() == 1 ? asset.skins[static_cast<std::size_t>(*used.begin())]->skeleton : -1;
    std::map<std::int32_t, std::array<double, 16>> merged;
    for (std::int32_t s : used) {
        const Skin& skin = *asset.skins[static_cast<std::size_t>(s)];
        for (std::size_t i = 0; i < skin.joints.size(); ++i) {
            std::array<double, 16> m;
            matrixOf(skin, i, m.data());
            auto it = merged.find(skin.joints[i]);
            if (it == merged.end()) merged[skin.joints[i]] = m;
            else if (isIdentity(it->second.data()) && !isIdentity(m.data())) it->second = m;
        }
    }
    std::vector<std::int32_t> joints;
    for (const auto& [joint, m] : merged) joints.push_back(joint);
    sortJointsByDepth(joints, context);
    std::map<std::int32_t, std::uint32_t> position;
    for (std::size_t i = 0; i < joints.size(); ++i) position[joints[i]] = static_cast<std::uint32_t>(i);
    for (const auto& [meshIndex, skins] : state.skinnedMeshes) {
        if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= asset.meshes.size()) continue;
        const Skin* chosen = nullptr;
        for (std::int32_t s : skins) {
            if (!used.count(s)) continue;
            const Skin* skin = asset.skins[static_cast<std::size_t>(s)].get();
            if (!skin->joints.empty() && (!chosen || skin->joints.size() > chosen->joints.size())) chosen = skin;
        }
        if (!chosen) continue;
        // An index that selects no joint of the chosen skin goes to joint 0.
        for (auto& j : asset.meshes[static_cast<std::size_t>(meshIndex)]->jointIndices)
            j = j < chosen->joints.size() ? position[chosen->joints[j]] : 0;
    }
    auto skin = std::make_shared<Skin>();
    skin->joints = joints;
    skin->skeleton = named >= 0 ? named : joints.empty() ? -1 : joints.front();
    auto matrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4);
    for (std::int32_t joint : joints)
        for (double v : merged[joint]) matrices->values.push_back(static_cast<float>(v));
    skin->inverseBindMatrices = matrices;
    asset.skins = {skin};
    return skin;
}

} // namespace tsnx
