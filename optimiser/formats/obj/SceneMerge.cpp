/*
 * Flattens the node tree into a list of placements, then copies each one into a single new mesh
 * with its world matrix applied. A first pass over the list settles which attributes the result
 * carries and whether it needs per-face materials, so the copying pass treats the meshes alike.
 * The asset's meshes, skins and nodes are replaced only after the copying. A mesh shown by several
 * nodes is copied once for each.
 */
#include "obj/SceneMerge.h"

#include <Eigen/LU>

#include <vector>

namespace tsnx {
namespace {

struct Placement {
    // Not owned: it points to a mesh held by the asset, so it must not be followed once the
    // asset's mesh list is replaced.
    const Mesh* mesh;
    std::int32_t material;
    Eigen::Matrix4d world;
};

void collect(Asset& asset, const Node& node, const Eigen::Matrix4d& parent, std::vector<Placement>& out) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex >= 0 && std::size_t(node.meshIndex) < asset.meshes.size()) {
        const Mesh& mesh = *asset.meshes[std::size_t(node.meshIndex)];
        if (mesh.triangleCount() > 0) out.push_back({&mesh, mesh.materialIndex, world});
    }
    for (const Node& child : node.children) collect(asset, child, world, out);
}

// Per-face ids count only when there is one per triangle. Otherwise the mesh's own material
// applies, with a negative index taken as 0.
std::uint32_t faceMaterial(const Mesh& mesh, std::size_t t) {
    if (mesh.faceMaterials.size() == mesh.triangleCount()) return mesh.faceMaterials[t];
    return static_cast<std::uint32_t>(mesh.materialIndex < 0 ? 0 : mesh.materialIndex);
}

} // namespace

void mergeInstancesIntoOneMesh(Asset& asset) {
    std::vector<Placement> placements;
    collect(asset, asset.root, Eigen::Matrix4d::Identity(), placements);
    if (placements.empty()) return;

    // One mesh without an attribute drops it for all. Its missing indices would leave a gap, and
    // the corners of later meshes would then pick up the wrong entries.
    bool withNormals = true, withColors = true, withUVs = true, oneMaterial = true;
    for (const Placement& p : placements) {
        const Mesh& m = *p.mesh;
        withNormals = withNormals && !m.normals.empty() && m.normalIndices.size() == m.indices.size();
        withColors = withColors && !m.colors.empty() && m.colors.size() == 4 * m.vertexCount();
        withUVs = withUVs && m.numUVSets() > 0 && m.uvIndexSets[0].size() == m.indices.size();
        for (std::size_t t = 0; t < m.triangleCount(); ++t) {
            oneMaterial = oneMaterial && faceMaterial(m, t) == faceMaterial(*placements[0].mesh, 0);
        }
    }

    auto merged = std::make_shared<Mesh>();
    merged->materialIndex = std::int32_t(faceMaterial(*placements[0].mesh, 0));
    if (withUVs) merged->addUVSet();
    for (const Placement& p : placements) {
        const Mesh& m = *p.mesh;
        // Read before this mesh's vertices are appended: after a first mesh with 8 vertices, index
        // 0 of the second becomes 8. Normals and UVs need bases of their own, since their counts
        // can differ.
        const auto positionBase = static_cast<std::uint32_t>(merged->vertexCount());
        const tsn::DoubleVector& positions = *m.positions;
        for (std::size_t v = 0; v < m.vertexCount(); ++v) {
            const Eigen::Vector4d placed = p.world * Eigen::Vector4d(positions[3 * v], positions[3 * v + 1],
                                                                     positions[3 * v + 2], 1.0);
            for (int c = 0; c < 3; ++c) merged->positions->push_back(placed[c]);
        }
        for (std::uint32_t i : m.indices) merged->indices.push_back(positionBase + i);
        if (withColors) merged->colors.append(m.colors);
        if (withNormals) {
            const auto normalBase = static_cast<std::uint32_t>(merged->normals.size() / 3);
            const Eigen::Matrix3d normalMatrix = p.world.topLeftCorner<3, 3>().inverse().transpose();
            for (std::size_t n = 0; n + 2 < m.normals.size(); n += 3) {
                Eigen::Vector3d placed = normalMatrix * Eigen::Vector3d(m.normals[n], m.normals[n + 1], m.normals[n + 2]);
                // A zero normal has no direction to normalize, so it is kept as it is and the
                // indices still fit.
                if (placed.squaredNorm() > 0) placed.normalize();
                for (int c = 0; c < 3; ++c) merged->normals.push_back(placed[c]);
            }
            for (std::uint32_t i : m.normalIndices) merged->normalIndices.push_back(normalBase + i);
        }
        if (withUVs) {
            const auto uvBase = static_cast<std::uint32_t>(merged->uvSets[0].size() / 2);
            merged->uvSets[0].append(m.uvSets[0]);
            for (std::uint32_t i : m.uvIndexSets[0]) merged->uvIndexSets[0].push_back(uvBase + i);
        }
        if (!oneMaterial) {
            for (std::size_t t = 0; t < m.triangleCount(); ++t) merged->faceMaterials.push_back(faceMaterial(m, t));
        }
    }

    asset.meshes.assign(1, merged);
    asset.skins.clear();
    // The positions already contain the old node transforms, so the old tree has to go, or they
    // would be applied twice.
    Node root;
    root.id = asset.root.id;
    root.name = asset.root.name;
    Node child;
    child.meshIndex = 0;
    child.name = placements.size() == 1 ? "" : "merged";
    root.children.push_back(child);
    asset.root = root;
}

} // namespace tsnx
