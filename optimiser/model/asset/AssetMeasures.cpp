// Printouts of the asset's structure and the measures the information
// report and the processing operations read.
#include "asset/Asset.h"

#include <algorithm>

#include <Eigen/Geometry>
#include <omp.h>

#include <fstream>
#include <mutex>

namespace tsnx {
namespace {

// The diagonal of the symmetric scaling factor of the polar decomposition.
Eigen::Vector3d scaleFactors(const Eigen::Matrix4d& m) {
    // Only the upper-left 3x3 part is decomposed, so translation has no influence. The matrix is
    // rotation times scaling: a scale of 2 along X followed by a quarter turn about Z still gives
    // (2, 1, 1). With shear the scaling has off-diagonal terms, which are dropped here.
    Eigen::Matrix3d rotation, scaling;
    Eigen::Affine3d(m).computeRotationScaling(&rotation, &scaling);
    return scaling.diagonal();
}

// A node in TRS form stores its factors, so they are read directly; a node in matrix form has to
// be decomposed.
Eigen::Vector3d ownScaleFactors(const Node& node) {
    return node.transformMode == Instance::TrsForm ? node.scale : scaleFactors(node.matrix);
}

// Appends one world matrix for each node that shows the mesh, parents before children. The aligned
// allocator is there because Eigen's fixed-size matrices may need stricter alignment than the
// default one gives.
void collectWorldMatrices(const Node& node, const Eigen::Matrix4d& parent, std::int32_t mesh,
                          std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>>& out) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex == mesh) out.push_back(world);
    for (const Node& child : node.children) collectWorldMatrices(child, world, mesh, out);
}

// The factors come from the composed world matrix, so rotations between the levels count.
// scaledMeshWalk below differs: it multiplies the factors of each level and leaves rotations out.
void collectInstanceScales(const Node& node, const Eigen::Matrix4d& parent, std::int32_t mesh,
                           std::vector<Eigen::Vector3d>& out) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex == mesh) out.push_back(scaleFactors(world));
    for (const Node& child : node.children) collectInstanceScales(child, world, mesh, out);
}

std::size_t countMeshNodes(const Node& node, std::int32_t mesh) {
    std::size_t count = node.meshIndex == mesh ? 1 : 0;
    for (const Node& child : node.children) count += countMeshNodes(child, mesh);
    return count;
}

// One byte per attribute, each 0 or 1: normals in the lowest, then colors, quality and tangents. A
// mesh with just normals and tangents gives 0x01000001. Since no byte exceeds 1, the flags of
// several meshes can be combined with a bitwise or.
std::uint32_t flagsOf(const Mesh& mesh) {
    return std::uint32_t(!mesh.normals.empty()) | std::uint32_t(!mesh.colors.empty()) << 8 |
           std::uint32_t(!mesh.quality.empty()) << 16 | std::uint32_t(!mesh.tangents.empty()) << 24;
}

} // namespace

void Node::printTree(std::ostream& out, const std::set<std::uint64_t>& animated, const std::set<std::int32_t>& joints,
                     int depth) const {
    out << std::string(std::size_t(depth), ' ') << " - '" << name << "' (" << id << ")";
    if (meshIndex >= 0) out << " MESH";
    if (skinIndex >= 0) out << " SKIN";
    if (!isIdentityTransform()) out << " TRAFO";
    // The id is widened with its sign before it becomes unsigned, so a negative id keeps matching
    // a negative signed target converted in writeNodeTree: -1 turns into the largest 64-bit value
    // on both sides.
    if (animated.count(std::uint64_t(std::int64_t(id)))) out << " ANIMATED";
    if (joints.count(id)) out << " JOINT";
    out << "\n";
    for (const Node& child : children) child.printTree(out, animated, joints, depth + 1);
}

