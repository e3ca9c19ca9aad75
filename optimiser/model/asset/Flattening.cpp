// Scene flattening: the instance walk, merged meshes, the thickness copies
// of volume materials, flat light nodes and the flatten operation.
#include "asset/Asset.h"
#include "settings/Logging.h"
#include "settings/MemoryBound.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace tsnx {
namespace {

// Relative, not absolute: it is multiplied by the scale under test, so scales near 2 may differ by
// about 0.0002 and still share one material.
constexpr double kThicknessScaleTolerance = 1e-4;

// A thickness texture is enough by itself, even beside a stored value of 0; without one, the first
// component of the stored value must be above 0.
bool hasThickness(const Material& material) {
    if (material.textures.count(Thickness)) return true;
    const Material::Value* value = material.findValue(Thickness);
    return value && (*value)[0] > 0;
}

// Sets no transform, because the vertices of a merged mesh were already carried through their
// world matrices when they were appended.
Node flatChild(std::int32_t meshIndex) {
    Node node;
    node.meshIndex = meshIndex;
    return node;
}

// Instances become geometry of their own here: a scene whose nodes name its
// meshes many times may give more triangles than memory holds, which is
// refused before anything is built (a copy of what is held already is not).
void checkInstancedTriangles(const std::vector<MeshInstanceRecord>& records, const std::vector<Asset::MeshPtr>& meshes) {
    // Each record's meshIndex must lie within meshes, since it is used unchecked;
    // feedMeshInstances drops the others before it calls this.
    std::uint64_t instanced = 0, held = 0;
    std::set<std::int32_t> distinct;
    for (const MeshInstanceRecord& record : records) {
        const std::uint64_t triangles = meshes[std::size_t(record.meshIndex)]->indices.size() / 3;
        instanced += triangles;
        if (distinct.insert(record.meshIndex).second) held += triangles;
    }
    const std::uint64_t limit = tsnio::utils::maxComposedTriangles();
    // With a limit of 3000, a 1000-triangle mesh shown five times gives instanced 5000 and held
    // 1000, so it is refused. Shown once each, meshes give instanced equal to held and pass
    // whatever the limit.
    if (instanced <= limit || instanced <= held) return;
    throw std::length_error("the scene's " + std::to_string(records.size()) + " mesh instances give " +
                            std::to_string(instanced) + " triangles, more than the " + std::to_string(limit) +
                            " this machine's memory holds " + tsnio::utils::memoryBoundFigures() +
                            "; they are not flattened into one mesh.");
}

} // namespace

// Walks the tree depth first, a node before its children, and appends one record per node that
// shows an accepted mesh. An empty meshFilter accepts every mesh and a materialFilter of -1 every
// material. Children are visited even when the node itself is left out, because the filters apply
// to single nodes and not to branches.
void Node::collectMeshInstances(const Eigen::Matrix4d& parent, const std::vector<std::shared_ptr<Mesh>>& meshes,
                                const std::set<std::int32_t>& meshFilter, std::int32_t materialFilter,
                                const MeshAppendOptions& options, std::vector<MeshInstanceRecord>& out) const {
    const Eigen::Matrix4d world = parent * getLocalTransform();
    bool takesPart = meshIndex >= 0 && (meshFilter.empty() || meshFilter.count(meshIndex));
    if (takesPart && materialFilter != -1) {
        const std::size_t m = std::size_t(meshIndex);
        // With a material filter, meshes that carry per-face materials never match, even if some
        // of their faces use that material. An index beyond the list is rejected here, but without
        // a material filter it is recorded and left to the caller.
        takesPart = m < meshes.size() && meshes[m]->materialIndex == materialFilter && meshes[m]->faceMaterials.empty();
    }
    if (takesPart) out.push_back({meshIndex, id, world, options});
    for (const Node& child : children) child.collectMeshInstances(world, meshes, meshFilter, materialFilter, options, out);
}

