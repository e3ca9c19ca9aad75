// Splitting of multi-material meshes into one mesh per material group, hung
// under the nodes that showed the source mesh.
#include "asset/MeshSplitting.h"
#include "asset/Asset.h"

namespace tsnx {
namespace {

// Nodes are found again through their child-index paths from the root:
// appending a child can move the nodes below its parent, but never changes
// a path, since children are only appended.
using NodePath = std::vector<std::size_t>;

// Walks depth first with one shared path, and each push is undone after the recursion. The start
// node itself is reported as an empty path.
void collectPathsWithMesh(const Node& node, std::int32_t mesh, NodePath& path, std::vector<NodePath>& out) {
    if (node.meshIndex == mesh) out.push_back(path);
    for (std::size_t c = 0; c < node.children.size(); ++c) {
        path.push_back(c);
        collectPathsWithMesh(node.children[c], mesh, path, out);
        path.pop_back();
    }
}

// The path must come from the same tree, since its steps are not range-checked. The reference
// lasts only until a children vector holding the node or one of its ancestors grows.
Node& nodeAt(Node& root, const NodePath& path) {
    Node* node = &root;
    for (std::size_t c : path) node = &node->children[c];
    return *node;
}

Mesh extractGroup(const Mesh& source, const std::vector<std::uint64_t>& faceGroups, std::uint64_t g,
                  const std::vector<std::size_t>& group) {
    Mesh out;
    std::unordered_map<std::uint32_t, std::uint32_t> vertexMap;
    extractFaceSubset(faceGroups, g, source.indices, out.indices, *source.positions, 3, *out.positions, vertexMap);
    // Per-vertex arrays addressed through the position indices keep their
    // values: each extraction rebuilds the same position index array.
    auto carryPerVertex = [&](const auto& values, std::size_t components, auto& dest) {
        if (values.empty()) return;
        // Receives the position indices again only because the extraction writes them; out.indices
        // already has them, so this copy is dropped.
        tsn::UIntVector rebuilt;
        extractFaceSubset(faceGroups, g, source.indices, rebuilt, values, components, dest, vertexMap);
    };
    carryPerVertex(source.colors, 4, out.colors);
    carryPerVertex(source.quality, 1, out.quality);
    carryPerVertex(source.jointIndices, 4, out.jointIndices);
    carryPerVertex(source.jointWeights, 4, out.jointWeights);
    if (!source.normalIndices.empty()) {
        extractFaceSubset(faceGroups, g, source.normalIndices, out.normalIndices, source.normals, 3, out.normals,
                          vertexMap);
    }
    for (std::size_t i = 0; i < source.numUVSets(); ++i) {
        // Added even when the source set is empty, so that later sets keep their numbers.
        const std::size_t k = out.addUVSet();
        const tsn::DoubleVector* uvs = source.getUVSet(i);
        const tsn::UIntVector* uvIndices = source.getUVIndices(i);
        if (uvs && uvIndices && !uvs->empty() && !uvIndices->empty()) {
            extractFaceSubset(faceGroups, g, *uvIndices, out.getOrCreateUVIndices(k), *uvs, 2, out.getOrCreateUVSet(k),
                              vertexMap);
        }
    }
    if (!source.tangentIndices.empty()) {
        extractFaceSubset(faceGroups, g, source.tangentIndices, out.tangentIndices, source.tangents, 3, out.tangents,
                          vertexMap);
        // Bitangents use the same source indices. The list is emptied so that the second
        // extraction builds it afresh rather than on top of the first result.
        out.tangentIndices.clear();
        extractFaceSubset(faceGroups, g, source.tangentIndices, out.tangentIndices, source.bitangents, 3,
                          out.bitangents, vertexMap);
    }
    // With a single material the whole mesh takes one index and needs no per-face ids. Otherwise
    // the ids of the group's faces are copied in face order, matching the extracted triangles.
    if (group.size() == 1) {
        out.materialIndex = std::int32_t(group[0]);
    } else {
        for (std::size_t f = 0; f < faceGroups.size() && f < source.faceMaterials.size(); ++f) {
            if (faceGroups[f] == g) out.faceMaterials.push_back(source.faceMaterials[f]);
        }
        out.simplifyFaceMaterials();
    }
    return out;
}

} // namespace

void Node::collectMeshIndices(std::set<std::int32_t>& out) const {
    if (meshIndex >= 0) out.insert(meshIndex);
    for (const Node& child : children) child.collectMeshIndices(out);
}

// The collected pointers go stale once nodes are added, because children are stored by value in
// vectors.
void Node::collectNodesWithMesh(std::int32_t mesh, std::set<const Node*>& out) const {
    if (meshIndex == mesh) out.insert(this);
    for (const Node& child : children) child.collectNodesWithMesh(mesh, out);
}

void Asset::splitMeshesByMaterialGroups(std::int32_t mode) {
    if (mode == 0) return;
    // Fixed before the loop, because the split results are appended to the same list and must not
    // be split again.
    const std::size_t count = meshes.size();
    for (std::size_t l = 0; l < count; ++l) {
        // Holds its own pointer to the mesh, because the push_back below can move the storage of
        // the meshes vector.
        const MeshPtr source = meshes[l];
        const IndexGroups groups = groupMeshMaterials(*source, std::uint32_t(mode));
        if (groups.size() <= 1) continue;
        // Turns the groups around for lookup by material: groups {0, 2} and {1} give 0 to 0, 2 to
        // 0 and 1 to 1. Faces with materials 2, 1, 0 then land in groups 0, 1, 0.
        std::map<std::size_t, std::uint64_t> materialGroup;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t m : groups[g]) materialGroup[m] = g;
        }
        const std::size_t faces = source->indices.size() / 3;
        std::vector<std::uint64_t> faceGroups;
        if (source->indices.size() > 2) {
            // Group 0 also takes the faces without a material entry and those whose material is in
            // no group, so no face is lost.
            faceGroups.assign(faces, 0);
            for (std::size_t f = 0; f < faces && f < source->faceMaterials.size(); ++f) {
                const auto found = materialGroup.find(source->faceMaterials[f]);
                if (found != materialGroup.end()) faceGroups[f] = found->second;
            }
        }
        std::vector<NodePath> users;
        NodePath path;
        // Collected once per source mesh, before its nodes change. The paths stay valid for all
        // groups because children are only added at the end.
        collectPathsWithMesh(root, std::int32_t(l), path, users);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            meshes.push_back(std::make_shared<Mesh>(extractGroup(*source, faceGroups, g, groups[g])));
            const std::int32_t n = std::int32_t(meshes.size() - 1);
            for (const NodePath& userPath : users) {
                // Every added node gets an id of its own: ids name animation
                // targets, joints and nodes in the writers.
                Node child;
                child.meshIndex = n;
                Node& user = nodeAt(root, userPath);
                // The node stops showing the source mesh and shows its parts through the new
                // children, one for each group. Leaving the index would draw the geometry twice.
                user.meshIndex = -1;
                user.children.push_back(std::move(child));
            }
        }
    }
    // Has to wait until the loop is over: removing meshes earlier would shift the positions that
    // l, n and count rely on. Split sources no longer have a node and go here.
    dropUninstancedMeshes();
}

void Asset::dropUninstancedMeshes() {
    std::set<std::int32_t> referenced;
    root.collectMeshIndices(referenced);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // Emptying the attributes is what makes an unreferenced mesh count as empty for the
        // removal below.
        if (!referenced.count(std::int32_t(i))) meshes[i]->clearAttributes(true, true, true, true);
    }
    removeEmptyMeshes();
}

} // namespace tsnx
