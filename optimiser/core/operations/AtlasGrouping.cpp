/*
 * Sorts meshes into the atlas groups that later get new UVs and baked textures. buildAtlasGroups
 * picks the grouping by mode and calls classifyMeshesForAtlases, which compares each input mesh
 * with its output counterpart and appends its position to an unwrap list, a bake list, both or
 * neither. A second classification pass takes in meshes the first one left out when normals or
 * occlusion are wanted. Positions are shared between the two assets, so neither mesh list may be
 * reordered between these steps.
 */
#include "operations/AtlasGrouping.h"

#include "asset/Asset.h"
#include "mesh/Mesh.h"

#include <algorithm>

namespace tsnx {
namespace {

// Checks the indices of set 0 rather than its coordinates, so a set with points but no indices
// counts as absent.
bool hasUVs(const Mesh& mesh) {
    const tsn::UIntVector* indices = mesh.getUVIndices(0);
    return indices && !indices->empty();
}

bool hasTriangles(const Mesh& mesh) { return !mesh.indices.empty(); }

bool meshIsTextured(Asset& input, const Mesh& mesh) {
    std::vector<std::int32_t> used;
    mesh.collectMaterialIndices(used);
    for (std::int32_t m : used)
        if (input.getMaterial(m).hasTextures()) return true;
    return false;
}

// Sorting comes first because std::unique removes only neighbouring duplicates. Group lists thus
// end in ascending order.
void makeUnique(MeshList& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool isBit(const std::vector<bool>& bits, std::size_t i) { return i < bits.size() && bits[i]; }

} // namespace

// Only appends, so calling it twice with the same lists can enter a mesh twice. buildAtlasGroups
// relies on that and removes the duplicates afterwards.
void classifyMeshesForAtlases(Asset& input, const Asset& output, MeshList& unwrap, MeshList* alphaUnwrap,
                              MeshList& bake, MeshList* alphaBake, const std::vector<bool>& skip, bool forceBake,
                              bool secondPass) {
    const std::size_t count = std::min(input.meshes.size(), output.meshes.size());
    for (std::size_t c = 0; c < count; ++c) {
        if (!secondPass && isBit(skip, c))
            continue;
        const Mesh& in = *input.meshes[c];
        const Mesh& out = *output.meshes[c];
        const bool colors = !in.colors.empty();
        // The mesh had several materials and now has one, so its old UVs no longer fit a single
        // texture and it needs both an unwrap and a bake.
        const bool regrouped = !in.hasSingleMaterial() && out.hasSingleMaterial();
        const bool textured = meshIsTextured(input, in);
        if (!regrouped && !colors && !textured && !secondPass)
            continue;
        // Opacity is judged on the input mesh, and only when alpha lists were given.
        const bool alpha = alphaUnwrap && alphaBake && !input.isMeshOpaque(in);
        MeshList& toUnwrap = alpha ? *alphaUnwrap : unwrap;
        MeshList& toBake = alpha ? *alphaBake : bake;
        if (regrouped || !hasUVs(out)) {
            toUnwrap.push_back(c);
            toBake.push_back(c);
            continue;
        }
        // From here on the mesh has usable UVs. A forced bake of a textured mesh without colours
        // reuses them and only bakes. Vertex colours, or a forced bake without textures, ask for
        // an unwrap too. With neither force nor colours the mesh goes into no list, in the second
        // pass as well.
        const bool bakes = forceBake || colors;
        const bool unwraps = bakes && (colors || !textured);
        if (bakes) toBake.push_back(c);
        if (unwraps) toUnwrap.push_back(c);
    }
}

void collectAtlasMeshSets(Asset& input, const Asset& output, std::set<std::uint64_t>& unwrap,
                          std::set<std::uint64_t>& bake, const std::vector<bool>& skip, bool forceBake,
                          bool secondPass) {
    MeshList unwrapList, bakeList;
    classifyMeshesForAtlases(input, output, unwrapList, nullptr, bakeList, nullptr, skip, forceBake, secondPass);
    unwrap.clear();
    bake.clear();
    unwrap.insert(unwrapList.begin(), unwrapList.end());
    bake.insert(bakeList.begin(), bakeList.end());
}

namespace {

// Makes groups in three steps: one per textured material, one for multi-material meshes left over,
// and, if normals or occlusion are wanted, kind 2 groups for what is still unplaced.
void buildPerMaterialGroups(Asset& input, const Asset& output, bool generateNormal, bool ambientOcclusion,
                            bool forceBake, const std::vector<bool>& skip, std::vector<AtlasGroup>& groups) {
    std::set<std::uint64_t> unwrap, bake;
    collectAtlasMeshSets(input, output, unwrap, bake, skip, forceBake, false);
    // Captures the sets by reference, so the same test gives new answers once the second pass
    // below has refilled them.
    auto eligible = [&](std::uint64_t c) { return unwrap.count(c) || bake.count(c); };
    auto outputHasTriangles = [&](std::uint64_t c) {
        return c < output.meshes.size() && hasTriangles(*output.meshes[c]);
    };
    std::vector<bool> placed(input.meshes.size(), false);
    std::vector<std::int32_t> used;
    input.collectUsedMaterialIndices(used);
    for (std::int32_t m : used) {
        if (!input.materials[std::size_t(m)]->hasTextures())
            continue;
        AtlasGroup group;
        group.name = input.materials[std::size_t(m)]->name;
        MeshList members;
        input.meshesWithMaterial(m, members);
        // The placed flags are set but not consulted here, so a mesh with two textured materials
        // joins both groups.
        for (std::uint64_t c : members) {
            if (!eligible(c) || !outputHasTriangles(c))
                continue;
            group.unwrapMeshes.push_back(c);
            group.bakeMeshes.push_back(c);
            placed[c] = true;
        }
        if (!group.unwrapMeshes.empty() || !group.bakeMeshes.empty()) groups.push_back(group);
    }
    AtlasGroup rest;
    MeshList multi;
    input.multiMaterialMeshes(multi);
    for (std::uint64_t c : multi) {
        if (placed[c] || !outputHasTriangles(c))
            continue;
        const Mesh& in = *input.meshes[c];
        const Mesh& out = *output.meshes[c];
        const tsn::DoubleVector* inUVs = in.getUVSet(0);
        const tsn::DoubleVector* outUVs = out.getUVSet(0);
        // The input had at least one UV point and the output has none, so the mesh cannot be
        // textured without a new unwrap.
        const bool lostUVs = inUVs && inUVs->size() >= 2 && (!outUVs || outUVs->size() < 2);
        if (out.faceMaterials.empty() || lostUVs) {
            rest.unwrapMeshes.push_back(c);
            rest.bakeMeshes.push_back(c);
            placed[c] = true;
        }
    }
    if (!rest.unwrapMeshes.empty() || !rest.bakeMeshes.empty()) groups.push_back(rest);
    if (!generateNormal && !ambientOcclusion)
        return;
    // This pass ignores the skip bits. Meshes placed above are left out again by their flag, since
    // they already belong to an atlas.
    collectAtlasMeshSets(input, output, unwrap, bake, skip, forceBake, true);
    for (std::int32_t m : used) {
        AtlasGroup group;
        group.kind = 2;
        MeshList members;
        input.meshesWithMaterial(m, members);
        for (std::uint64_t c : members) {
            if (!eligible(c) || !outputHasTriangles(c) || placed[c])
                continue;
            group.unwrapMeshes.push_back(c);
            group.bakeMeshes.push_back(c);
        }
        if (!group.unwrapMeshes.empty() || !group.bakeMeshes.empty()) groups.push_back(group);
    }
}

} // namespace

// The per-material branch returns before the clean-up at the end, as it tests for triangles while
// it collects. The other modes append first and tidy last.
void buildAtlasGroups(Asset& input, const Asset& output, const std::string& mode, bool generateNormal,
                      bool ambientOcclusion, bool forceBake, const std::vector<bool>& skip,
                      std::vector<AtlasGroup>& groups) {
    if (mode == "separateMaterials") {
        buildPerMaterialGroups(input, output, generateNormal, ambientOcclusion, forceBake, skip, groups);
        return;
    }
    const bool separateAlpha = mode == "separateAlpha" || mode == "separateAlphaNormals";
    const bool separateNormals = mode == "separateNormals" || mode == "separateAlphaNormals";
    AtlasGroup common, alpha;
    alpha.kind = 1;
    classifyMeshesForAtlases(input, output, common.unwrapMeshes, separateAlpha ? &alpha.unwrapMeshes : nullptr,
                             common.bakeMeshes, separateAlpha ? &alpha.bakeMeshes : nullptr, skip, forceBake, false);
    if (generateNormal || ambientOcclusion) {
        if (separateNormals) {
            AtlasGroup normals;
            normals.kind = 2;
            classifyMeshesForAtlases(input, output, normals.unwrapMeshes, nullptr, normals.bakeMeshes, nullptr, skip,
                                     forceBake, true);
            // Pushed ahead of the common and alpha groups, so with separate normals the kind 2
            // group comes first. It needs entries in both lists, while the others need only one.
            if (!normals.unwrapMeshes.empty() && !normals.bakeMeshes.empty()) groups.push_back(normals);
        } else {
            // Without a separate group, the second pass adds its meshes to the same lists, and
            // repeated entries are removed below.
            classifyMeshesForAtlases(input, output, common.unwrapMeshes,
                                     separateAlpha ? &alpha.unwrapMeshes : nullptr, common.bakeMeshes,
                                     separateAlpha ? &alpha.bakeMeshes : nullptr, skip, forceBake, true);
        }
    }
    if (!common.unwrapMeshes.empty() || !common.bakeMeshes.empty()) groups.push_back(common);
    if (!alpha.unwrapMeshes.empty() || !alpha.bakeMeshes.empty()) groups.push_back(alpha);
    // Runs over the whole vector, including groups the caller passed in. Meshes without triangles
    // leave the unwrap list only; the bake list is just sorted and freed of duplicates.
    for (AtlasGroup& group : groups) {
        group.unwrapMeshes.erase(std::remove_if(group.unwrapMeshes.begin(), group.unwrapMeshes.end(),
                                                [&](std::uint64_t c) {
                                                    return c >= output.meshes.size() ||
                                                           !hasTriangles(*output.meshes[c]);
                                                }),
                                 group.unwrapMeshes.end());
        makeUnique(group.unwrapMeshes);
        makeUnique(group.bakeMeshes);
    }
}

// Positions hold three numbers per vertex, so 12 numbers count as 4. Unknown meshes and those
// without positions add nothing, and a mesh listed twice counts twice.
std::uint64_t countVertices(const Asset& asset, const MeshList& meshes) {
    std::uint64_t count = 0;
    for (std::uint64_t m : meshes)
        if (m < asset.meshes.size() && asset.meshes[m]->positions) count += asset.meshes[m]->positions->size() / 3;
    return count;
}

std::uint64_t countTriangles(const Asset& asset, const MeshList& meshes) {
    std::uint64_t count = 0;
    for (std::uint64_t m : meshes)
        if (m < asset.meshes.size()) count += asset.meshes[m]->indices.size() / 3;
    return count;
}

} // namespace tsnx