// Works in two passes over the same records: the first completes missing attributes and adds up
// the sizes, the second appends each instance with its world matrix. Reserving in between needs
// the final counts, so nothing may change a mesh's arrays after it has been counted.
void feedMeshInstances(const Node& root, const Eigen::Matrix4d& parent, const std::vector<Asset::MeshPtr>& meshes,
                       IMeshBuilder& builder, const std::set<std::int32_t>& meshFilter, std::int32_t materialFilter,
                       bool withMaterialIds, const MaterialOverrides* overrides, TriangleSources* sources,
                       const MeshAppendOptions& options) {
    std::vector<MeshInstanceRecord> records;
    root.collectMeshInstances(parent, meshes, meshFilter, materialFilter, options, records);
    // Node references beyond the mesh list show nothing.
    std::erase_if(records, [&](const MeshInstanceRecord& r) { return std::size_t(r.meshIndex) >= meshes.size(); });

    checkInstancedTriangles(records, meshes);
    std::size_t sums[9] = {};
    for (const MeshInstanceRecord& record : records) {
        Mesh& mesh = *meshes[std::size_t(record.meshIndex)];
        // Changes the source mesh itself, so further instances of it find the normals present. It
        // has to come before the sums, which would otherwise count the normals as zero. Tangents
        // are made only for a mesh with a UV set, from set 0.
        if (options.withNormals && mesh.normals.empty()) mesh.ensureNormals();
        if (options.withTangents && mesh.tangents.empty() && mesh.numUVSets() > 0) mesh.ensureTangents(0);
        sums[0] += mesh.positions->size();
        sums[1] += mesh.indices.size();
        if (options.withNormals) {
            sums[2] += mesh.normals.size();
            sums[3] += mesh.normalIndices.size();
        }
        if (options.withTangents) {
            sums[4] += mesh.tangentIndices.size();
            sums[5] += mesh.tangents.size();
            sums[6] += mesh.bitangents.size();
        }
        if (options.withColors) sums[7] += mesh.colors.size();
        if (options.withVertexScalars) sums[8] += mesh.quality.size();
    }
    builder.reserve(sums[0], sums[1], sums[2], sums[3], sums[4], sums[5], sums[6], sums[7], sums[8]);
    // Adds to the entries already in sources, three indices making one triangle.
    if (sources) sources->reserve(sources->size() + sums[1] / 3);
    for (const MeshInstanceRecord& record : records) {
        Mesh& mesh = *meshes[std::size_t(record.meshIndex)];
        // Overrides are looked up by node and not by mesh, so two instances of one mesh can end up
        // with different materials. A null remap means the node has no entry.
        const std::map<int, int>* remap = nullptr;
        if (overrides) {
            const auto found = overrides->find(record.nodeId);
            if (found != overrides->end()) remap = &found->second;
        }
        builder.addMesh(mesh, withMaterialIds, record.world, options, remap);
        // Records, in the order of feeding, which mesh and which of its triangles each appended
        // triangle came from; an instanced mesh repeats its pairs once per instance.
        if (sources) {
            const std::size_t triangles = mesh.indices.size() / 3;
            for (std::size_t t = 0; t < triangles; ++t) {
                sources->emplace_back(std::uint32_t(record.meshIndex), std::uint32_t(t));
            }
        }
    }
    builder.finish();
}

// Each light found becomes a childless node that carries its accumulated world matrix, so it can
// hang directly under an identity root and keep its place. Only name and light index are taken
// over; a mesh on the same node is not.
void collectLightNodes(const Node& node, std::vector<Node>& out, const Eigen::Matrix4d& parent) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.lightIndex >= 0) {
        Node light;
        light.matrix = world;
        light.name = node.name;
        light.lightIndex = node.lightIndex;
        out.push_back(std::move(light));
    }
    for (const Node& child : node.children) collectLightNodes(child, out, world);
}

