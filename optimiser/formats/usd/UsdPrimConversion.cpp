// The prim tree into the asset's node tree, meshes and materials, with each
// prim's local transform.
#include "asset/Asset.h"
#include "base/GeneratedValues.h"
#include "mesh/Mesh.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/ShadeSchemas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tsnx {

using namespace usdkit;

// Leaves target's transform as it was when the prim is not transformable, is the pseudo-root, or
// its transform cannot be read.
void readUsdLocalTransform(const UsdImportContext& context, const UsdPrimTree& tree, const UsdPrimTree::Node& node,
                           Node& target) {
    UsdGeomXformable xformable = UsdGeomXformable::Get(tree.stage.get(), node.prim.GetPath());
    if (!xformable || node.prim.IsPseudoRoot()) return;
    UsdTimeCode time = UsdTimeCode::Default();
    if (context.hasAnimation && xformable.TransformMightBeTimeVarying()) {
        double t = std::trunc(context.startTimeCode);
        // The negated range test also catches NaN, which fails both comparisons. It must come
        // before the cast, because converting a double that does not fit the integer type is
        // undefined. A start of 12.7 is read at time code 12, -3.5 at -3, and NaN or 1e12 at 0.
        if (!(t >= -2147483648.0 && t <= 2147483647.0)) t = 0;
        time = UsdTimeCode(static_cast<double>(static_cast<std::int32_t>(t)));
    }
    GfMatrix4d m;
    bool resets = false;
    if (!xformable.GetLocalTransformation(&m, &resets, time)) return;
    target.transformMode = Instance::MatrixForm;
    // Row-major storage of a row-vector matrix is column-major storage of the
    // same transform for column vectors: the numbers are copied unchanged.
    for (int k = 0; k < 16; ++k) target.matrix.data()[k] = m.data()[k];
}

// Fills target's transform and children from the tree node at index. The name and mesh index of
// target are set by the caller one level up, before it recurses.
void convertUsdPrims(UsdImportContext& context, const UsdPrimTree& tree, std::size_t index, Asset& asset, Node& target) {
    const UsdPrimTree::Node& treeNode = tree.nodes[index];
    readUsdLocalTransform(context, tree, treeNode, target);
    for (std::size_t c : treeNode.children) {
        const UsdPrim& prim = tree.nodes[c].prim;
        Node node;
        node.name = prim.GetName();
        bool descend = true;
        if (prim.IsA<UsdGeomMesh>()) {
            UsdGeomMesh schema = UsdGeomMesh::Get(tree.stage.get(), prim.GetPath());
            if (schema) {
                auto mesh = std::make_shared<Mesh>();
                mesh->materialIndex = 0;
                UsdFaceInfo faces;
                bool doubleSided = false;
                if (readUsdMesh(schema, mesh, faces, doubleSided)) {
                    readUsdMeshBinding(context, schema, asset, *mesh, faces, doubleSided);
                    // Appended only after a successful read, so the last position is this mesh's
                    // index. A mesh that cannot be read still leaves a node, without a mesh, and
                    // its children are still visited.
                    asset.meshes.push_back(mesh);
                    node.meshIndex = static_cast<std::int32_t>(asset.meshes.size() - 1);
                }
            }
        } else if (UsdShadeMaterial material = UsdShadeMaterial::Get(tree.stage.get(), prim.GetPath())) {
            auto converted = std::make_shared<Material>();
            if (readUsdMaterial(material, converted, context.textures)) {
                // The size before the push is the index the new material gets, so this line must
                // stay ahead of the push_back.
                context.materialByPath[prim.GetPath().GetString()] = static_cast<std::int32_t>(asset.materials.size());
                asset.materials.push_back(converted);
            }
            // What lies below a material prim is not turned into nodes, whether or not the
            // material could be converted. The prim itself still becomes an empty node.
            descend = false;
        }
        target.children.push_back(node);
        // The recursion must fill the copy stored in the vector, not the local node. The reference
        // stays valid because deeper calls add only to that child's own children.
        if (descend) convertUsdPrims(context, tree, c, asset, target.children.back());
    }
}

// Works in two passes: the walk collects meshes, materials and bindings, then the bindings are
// resolved. A mesh may come before its material in the tree, so paths can be looked up only once
// the walk is over.
void convertUsdScene(UsdImportContext& context, UsdPrimTree& tree, Asset& asset) {
    context.textures.baseDirectory = tree.baseDirectory;
    // Node 0 is the pseudo-root that UsdPrimTree::build adds first, so the tree must have been
    // built from an opened stage. The asset's root node stands for it.
    convertUsdPrims(context, tree, 0, asset, asset.root);
    for (const auto& [meshIndex, binding] : context.meshBindings) {
        Mesh& mesh = *asset.meshes[static_cast<std::size_t>(meshIndex)];
        // Without subsets the whole mesh takes one material. A path that matches no converted
        // material leaves the mesh's index unchanged.
        if (binding.triangleSubsets.empty()) {
            auto found = context.materialByPath.find(binding.materialPath);
            if (found != context.materialByPath.end())
                mesh.materialIndex = getDoubleSidedTwin(context, asset, binding.doubleSided, found->second);
            continue;
        }
        const std::size_t triangles = mesh.indices.size() / 3;
        // The subset list may be shorter than the index buffer: with 10 triangles and 8 entries,
        // triangles 8 and 9 get material 0.
        const std::size_t covered = std::min(binding.triangleSubsets.size(), triangles);
        const std::size_t slots = binding.subsetMaterialPaths.size();
        // Each subset's material is resolved once, when its first triangle
        // comes, so twins are made in the same order as per triangle. A
        // triangle without a subset, or whose subset binds no converted
        // material, keeps 0, the default material.
        constexpr std::uint32_t unresolved = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> slotMaterial(slots, unresolved);
        const std::int32_t* subset = binding.triangleSubsets.data();
        const std::vector<std::string>& slotPaths = binding.subsetMaterialPaths;
        const bool doubleSided = binding.doubleSided;
        // Each triangle's material is written once, in triangle order, without
        // zero-filling the array first.
        mesh.faceMaterials.clear();
        // With two slots and subsets 1, 1, -1, 0, triangle 0 resolves slot 1, triangle 1 reuses
        // it, triangle 2 gets 0 because -1 wraps to 4294967295, and triangle 3 resolves slot 0.
        tsn::appendGenerated(mesh.faceMaterials.vec(), triangles, [&](std::size_t i) -> std::uint32_t {
            if (i >= covered) return 0;
            const auto s = static_cast<std::uint32_t>(subset[i]); // negative: past every slot
            if (s >= slots) return 0;
            std::uint32_t material = slotMaterial[s];
            if (material == unresolved) {
                auto found = context.materialByPath.find(slotPaths[s]);
                material = found == context.materialByPath.end()
                               ? 0
                               : static_cast<std::uint32_t>(getDoubleSidedTwin(context, asset, doubleSided, found->second));
                slotMaterial[s] = material;
            }
            return material;
        });
    }
}

} // namespace tsnx
