// The node tree as Xform prims with their transforms, and each mesh instance
// as a UsdGeomMesh (the first one) or an over prim referencing it, bound to
// its material or, with per-face materials, to one subset per material.
#include "asset/Asset.h"
#include "asset/NodeQueries.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "usd/UsdExportRecords.h"

#include <algorithm>

namespace tsnx {

using namespace usdkit;

std::string UsdExportContext::makeUniquePath(const std::string& wanted) {
    std::string candidate = wanted;
    for (std::uint64_t counter = 1; usedPrimPaths.count(candidate); ++counter) candidate = wanted + "_" + std::to_string(counter);
    usedPrimPaths.insert(candidate);
    return candidate;
}

std::string usdPrimName(const Node& node) {
    return TfMakeValidIdentifier(node.name.empty() ? "__node__" + std::to_string(node.id) : node.name);
}

namespace {

void writeUsdNodeXform(const Node& node, const UsdStageRefPtr& stage, const std::string& path, const UsdAnimationState& state) {
    UsdGeomXformable xformable(UsdGeomXform::Define(stage, SdfPath(path)).GetPrim());
    if (state.jointNodes.count(node.id)) return;
    auto channels = state.channelsByNode.find(node.id);
    if (state.animation && channels != state.channelsByNode.end()) {
        long translation = -1, rotation = -1, scale = -1;
        for (std::size_t c : channels->second) {
            const std::string& target = state.animation->channels[c].target.path;
            if (target == "translation") translation = static_cast<long>(c);
            else if (target == "rotation") rotation = static_cast<long>(c);
            else if (target == "scale") scale = static_cast<long>(c);
        }
        if (translation >= 0) writeAnimatedXformOp(state, static_cast<std::size_t>(translation), xformable);
        else writeTranslateOp(node, xformable);
        if (rotation >= 0) writeAnimatedXformOp(state, static_cast<std::size_t>(rotation), xformable);
        else writeOrientOp(node, xformable);
        if (scale >= 0) writeAnimatedXformOp(state, static_cast<std::size_t>(scale), xformable);
        else writeScaleOp(node, xformable);
        return;
    }
    writeNodeTransform(node, xformable);
}

void writeUsdMeshInstance(std::int32_t meshIndex, std::int32_t skinIndex, const std::string& primPath,
                          const std::string& jointReferencePath, const UsdStageRefPtr& stage, UsdExportContext& context,
                          const UsdAnimationState& state) {
    Asset& asset = *context.asset;
    const std::string skeletonPath = primPath + "/Skeleton_" + std::to_string(skinIndex);
    const std::string animationPath = "/Animations/anim_" + std::to_string(skinIndex);
    if (skinIndex >= 0 && !context.skeletonPaths.count(static_cast<std::uint64_t>(skinIndex))) {
        writeUsdSkeleton(asset, skinIndex, stage, animationPath, skeletonPath, jointReferencePath, context, state);
        context.skeletonPaths[static_cast<std::uint64_t>(skinIndex)] = primPath;
    }
    UsdPrim instance;
    auto known = context.meshPaths.find(meshIndex);
    if (known == context.meshPaths.end()) {
        std::string meshPath;
        auto root = context.nodePaths.find(static_cast<std::uint32_t>(asset.root.id));
        instance = writeUsdMesh(asset, meshIndex, stage, primPath, root == context.nodePaths.end() ? "" : root->second,
                                meshPath)
                       .GetPrim();
        context.meshPaths[meshIndex] = meshPath;
    } else {
        instance = stage->OverridePrim(SdfPath(primPath + "/mesh"));
        instance.GetReferences().AddInternalReference(SdfPath(known->second));
    }
    // A child node of the same name gets a path of its own.
    context.usedPrimPaths.insert(instance.GetPath().GetString());
    if (skinIndex >= 0) {
        UsdSkelBindingAPI skel(instance);
        skel.CreateSkeletonRel().SetTargets({SdfPath(skeletonPath)});
        skel.CreateAnimationSourceRel().SetTargets({SdfPath(animationPath)});
    }
    const Mesh& mesh = *asset.meshes[static_cast<std::size_t>(meshIndex)];
    UsdShadeMaterialBindingAPI binding(instance);
    if (context.materials.empty()) return;
    if (mesh.materialIndex >= 0) {
        if (static_cast<std::size_t>(mesh.materialIndex) < context.materials.size())
            binding.Bind(context.materials[static_cast<std::size_t>(mesh.materialIndex)]);
        return;
    }
    if (mesh.faceMaterials.empty()) {
        binding.Bind(context.materials[0]);
        return;
    }
    std::vector<VtArray<int>> faces(context.materials.size());
    for (std::size_t t = 0; t < mesh.faceMaterials.size(); ++t) {
        // A face id outside the material list goes to the default material.
        std::size_t m = mesh.faceMaterials[t] < faces.size() ? mesh.faceMaterials[t] : 0;
        faces[m].push_back(static_cast<int>(t));
    }
    for (std::size_t m = 0; m < faces.size(); ++m) {
        UsdGeomSubset subset = binding.CreateMaterialBindSubset(TfToken(context.materialSubsetNames[m]), faces[m]);
        UsdShadeMaterialBindingAPI(subset.GetPrim()).Bind(context.materials[m]);
    }
}

// One call per level: the export entry has refused trees deeper than
// kMaxUsdHierarchyLevels before it called the scene export.
void writeUsdNode(Asset& asset, const Node& node, const UsdStageRefPtr& stage, const std::string& parentPath,
                  UsdExportContext& context, UsdAnimationState& state) {
    std::string path = context.makeUniquePath(parentPath + "/" + usdPrimName(node));
    context.nodePaths[static_cast<std::uint32_t>(node.id)] = path;
    if (!context.emptySubtreeNodes.count(static_cast<std::uint32_t>(node.id))) {
        // A mesh whose skin cannot be written goes out like an unskinned one.
        // A node with a skin and no mesh has nothing to bind and is skipped.
        const bool unusableSkin = node.skinIndex >= 0 && state.unusableSkins.count(node.skinIndex);
        if (node.skinIndex < 0 || (unusableSkin && node.meshIndex >= 0)) {
            writeUsdNodeXform(node, stage, path, state);
            if (node.meshIndex >= 0 && static_cast<std::size_t>(node.meshIndex) < asset.meshes.size())
                writeUsdMeshInstance(node.meshIndex, -1, path, path, stage, context, state);
            context.xformNodes.insert(static_cast<std::uint32_t>(node.id));
        } else if (!unusableSkin && node.meshIndex >= 0) {
            state.skinnedMeshes[node.meshIndex].insert(node.skinIndex);
        }
    }
    for (const Node& child : node.children) writeUsdNode(asset, child, stage, path, context, state);
}

// A skin whose joints are not all nodes of the tree has no skeleton to give:
// a joint's rest transform needs its node and its joint name the node's prim
// path (every node of the tree gets one, as the whole tree is walked). Such
// skins are marked unusable with one warning each.
void markUnusableSkins(const Asset& asset, UsdAnimationState& state) {
    const NodeIdMap nodes = asset.nodesById();
    for (std::size_t s = 0; s < asset.skins.size(); ++s) {
        const auto& skin = asset.skins[s];
        if (!skin) continue;
        const bool complete = std::all_of(skin->joints.begin(), skin->joints.end(), [&](std::int32_t joint) {
            return nodes.count(static_cast<std::uint32_t>(joint)) != 0;
        });
        if (complete) continue;
        state.unusableSkins.insert(static_cast<std::int32_t>(s));
        logWarning(1) << "USD export: skin " << (skin->name.empty() ? std::to_string(s) : "'" + skin->name + "'")
                      << " has a joint that is not a node of the tree; no skeleton is written for it and its meshes"
                         " are written unskinned."
                      << std::endl;
    }
}

} // namespace

void writeUsdScene(Asset& asset, const UsdStageRefPtr& stage, UsdExportContext& context) {
    UsdAnimationState state;
    markUnusableSkins(asset, state);
    for (std::size_t a = 0; a < asset.animations.size(); ++a) {
        if (asset.animations[a].empty()) continue;
        state.animation = &asset.animations[a];
        asset.animations[a].getTimeRange(state.startTime, state.endTime);
        state.channelsByNode = asset.channelsByTarget(a);
        state.framesPerSecond = stage->GetFramesPerSecond();
        completeSkinJoints(asset, state);
        // The joints of an unusable skin keep their own transform ops: no
        // skeleton carries them.
        for (std::size_t s = 0; s < asset.skins.size(); ++s)
            if (const auto& skin = asset.skins[s]; skin && !state.unusableSkins.count(static_cast<std::int32_t>(s)))
                state.jointNodes.insert(skin->joints.begin(), skin->joints.end());
        stage->SetStartTimeCode(state.startTime * state.framesPerSecond);
        stage->SetEndTimeCode(state.endTime * state.framesPerSecond);
        break;
    }
    // The top-level scopes belong to the export: a root node named like one
    // gets a unique name instead of merging its prim with the scope.
    if (stage->GetPrimAtPath(SdfPath("/material")).IsValid()) context.usedPrimPaths.insert("/material");
    if (!state.jointNodes.empty()) context.usedPrimPaths.insert("/Animations");
    writeUsdNode(asset, asset.root, stage, "", context, state);
    if (state.jointNodes.empty()) return;
    UsdGeomScope::Define(stage, SdfPath("/Animations"));
    std::shared_ptr<Skin> skin = mergeSkinsForUsd(asset, state, context);
    if (!skin) return;
    const std::int32_t rootJoint = skin->skeleton;
    for (const Node* node : asset.nodePath(rootJoint)) {
        if (node->id == rootJoint || context.xformNodes.count(static_cast<std::uint32_t>(node->id))) continue;
        auto path = context.nodePaths.find(static_cast<std::uint32_t>(node->id));
        if (path != context.nodePaths.end()) writeUsdNodeXform(*node, stage, path->second, state);
    }
    const std::string rootPath = context.nodePaths[static_cast<std::uint32_t>(rootJoint)];
    // Unique, so that a node already at this path (a child of the root joint
    // named "Skeleton") keeps its own prim.
    const std::string skeletonRoot = context.makeUniquePath(rootPath + "/Skeleton");
    for (const auto& [meshIndex, skins] : state.skinnedMeshes) {
        if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= asset.meshes.size()) continue;
        UsdSkelRoot::Define(stage, SdfPath(skeletonRoot));
        writeUsdMeshInstance(meshIndex, 0, skeletonRoot, rootPath, stage, context, state);
    }
}

} // namespace tsnx