// Merges all instances of the group's meshes into one new mesh. An attribute is switched on as
// soon as one mesh of the group has it, and the UV set count is the largest among them. The group
// must not be empty: collectMeshInstances reads an empty filter as no filter and would take in the
// whole scene.
Asset::MeshPtr Asset::buildMergedMesh(const std::set<std::int32_t>& group, bool withMaterialIds,
                                      const MaterialOverrides* overrides, TriangleSources* sources) {
    MeshAppendOptions options;
    std::int32_t material = -1;
    for (std::int32_t i : group) {
        if (i < 0 || std::size_t(i) >= meshes.size()) continue;
        const Mesh& mesh = *meshes[std::size_t(i)];
        options.withNormals |= !mesh.normals.empty();
        options.withColors |= !mesh.colors.empty();
        options.withVertexScalars |= !mesh.quality.empty();
        options.withTangents |= !mesh.tangents.empty();
        options.uvSetCount = std::max<std::uint64_t>(options.uvSetCount, mesh.numUVSets());
        if (mesh.materialIndex != -1) material = mesh.materialIndex;
    }
    auto merged = std::make_shared<Mesh>();
    for (std::uint64_t j = 0; j < options.uvSetCount; ++j) merged->addUVSet();
    TSNMeshBuilder builder(merged.get());
    feedMeshInstances(root, Eigen::Matrix4d::Identity(), meshes, builder, group, -1, withMaterialIds, overrides,
                      sources, options);
    // Without per-face ids the whole mesh gets one index, that of the last mesh in index order
    // whose materialIndex is not -1.
    if (!withMaterialIds) merged->materialIndex = material;
    return merged;
}

// Collects the materials the group's instances really show, with overrides applied per node. If
// mesh 0 uses material 3 and is shown by nodes 7 and 9, and node 9 maps 3 to 5, the set is {3, 5}
// and the answer is true. A single index is enough for false, unless it is -1. Meshes that no node
// shows add nothing.
bool Asset::needsPerFaceMaterials(const std::set<std::int32_t>& group, const MaterialOverrides& overrides) const {
    std::set<std::int32_t> used;
    for (std::int32_t i : group) {
        if (i < 0 || std::size_t(i) >= meshes.size()) continue;
        std::set<const Node*> nodes;
        root.collectNodesWithMesh(i, nodes);
        std::vector<std::int32_t> indices;
        meshes[std::size_t(i)]->collectMaterialIndices(indices);
        for (const Node* node : nodes) {
            const auto inner = overrides.find(node->id);
            for (std::int32_t t : indices) {
                std::int32_t u = t;
                if (inner != overrides.end()) {
                    const auto found = inner->second.find(t);
                    if (found != inner->second.end()) u = found->second;
                }
                used.insert(u);
            }
        }
    }
    return used.count(-1) > 0 || used.size() >= 2;
}

// Merging bakes node scales into the vertices, but a thickness is a number on the material and has
// to be multiplied separately. Returns, per node id, which material index gives way to which
// scaled copy.
MaterialOverrides Asset::scaleThicknessForInstances() {
    MaterialOverrides overrides;
    std::vector<std::int32_t> used;
    collectUsedMaterialIndices(used);
    for (std::int32_t e : used) {
        // Held by value because the push_back below may reallocate materials, which would leave a
        // reference into it dangling.
        const MaterialPtr g = materials[std::size_t(e)];
        if (!hasThickness(*g)) continue;
        const Material::Value* stored = g->findValue(Thickness);
        // A thickness texture without a stored value has nothing to scale.
        if (!stored) continue;
        // Copied before setValue changes the material, so that every scale multiplies the unscaled
        // number: 0.5 with scales 2 and 4 gives 1 and 2, not 1 and 4.
        const Material::Value original = *stored;
        std::set<std::size_t> users;
        meshesUsingMaterial(e, users);
        for (std::size_t y : users) {
            std::map<std::int32_t, double> scales;
            root.collectLargestInstanceScales(*this, std::int32_t(y), Eigen::Matrix4d::Identity(), scales);
            std::map<double, std::vector<std::int32_t>> groups;
            for (const auto& [node, s] : scales) {
                // A scale joins the first group whose key is close enough, the key being the scale
                // that opened the group. For 2 and then 2.0001 the difference 0.0001 is below
                // 0.00020001, so they share a group; 2.001 opens another.
                auto group = groups.begin();
                while (group != groups.end() && !(std::fabs(s * kThicknessScaleTolerance) > std::fabs(group->first - s))) {
                    ++group;
                }
                if (group == groups.end()) group = groups.emplace(s, std::vector<std::int32_t>{}).first;
                group->second.push_back(node);
            }
            bool first = true;
            for (const auto& [k, nodes] : groups) {
                Material::Value value = original;
                value[0] = k * original[0];
                if (first) {
                    g->setValue(Thickness, value);
                    first = false;
                    continue;
                }
                auto copy = std::make_shared<Material>(*g);
                copy->setValue(Thickness, value);
                // Copies go to the end of the list, so the material indices held by meshes and
                // earlier overrides stay valid.
                const auto z = std::int32_t(materials.size());
                materials.push_back(copy);
                for (std::int32_t n : nodes) overrides[n].emplace(e, z);
            }
        }
    }
    return overrides;
}