void Asset::writeNodeTree(const std::string& path) const {
    // An existing file is overwritten. If the file cannot be opened, the function returns without
    // reporting it.
    std::ofstream out(path, std::ios::trunc);
    if (!out) return;
    // Both sets are gathered once before the walk, so that printTree needs one lookup per node
    // instead of a scan of all channels and joints.
    std::set<std::uint64_t> animated;
    for (const Animation& animation : animations) {
        for (const Animation::Channel& channel : animation.channels) animated.insert(std::uint64_t(channel.target.node));
    }
    std::set<std::int32_t> joints;
    for (const auto& skin : skins) joints.insert(skin->joints.begin(), skin->joints.end());
    root.printTree(out, animated, joints, 0);
}

void Asset::writeSkins(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    if (!out) return;
    std::set<const Node*> nodes;
    root.collectNodes(nodes);
    for (const Node* node : nodes) {
        if (node->skinIndex < 0 || node->meshIndex < 0) continue;
        // Indices past the end of either list are skipped, since both are used as subscripts just
        // below.
        if (std::size_t(node->skinIndex) >= skins.size() || std::size_t(node->meshIndex) >= meshes.size()) continue;
        const Skin& skin = *skins[std::size_t(node->skinIndex)];
        const Mesh& mesh = *meshes[std::size_t(node->meshIndex)];
        out << "Node '" << node->name << "' (" << node->id << ") using skin '" << skin.name << "' (" << node->skinIndex
            << "):\n";
        // The joint slots that influence at least one vertex. A slot with weight 0 is mere padding
        // and does not count. The values are positions in skin.joints, not node ids.
        std::set<std::uint32_t> used;
        for (std::size_t i = 0; i < mesh.jointIndices.size() && i < mesh.jointWeights.size(); ++i) {
            if (mesh.jointWeights[i] > 0) used.insert(mesh.jointIndices[i]);
        }
        const BufferData* matrices = skin.inverseBindMatrices.get();
        for (std::size_t j = 0; j < skin.joints.size(); ++j) {
            const std::int32_t g = skin.joints[j];
            // Here j is the slot that the mesh refers to and g the id of the node in that slot.
            // With joints {7, 9}, a used slot 1 prints the node with id 9.
            const Node* joint = g >= 0 && used.count(std::uint32_t(j)) ? root.findById(g) : nullptr;
            if (!joint) continue;
            out << " - Bone '" << joint->name << "' (" << g << "):\n   - invBind: ";
            // Matrix j belongs to joint slot j. When the buffer is absent, too short or not made
            // of 16 components, the bone is still listed, with an empty matrix line.
            if (matrices && j < matrices->elementCount() && matrices->componentCount() == 16) {
                double m[16];
                matrices->getElement(j, m);
                for (double v : m) out << float(v) << " ";
            }
            out << "\n";
        }
    }
    out << "\n\n";
    // The second part covers the joints of all skins, whether or not a mesh uses them. The set
    // lists a joint shared by several skins once, in ascending order of id.
    std::set<std::int32_t> joints;
    for (const auto& skin : skins) joints.insert(skin->joints.begin(), skin->joints.end());
    for (std::int32_t g : joints) {
        const Node* joint = root.findById(g);
        if (!joint) continue;
        out << "Joint '" << joint->name << "' (" << g << "):\n" << joint->getLocalTransform() << "\n";
    }
}

bool Asset::isNodeAnimated(std::int32_t nodeId) const {
    for (const Animation& animation : animations) {
        for (const Animation::Channel& channel : animation.channels) {
            if (channel.target.node == nodeId) return true;
        }
    }
    return false;
}

// The UV count is cleared before the index is checked, so the caller gets a defined value in
// either case. A result of 0 can mean a missing mesh or one without any of the four attributes.
std::uint32_t Asset::meshAttributeFlags(std::int32_t mesh, std::size_t& uvSetCount) const {
    uvSetCount = 0;
    if (mesh < 0 || std::size_t(mesh) >= meshes.size() || !meshes[std::size_t(mesh)]) return 0;
    uvSetCount = meshes[std::size_t(mesh)]->numUVSets();
    return flagsOf(*meshes[std::size_t(mesh)]);
}

