#pragma once
// The optimiser's scene: meshes, materials, a node tree, skins, lights and
// animations. Meshes, skins and materials are shared objects; the node tree,
// lights, animations and name lists are owned by value. Index references are
// signed 32-bit integers with -1 for none; a material index outside the
// material list stands for the asset's default material.
//
// An asset is used by one thread at a time; only the node-id counter is
// shared between threads.
#include "asset/Animation.h"
#include "asset/BoundingBox.h"
#include "asset/Light.h"
#include "asset/MeshBuilders.h"
#include "asset/MeshGrouping.h"
#include "asset/Node.h"
#include "asset/NodeQueries.h"
#include "asset/Skin.h"
#include "base/HandleLists.h"
#include "base/RenderMaterials.h"
#include "material/Material.h"
#include "mesh/Mesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

// Flatten modes (the grouping uses the same numbers).
enum FlattenMode : std::int32_t {
    FlattenNone = 0,
    FlattenByOpacity = 1,
    FlattenByMaterial = 2,
    FlattenFull = 3,
    FlattenFullKeepAlpha = 4,
    FlattenTransforms = 6,
};

struct FlattenOptions {
    bool force = false;    // flatten even when flattened before
    bool tiledUVs = false; // byopacity keeps meshes with tiled UVs apart
};