bool Asset::isSingleUntransformedMesh() const {
    std::unordered_set<std::int32_t> used;
    root.meshIndexSet(used);
    return used.size() == 1 && !root.hasTransformedMesh(false);
}

// Replaces the node tree by a root with one child per merged mesh and one per light. The work runs
// in a fixed order: scale thicknesses while the nodes still exist, build all merged meshes from
// the old tree, gather the lights, and only then clear meshes and children. Unless forced, an
// asset that already has a flatten mode is left alone.
void Asset::flatten(std::int32_t mode, const FlattenOptions& options) {
    if (!options.force && flattenMode != 0) {
        if (mode != flattenMode) {
            logWarning(2) << "Skipping flattening. Asset has been flattened with a different mode before." << std::endl;
        }
        return;
    }
    // There is no transform to bake, so the mesh and tree stay as they are and only the grouping
    // runs. The nonzero flattenMode makes later unforced calls return above.
    if (isSingleUntransformedMesh()) {
        if (flattenMode == 0) flattenMode = 1;
        groupMeshes(std::uint32_t(mode), false);
        return;
    }
    if (mode == FlattenNone) {
        groupMeshes(0, false);
        return;
    }
    removeSkinsAndAnimations();
    std::set<std::int32_t> referenced;
    root.collectMeshIndices(referenced);
    if (referenced.empty()) {
        meshes.clear();
        clear(true, true, true);
        return;
    }
    // Must precede the scaling, whose overrides hold indices into materials that a later removal
    // could shift.
    removeUnreferencedMaterials(true);
    const MaterialOverrides overrides = scaleThicknessForInstances();

    std::vector<MeshPtr> merged;
    if (mode == FlattenTransforms) {
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            std::vector<std::int32_t> indices;
            meshes[i]->collectMaterialIndices(indices);
            merged.push_back(buildMergedMesh({std::int32_t(i)}, indices.size() > 1, &overrides, nullptr));
        }
        groupMeshes(FlattenTransforms, false);
    } else {
        const bool tiledUVs = mode == FlattenByOpacity && options.tiledUVs &&
                              getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value;
        const IndexGroups groups = groupMeshes(std::uint32_t(mode), tiledUVs);
        if (groups.empty()) {
            meshes.clear();
            clear(true, true, true);
            // No node shows a mesh any more.
            root.remapMeshIndices({});
            return;
        }
        if (mode == FlattenFull) makeMaterialsOpaque();
        // groupMaterials is keyed by old mesh indices, which end with this call, so its entries
        // move to the index of the merged mesh just pushed. If several members have an entry, the
        // last one wins.
        std::map<std::size_t, MaterialPtr> newGroupMaterials;
        for (const auto& group : groups) {
            const std::set<std::int32_t> set(group.begin(), group.end());
            merged.push_back(buildMergedMesh(set, needsPerFaceMaterials(set, overrides), &overrides, nullptr));
            for (std::size_t m : group) {
                const auto found = groupMaterials.find(m);
                if (found != groupMaterials.end()) newGroupMaterials[merged.size() - 1] = found->second;
            }
        }
        groupMaterials = std::move(newGroupMaterials);
    }

    // Has to run before the children are cleared and the root matrix is reset, as the lights'
    // world matrices are built from both.
    std::vector<Node> lights;
    for (const Node& child : root.children) collectLightNodes(child, lights, root.getLocalTransform());
    meshes.clear();
    root.children.clear();
    root.transformMode = Instance::MatrixForm;
    root.matrix = Eigen::Matrix4d::Identity();
    // The root is a pure container after flattening: its own instance is merged.
    root.meshIndex = -1;
    for (const MeshPtr& mesh : merged) {
        meshes.push_back(mesh);
        root.children.push_back(flatChild(std::int32_t(meshes.size() - 1)));
    }
    for (Node& light : lights) root.children.push_back(std::move(light));
    flattenMode = mode;
    logInfo(4) << meshes.size() << " meshes after flattening." << std::endl;
}

} // namespace tsnx