// The union over all meshes: a set byte says that at least one mesh has the attribute, and
// uvSetCount is the largest count found. Without meshes both are 0.
std::uint32_t Asset::attributeFlags(std::size_t& uvSetCount) const {
    std::uint32_t flags = 0;
    uvSetCount = 0;
    for (const MeshPtr& mesh : meshes) {
        flags |= flagsOf(*mesh);
        uvSetCount = std::max(uvSetCount, mesh->numUVSets());
    }
    return flags;
}

// Counts nodes of the tree, so a mesh that no node shows gives 0.
std::size_t Asset::countInstances(std::int32_t mesh) const { return countMeshNodes(root, mesh); }

// This changes the meshes: normals are completed, and tangents are either completed or removed,
// before the vertices are counted. The count therefore fits the attributes that the meshes hold
// afterwards.
std::uint64_t Asset::exportVertexCount() {
    std::uint64_t total = 0;
    for (const MeshPtr& mesh : meshes) {
        const bool withUV = mesh->numUVSets() > 0 && meshHasTexturedMaterial(*mesh);
        // Tangents are built from UV set 0, so they are wanted only where UVs are, and a normal
        // map has to make use of them.
        const bool withTangents = withUV && meshHasNormalMap(*mesh);
        mesh->ensureNormals();
        if (withTangents) {
            mesh->ensureTangents(0);
        } else {
            mesh->removeTangents();
        }
        total += mesh->countUnifiedVertices(withUV, withTangents);
    }
    return total;
}

// Meshes are handled one after another, and the instances of one mesh are shared out among the
// threads. The area is measured under each full world matrix, so uneven scaling and shear are
// included.
double Asset::worldSurfaceArea(std::size_t* meshCount) const {
    double total = 0;
    std::mutex totalLock;
    std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>> worlds;
    for (std::size_t b = 0; b < meshes.size(); ++b) {
        worlds.clear();
        collectWorldMatrices(root, Eigen::Matrix4d::Identity(), std::int32_t(b), worlds);
        const Mesh& mesh = *meshes[b];
        const std::int64_t n = std::int64_t(worlds.size());
#pragma omp parallel
        {
            // Each thread sums into its own variable and takes the lock once at the end, not once
            // per instance.
            double partial = 0;
#pragma omp for schedule(static)
            for (std::int64_t i = 0; i < n; ++i) partial += mesh.transformedSurfaceArea(worlds[std::size_t(i)].data());
            std::lock_guard<std::mutex> lock(totalLock);
            total += partial;
        }
    }
    // This is the length of the mesh list, including meshes that no node shows and that add no
    // area.
    if (meshCount) *meshCount = meshes.size();
    return total;
}

void Asset::instanceScales(std::int32_t mesh, std::vector<Eigen::Vector3d>& out) const {
    out.clear();
    collectInstanceScales(root, Eigen::Matrix4d::Identity(), mesh, out);
}

// Searches the subtree of start, with parent as the transform above it. Returns 0 when no instance
// is found.
double Asset::representativeInstanceScale(const Node& start, std::int32_t mesh, const Eigen::Matrix4d& parent) const {
    std::map<std::int32_t, double> scales;
    start.collectLargestInstanceScales(*this, mesh, parent, scales);
    // The largest instance stands for the mesh: thresholds derived from it
    // never remove detail that a larger instance shows.
    double largest = 0;
    // Lets the first scale replace the initial 0 whatever its value, so that 0 is not mistaken for
    // a measured maximum.
    bool any = false;
    for (const auto& [nodeId, scale] : scales) {
        if (!any || scale > largest) largest = scale;
        any = true;
    }
    return largest;
}

// Entry i belongs to meshes[i], which takes one walk of the tree per mesh.
void Asset::representativeInstanceScales(std::vector<double>& out) const {
    out.resize(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        out[i] = representativeInstanceScale(root, std::int32_t(i), Eigen::Matrix4d::Identity());
    }
}