// For the instances of a node id: material index to the material to use instead.
using MaterialOverrides = std::map<std::int32_t, std::map<int, int>>;
// Area per texture instance (by identity).
using TextureAreaMap = std::map<std::shared_ptr<TextureInstance>, double>;
// Per merged triangle: the source mesh index and the triangle's index in it.
using TriangleSources = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class Asset {
public:
    using MeshPtr = std::shared_ptr<Mesh>;
    using MaterialPtr = std::shared_ptr<Material>;

    // One default-constructed material; the root in TRS form, identity.
    Asset();
    // Shares meshes, skins, materials and the source package; copies the
    // node tree, lights, animations and lists.
    Asset(const Asset& other) = default;
    Asset& operator=(const Asset& other);

    // Makes this asset an independent copy of other: new meshes and
    // materials (texture instances stay shared), shared skins. valid,
    // defaultMaterialIndex, flattenMode, materialModel, megabyteTarget and
    // the extension lists keep this asset's values.
    void deepCopy(const Asset& other);
    // Clears the mesh attributes the flags name (normals, colours, tangent
    // frames and per-face values always); with materials the list becomes
    // one new default material. Both displacement references become 0.
    void clear(bool positions, bool uvSets, bool materials);

    // --- Materials ----------------------------------------------------------
    // The material at index, or the default material for any index outside
    // the list (which may append it).
    Material& getMaterial(std::int32_t index);
    // Appends a new default material on first use.
    std::int32_t getDefaultMaterialIndex();
    // -1 and nothing appended for an empty pointer.
    std::int32_t addMaterial(const MaterialPtr& material);
    // One new default material; every mesh takes material 0 and loses its
    // per-face ids.
    void resetMaterials();

    // --- Nodes --------------------------------------------------------------
    std::size_t countNodes() const;
    // Every mesh instance is placed exactly where its mesh data is.
    bool hasIdentityTransforms() const;
    // Over the whole tree; of two nodes with one id the later one wins.
    NodeIdMap nodesById() const;
    // From the root to the node, both included; the root alone for the
    // root's id or an id no node has.
    std::vector<const Node*> nodePath(std::int32_t nodeId) const;
    std::vector<const Node*> nodePath(const Node& node) const { return nodePath(node.id); }
    // The higher of the skin's skeleton node and the common ancestor of its
    // top joints (the skeleton at equal depth); null without a skeleton.
    const Node* skinRootNode(const Skin& skin) const;
    // Nodes whose whole subtree has no mesh and no skin.
    std::set<std::uint32_t> emptyNodeIds() const;
    // Channel indices of one animation by target node id.
    std::map<std::int32_t, std::vector<std::size_t>> channelsByTarget(std::size_t animation) const;

    // --- Material and mesh list maintenance ---------------------------------
    // Keeps the referenced materials in order of first reference and
    // renumbers every reference; "Removed n unreferenced materials." unless
    // quiet.
    void removeUnreferencedMaterials(bool quiet);
    // Removes meshes without triangles, renumbers node references, then
    // removes unreferenced materials quietly.
    void removeEmptyMeshes();
    // The distinct material indices in [0, material count) meshes use, ascending.
    void collectUsedMaterialIndices(std::vector<std::int32_t>& out) const;
    void meshesUsingMaterial(std::int32_t material, std::set<std::size_t>& out) const;
    bool isMeshOpaque(const Mesh& mesh);
    // Warns once when a mesh without UV sets uses a textured material.
    void checkMissingUVs() const;
    void dropTangents();
    void removeSkinsAndAnimations();

    // --- Checks and repairs -------------------------------------------------
    // Meshes without material index and per-face ids take the default material.
    void assignDefaultMaterial();
    // Marks materials whose base colour carries transparency as blended
    // (left alone for one mesh with one opaque-coloured material).
    void detectTransparentMaterials();
    // "Mesh #i ('name'): <problem>" on the error stream per failing mesh
    // unless quiet; true when every mesh passed.
    bool checkAttributeSizes(bool skipValues, bool quiet) const;
    // Value checks of every mesh with triangles; stops at the first failure.
    bool validateMeshes(bool excludeTangents);
    // Warns about materials reading UV sets a mesh lacks; with repair the
    // mesh gets a copy of the material without those textures.
    void checkMaterialUVSets(bool quiet, bool repair);
    void discardUnusedUVSets();
    // Removes UV set u of mesh m and renumbers the higher sets its materials read.
    void removeUVSet(std::size_t m, std::int32_t u);
    bool meshUsesUVSet(const Mesh& mesh, std::int32_t u) const;
    // Converts every material; the last failure, or success.
    tsn::Status convertSpecGlossMaterials(bool removeSpecGloss);
    void optimizeVertexCache();
    // Scales by export:scaling when asked, then moves the root transform
    // into the root's children.
    void bakeRootTransform(bool applyScaling);
    Eigen::Matrix4d scaledRootTransform(bool applyScaling);
    void ensureNormals();
    void ensureTangents();
    void computeFaceNormals(bool storeAreas);
    bool meshHasTexturedMaterial(const Mesh& mesh);
    bool meshHasNormalMap(const Mesh& mesh);
    bool meshNeedsTangents(const Mesh& mesh);
    void texturedMaterialIndices(std::vector<std::int32_t>& out) const;
    void meshesWithMaterial(std::int32_t index, std::vector<std::uint64_t>& out) const;
    void multiMaterialMeshes(std::vector<std::uint64_t>& out) const;
    bool anyMaterialUsesSlot(AttributeSlot slot) const;

    // --- Grouping -----------------------------------------------------------
    // Groups of material indices of one mesh (mode 0: one empty group).
    IndexGroups groupMeshMaterials(const Mesh& mesh, std::uint32_t mode) const;
    // Groups of referenced meshes with triangles for a flatten mode; leaves
    // the groups' materials in groupMaterials. Meshes with several material
    // groups stay alone, after the merged groups.
    IndexGroups groupMeshes(std::uint32_t mode, bool tiledUVs);
    // One bit per mesh; true when any mesh is marked.
    bool markTiledUVMeshes(std::vector<bool>& bits, bool forDecimation) const;
    // Some UV set spans more than threshold, scaled by the texture transforms
    // of the materials that read it.
    bool hasTiledUVs(std::size_t mesh, double threshold) const;

    // Cuts every mesh with several material groups (mode 1 by opacity, 2 by
    // material) into one mesh per group under the nodes that showed it;
    // per-vertex colours, scalars, joints and weights are carried along.
    void splitMeshesByMaterialGroups(std::int32_t mode);
    // Clears the meshes no node shows and removes empty meshes.
    void dropUninstancedMeshes();

    // --- Flattening ---------------------------------------------------------
    // Every instance of the meshes of group merged into one new mesh in
    // world space; with material ids one id per triangle (through the
    // overrides of each instance's node), else the material of the group's
    // last mesh that has one.
    MeshPtr buildMergedMesh(const std::set<std::int32_t>& group, bool withMaterialIds,
                            const MaterialOverrides* overrides, TriangleSources* sources);
    // The instances of group use no material or more than one.
    bool needsPerFaceMaterials(const std::set<std::int32_t>& group, const MaterialOverrides& overrides) const;
    // Materials with a volume thickness get one copy per further instance
    // scale (scales within 1e-4 relative share one); the copies are appended
    // and the overrides name them per node.
    MaterialOverrides scaleThicknessForInstances();
    // The nodes show exactly one mesh and no node moves it.
    bool isSingleUntransformedMesh() const;
    // Bakes every instance into world space, merging the meshes the mode
    // groups, into one child per merged mesh under an identity root; light
    // nodes follow as children with their world matrices. A flattened asset
    // is left alone unless forced.
    void flatten(std::int32_t mode, const FlattenOptions& options);

    // --- Scene conversion for the geometry core ----------------------------
    // One core mesh per selected mesh (empty selection: all) in ascending
    // order, with all UV sets or only set uvSet, and one instance per node
    // showing a selected mesh, its mesh index rewritten to the core list's.
    // Both lists are handed in empty.
    void toCoreScene(tsn::MeshRecordList& coreMeshes, tsn::InstanceRecordList& instances,
                     const std::set<std::int32_t>& selection, std::int32_t uvSet);
    // Every instance of the selected meshes merged into one new mesh in world
    // space; per-face material ids when the meshes use more than one material.
    std::unique_ptr<Mesh> mergeMeshes(const std::set<std::int32_t>& selection, const MeshAppendOptions& options,
                                      TriangleSources* sources);
    std::unique_ptr<Mesh> mergeMeshesOf(const std::set<std::int32_t>& selection, TriangleSources* sources);
    // A new ray scene of the selected meshes' instances; its handle.
    std::int32_t buildRayScene(const std::set<std::int32_t>& selection, TriangleSources* sources);
    // The 18 binding arrays (normals from the fallback slot when no material
    // has normal content) and the flag pairs.
    void toRenderMaterials(tsn::RenderMaterialSet& tables);
    // One binding per material when some material has content in the slot
    // (always for the base colour, whose opaque materials get the alpha
    // marker -1); nothing otherwise.
    void fillTextureBindings(AttributeSlot slot, tsn::TextureBindingArray& bindings);
    void materialFlagPairs(tsn::MaterialFlagsArray& flags) const;

    // --- Material transformations -------------------------------------------
    // Every material opaque; transparent base-colour textures of used
    // materials are replaced by copies without alpha.
    void makeMaterialsOpaque();
    // The slot textures (or their images) of used materials that the map
    // names take the mapped ones.
    void replaceTextures(const std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>>& replacements);
    void replaceTextureImages(
        const std::map<std::shared_ptr<TextureImage>, std::shared_ptr<TextureImage>>& replacements);
    // Mask materials with a transparent base-colour texture become blend
    // materials whose texture holds the cut-off alpha (0 or full); one
    // masked image per source image and alpha factor.
    void bakeAlphaMasks();
    // list holds copies of the asset's materials, or values-only copies.
    void copyMaterialsTo(std::vector<MaterialPtr>& list) const;
    static void stripMaterialTextures(std::vector<MaterialPtr>& list);
    // Surface area (per UV area with perUVArea) each slot texture instance
    // of the mesh's materials covers, times scale squared, added into areas.
    void accumulateTextureAreas(std::int32_t mesh, bool perUVArea, TextureAreaMap& areas, double scale) const;
    // The same over every instance of the tree, weighted by the product of
    // the per-axis scale factors down to it.
    void textureAreas(bool perUVArea, TextureAreaMap& areas) const;
    // The material indices meshes use, an index outside the list standing
    // for the default material (which this may append), ascending.
    std::vector<std::int32_t> usedMaterialIndicesWithDefault();

    // --- Printouts and measures --------------------------------------------
    // The node tree with MESH, SKIN, TRAFO, ANIMATED and JOINT markers;
    // nothing is written when the file cannot be opened.
    void writeNodeTree(const std::string& path) const;
    // Skinned nodes with their used bones and inverse bind matrices, then
    // every joint's local matrix.
    void writeSkins(const std::string& path) const;
    bool isNodeAnimated(std::int32_t nodeId) const;
    // Bytes 0 to 3: normals, colours, vertex scalars, tangents present.
    std::uint32_t meshAttributeFlags(std::int32_t mesh, std::size_t& uvSetCount) const;
    std::uint32_t attributeFlags(std::size_t& uvSetCount) const;
    std::size_t countInstances(std::int32_t mesh) const;
    // Prepares every mesh as the single-indexed export does (normals,
    // tangents only where a normal map needs them) and counts its vertices.
    std::uint64_t exportVertexCount();
    // The vertices the meshes would have with one index per vertex over
    // every attribute they hold as they are (nothing is computed or
    // changed); a mesh whose arrays disagree counts 0.
    std::uint64_t countSingleIndexedVertices() const;
    // UV corner-angle error over every mesh (radians): the mean of the
    // successful meshes' means and their largest error, both added to the
    // values passed in (give 0). "Missing mesh data." without meshes.
    tsn::Status angleDistortion(double& mean, double& largest) const;
    // Over all instances in world space, summed in parallel.
    double worldSurfaceArea(std::size_t* meshCount = nullptr) const;
    void instanceScales(std::int32_t mesh, std::vector<Eigen::Vector3d>& out) const;
    // The largest scale factor over the mesh's instances; 0 without one.
    double representativeInstanceScale(const Node& start, std::int32_t mesh, const Eigen::Matrix4d& parent) const;
    void representativeInstanceScales(std::vector<double>& out) const;
    // Surface (or UV set 0) area weighted by the product of the per-axis
    // scale factors down the tree, the root's own included once.
    double worldArea(const std::set<std::int32_t>* meshSet = nullptr) const;
    double worldUVArea() const;

    // --- Scaling and boxes --------------------------------------------------
    // The root in TRS form with its scale multiplied; 0 and negative
    // factors are applied as given.
    void scale(double factor);
    bool hasAnimations() const;
    // Grows box by every vertex of the scene in world space.
    void boundingBox(BoundingBox& box) const;
    void accumulateBoundingBox(const Node& node, const Eigen::Matrix4d& parent, BoundingBox& box) const;
    // The same from the two transformed corners of each mesh's own box.
    void nodeBoxesBoundingBox(const Node& node, const Eigen::Matrix4d& parent, const std::vector<BoundingBox>& meshBoxes,
                              BoundingBox& box) const;

    // --- Fields, in this order ----------------------------------------------
    bool valid = true;
    std::int32_t defaultMaterialIndex = -1;
    std::int32_t flattenMode = 0;
    std::vector<MeshPtr> meshes;
    std::vector<std::shared_ptr<Skin>> skins;
    Node root;
    std::vector<Animation> animations;
    bool hasSkinnedAnimations = false;
    bool hasMorphTargets = false;
    std::vector<std::string> animationNames;
    std::vector<Light> lights;
    std::vector<MaterialPtr> materials;
    std::int32_t materialModel = 0; // 0 metallic/roughness, 1 specular/glossiness
    double displacementReferenceMin = 0;
    double displacementReferenceMax = 0;
    bool megabyteTarget = false;
    std::string copyright;
    std::vector<std::string> extensionsUsed;
    std::vector<std::string> extensionsUnsupported;
    // The quantisation bits a Draco-compressed source stored its attributes
    // with, the largest over its primitives; 0 where none was quantised.
    // Tangents, colours and skin weights (Draco's generic attributes) are
    // -1 where no stream held them, so that an attribute stored without
    // loss is told apart from one the source lacked.
    struct DracoQuantization {
        std::int32_t position = 0, normal = 0, uv = 0;
        std::int32_t tangent = -1, color = -1, weights = -1;
    } dracoQuantization;
    // The bytes of the glTF file the asset was read from, with the buffer
    // and image files beside it that it was read from (0 for any other
    // source), and for a compacted copy those of its input: a compaction is
    // to write no larger a file than the one it was given.
    std::uint64_t fileBytes = 0;
    std::uint64_t compactedFromBytes = 0;
    // Set by a compaction that already warned that its result is larger
    // than the file it was given, so that the writer does not say it again.
    // It belongs to that result: copies do not take it over.
    bool compactionGrowthReported = false;
    std::shared_ptr<void> sourcePackage; // keeps an opened source package alive
    std::map<std::size_t, MaterialPtr> groupMaterials;
};

