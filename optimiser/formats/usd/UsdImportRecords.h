#pragma once
// The records the parts of the USD reader share during one import: the face
// record of one mesh, the flattened prim tree, the per-mesh binding record
// and the import context.
#include "material/ImportContext.h"
#include "usdkit/ShadeSchemas.h"

#include "base/ArrayHandles.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tsnx {

class Asset;
class Mesh;
class Material;
class Node;

// Which source face each triangle of one mesh came from.
struct UsdFaceInfo {
    tsn::UIntVector* polygonIds = nullptr; // the mesh's per-triangle source faces
    std::vector<std::uint64_t> firstTriangle; // per kept face, its first triangle
    std::uint64_t triangleCount = 0;
    std::uint64_t quadCount = 0;
    std::uint64_t otherCount = 0;
};

struct UsdPrimTree {
    struct Node {
        usdkit::UsdPrim prim;
        std::vector<std::size_t> children;
    };

    // Stores the layer, opens nothing: node 0 is the stage's pseudo-root,
    // then every valid, active child by the stage's child order, depth first.
    // False when a prim lies deeper than kMaxUsdHierarchyLevels (root prims
    // are level 1); the tree is then incomplete.
    static bool build(UsdPrimTree& tree, const usdkit::SdfLayerRefPtr& layer);
    static std::size_t addNode(UsdPrimTree& tree, const usdkit::UsdPrim& prim);
    // depth is the level of prim (0 for the pseudo-root).
    static bool addChildren(UsdPrimTree& tree, const usdkit::UsdPrim& prim, std::size_t parent, int depth);

    std::string baseDirectory;
    std::vector<Node> nodes;
    usdkit::UsdStageRefPtr stage;
    usdkit::SdfLayerRefPtr layer;
};

struct UsdMeshBinding {
    std::string materialPath;
    std::vector<std::string> subsetMaterialPaths;
    std::vector<std::int32_t> triangleSubsets;
    bool doubleSided = false;
};

struct UsdImportContext {
    double startTimeCode = 0;
    bool hasAnimation = false;
    ImportContext textures;
    std::map<std::int32_t, std::int32_t> doubleSidedTwins;
    std::map<std::int32_t, UsdMeshBinding> meshBindings;
    std::map<std::string, std::int32_t> materialByPath;
};

// Mesh reading.
bool readUsdMesh(const usdkit::UsdGeomMesh& schema, const std::shared_ptr<Mesh>& mesh, UsdFaceInfo& faces,
                 bool& doubleSided);
// faceVertexCounts is the mesh's authored counts, null when it has none.
// keptTriangles, when given, marks the mesh triangles that are kept: the
// others are removed from the output before its corners are checked.
bool readUsdPrimvarIndices(const usdkit::UsdGeomPrimvar& primvar, const usdkit::VtArray<int>* faceVertexCounts,
                           std::span<const int> faceVertexIndices, bool hasOtherFaces, std::size_t cornerCount,
                           std::size_t pointCount, std::size_t valueCount, tsn::UIntVector& out,
                           const std::vector<bool>* keptTriangles = nullptr);
void triangulateUsdFaces(const usdkit::VtArray<int>& faceVertexCounts, std::span<const int> indices,
                         tsn::UIntVector& out, UsdFaceInfo* faces);

// Materials and textures.
bool readUsdMaterial(const usdkit::UsdShadeMaterial& schema, const std::shared_ptr<Material>& material,
                     ImportContext& context);
void readUsdShaderInput(const usdkit::UsdShadeShader& shader, const std::string& name, std::int32_t slot,
                        const std::shared_ptr<Material>& material, ImportContext& context);
std::string getUsdShaderId(const usdkit::UsdShadeShader& shader);
std::shared_ptr<Texture> loadUsdTexture(const std::string& path, const std::string& letters, char extraLetter,
                                        ImportContext& context);

// Bindings.
void readUsdMeshBinding(UsdImportContext& context, const usdkit::UsdGeomMesh& schema, const Asset& asset,
                        const Mesh& mesh, const UsdFaceInfo& faces, bool doubleSided);
std::int32_t getDoubleSidedTwin(UsdImportContext& context, Asset& asset, bool doubleSided, std::int32_t material);

// Prim conversion.
void convertUsdPrims(UsdImportContext& context, const UsdPrimTree& tree, std::size_t node, Asset& asset, Node& target);
void readUsdLocalTransform(const UsdImportContext& context, const UsdPrimTree& tree, const UsdPrimTree::Node& node,
                           Node& target);
void convertUsdScene(UsdImportContext& context, UsdPrimTree& tree, Asset& asset);

} // namespace tsnx