namespace {

// Visits every node with a mesh with the product of the per-axis scale
// factors carried down the tree (the node's own included).
template <typename Visit>
void scaledMeshWalk(const Node& node, const Eigen::Vector3d& inherited, const Visit& visit) {
    // Factors are multiplied axis by axis without regard to rotation: (2, 1, 1) above (1, 3, 1)
    // gives (2, 3, 1) for the child.
    const Eigen::Vector3d factors = inherited.cwiseProduct(ownScaleFactors(node));
    if (node.meshIndex >= 0) visit(node.meshIndex, factors.prod());
    for (const Node& child : node.children) scaledMeshWalk(child, factors, visit);
}

template <typename AreaOf>
double scaledAreaWalk(const Node& node, const Eigen::Vector3d& inherited, const AreaOf& areaOf) {
    double total = 0.0;
    scaledMeshWalk(node, inherited, [&](std::int32_t mesh, double scale) { total += scale * areaOf(mesh); });
    return total;
}

} // namespace

double Asset::worldArea(const std::set<std::int32_t>* meshSet) const {
    return scaledAreaWalk(root, Eigen::Vector3d::Ones(), [&](std::int32_t m) {
        // A null meshSet admits every mesh. Negative indices do not get here, because the walk
        // visits only nodes with a mesh. The literal is 0.0 because both returns of the lambda
        // must have the same type.
        if (std::size_t(m) >= meshes.size() || (meshSet && !meshSet->count(m))) return 0.0;
        return meshes[std::size_t(m)]->surfaceArea();
    });
}

// Adds to areas without clearing it, so that repeated calls sum up over nodes; textureAreas clears
// the map first.
void Asset::accumulateTextureAreas(std::int32_t meshIndex, bool perUVArea, TextureAreaMap& areas,
                                   double scale) const {
    if (meshIndex < 0 || std::size_t(meshIndex) >= meshes.size()) return;
    const Mesh& mesh = *meshes[std::size_t(meshIndex)];
    std::vector<std::int32_t> indices;
    mesh.collectMaterialIndices(indices);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // Groups the materials of this mesh by texture instance. An instance used in two slots or by
    // two materials thus gets one contribution per call, measured over the faces of all its
    // materials together.
    std::map<Material::InstancePtr, std::set<std::int32_t>> users;
    for (std::int32_t m : indices) {
        if (m < 0 || std::size_t(m) >= materials.size()) continue;
        for (const auto& [slot, instance] : materials[std::size_t(m)]->textures) {
            if (instance) users[instance].insert(m);
        }
    }
    if (users.empty()) return;
    // With at most one per-face id the whole mesh counts as one material, so its areas are
    // measured once here and reused for each texture.
    const bool single = mesh.faceMaterials.size() <= 1;
    double area = 0, uvArea = 0;
    if (single) {
        area = mesh.surfaceArea();
        if (perUVArea) uvArea = mesh.uvArea(0);
    }
    for (const auto& [instance, set] : users) {
        double contribution;
        if (single) {
            contribution = perUVArea ? area / uvArea : area;
        } else {
            contribution = mesh.materialSurfaceArea(set);
            if (perUVArea) contribution /= mesh.materialUVArea(0, set);
        }
        areas[instance] += contribution * scale * scale;
    }
}

void Asset::textureAreas(bool perUVArea, TextureAreaMap& areas) const {
    areas.clear();
    scaledMeshWalk(root, Eigen::Vector3d::Ones(),
                   [&](std::int32_t mesh, double scale) { accumulateTextureAreas(mesh, perUVArea, areas, scale); });
}

double Asset::worldUVArea() const {
    return scaledAreaWalk(root, Eigen::Vector3d::Ones(), [&](std::int32_t m) {
        // A mesh without UV sets adds nothing, and uvArea(0) is not called for it.
        if (std::size_t(m) >= meshes.size() || meshes[std::size_t(m)]->numUVSets() == 0) return 0.0;
        return meshes[std::size_t(m)]->uvArea(0);
    });
}

} // namespace tsnx