// One instance of a mesh found by the instance walk.
struct MeshInstanceRecord {
    std::int32_t meshIndex = -1;
    std::int32_t nodeId = 0;
    Eigen::Matrix4d world = Eigen::Matrix4d::Identity();
    MeshAppendOptions options;
};

// Collects the instances and drives the builder: reserve with the summed
// sizes, addMesh per instance, finish.
void feedMeshInstances(const Node& root, const Eigen::Matrix4d& parent, const std::vector<Asset::MeshPtr>& meshes,
                       IMeshBuilder& builder, const std::set<std::int32_t>& meshFilter, std::int32_t materialFilter,
                       bool withMaterialIds, const MaterialOverrides* overrides, TriangleSources* sources,
                       const MeshAppendOptions& options);
// A new node per light of the subtree, holding its world matrix.
void collectLightNodes(const Node& node, std::vector<Node>& out, const Eigen::Matrix4d& parent);

// The flatten mode a text names ("none", "transforms", "byopacity",
// "bymaterial", "full", "fullkeepalpha", "auto") with its log line; "auto"
// skips animated assets and otherwise prefers bymaterial when
// preferMaterial is set. False, mode unchanged, for any other text.
bool parseFlattenMode(const Asset& asset, const std::string& text, std::int32_t& mode, bool preferMaterial);
// The flatten command: "auto" takes the flattening:mode setting (lower
// cased); code 4 "Invalid flatten mode." for a text that names no mode.
tsn::Status flattenAsset(Asset& asset, const std::string& text, const FlattenOptions& options);

// The scale command: a number, or a percentage ending in '%', applied with
// Asset::scale (0 and negative factors too); code 1 "Scale parameter should
// be a number." for anything else.
tsn::Status scaleAsset(Asset& asset, const std::string& text);
// The same, giving back the factor it applied (unchanged on failure).
tsn::Status scaleAsset(Asset& asset, const std::string& text, double& factor);

// Makes target a deep copy of source.
void copyAsset(const Asset& source, Asset& target);

} // namespace tsnx
