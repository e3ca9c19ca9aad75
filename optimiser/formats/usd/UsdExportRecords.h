#pragma once
// The records the writers of one USD export share: the export context, the
// written file lists and the animation state, with the writers' entries.
#include "asset/Animation.h"
#include "gltf/ExportMetadata.h"
#include "usdkit/ShadeSchemas.h"
#include "usdkit/SkelSchemas.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

class Asset;
class Material;
class Node;
class Texture;
class TextureImage;
struct Skin;

struct UsdExportFiles {
    std::vector<std::string> layerFiles;
    std::vector<std::string> textureFiles;
};

struct UsdExportContext {
    // A path not used before: the wanted one, else it with "_1", "_2", ...
    // Node prims and skeleton roots pass through it; the paths of the scopes,
    // mesh prims and instance prims the export writes are entered as used, so
    // that no node prim lands on one of them.
    std::string makeUniquePath(const std::string& wanted);

    Asset* asset = nullptr;
    std::vector<std::string> materialSubsetNames;
    std::vector<usdkit::UsdShadeMaterial> materials;
    std::set<std::string> usedPrimPaths;
    std::map<std::uint32_t, std::string> nodePaths;
    std::set<std::uint32_t> emptySubtreeNodes;
    std::set<std::uint32_t> xformNodes;
    std::map<std::int32_t, std::string> meshPaths;
    std::map<std::uint64_t, std::string> skeletonPaths;
};

struct UsdAnimationState {
    // Skins (by index) with a joint that is no node of the tree: they get no
    // skeleton, and their nodes' meshes are written as unskinned instances.
    std::set<std::int32_t> unusableSkins;
    const Animation* animation = nullptr;
    double startTime = 0;
    double endTime = 0;
    double framesPerSecond = 0;
    std::set<std::int32_t> jointNodes;
    std::map<std::int32_t, std::vector<std::size_t>> channelsByNode;
    std::map<std::int32_t, std::set<std::int32_t>> skinnedMeshes;
};

// Whether the node tree has at most kMaxUsdHierarchyLevels levels, the root
// node being level 1 (checked without recursion); the export refuses a
// deeper one before it writes anything.
bool usdNodeTreeFits(const Node& root);
// What the export refuses before it writes anything: throws NonFiniteNumber,
// naming what the number is, when a node transform, a key of the animation
// the export writes, a material value, a mesh position or a UV of set 0 is
// NaN or infinite. Normals are not checked: the mesh export cleans them.
void requireFiniteUsdNumbers(const Asset& asset);

// A node's prim name: its name, or "__node__" and its id when it has none, made a
// valid identifier. The root node's prim is "/" and this name, made unique against
// the top-level scopes the export writes itself ("/material", "/Animations").
std::string usdPrimName(const Node& node);

// Mesh. rootPath is the prim path of the asset's root node, which the layer's
// default prim names.
usdkit::UsdGeomMesh writeUsdMesh(Asset& asset, std::int32_t meshIndex, const usdkit::UsdStageRefPtr& stage,
                                 const std::string& parentPath, const std::string& rootPath, std::string& meshPath);

// Node transforms.
void writeNodeTransform(const Node& node, const usdkit::UsdGeomXformable& xformable);
void writeTranslateOp(const Node& node, const usdkit::UsdGeomXformable& xformable);
void writeOrientOp(const Node& node, const usdkit::UsdGeomXformable& xformable);
void writeScaleOp(const Node& node, const usdkit::UsdGeomXformable& xformable);
void writeAnimatedXformOp(const UsdAnimationState& state, std::size_t channel, const usdkit::UsdGeomXformable& xformable);

// Skins and skeletons.
void completeSkinJoints(Asset& asset, const UsdAnimationState& state);
std::shared_ptr<Skin> mergeSkinsForUsd(Asset& asset, const UsdAnimationState& state, const UsdExportContext& context);
void sortJointsByDepth(std::vector<std::int32_t>& joints, const UsdExportContext& context);
void writeUsdSkeleton(const Asset& asset, std::int32_t skinIndex, const usdkit::UsdStageRefPtr& stage,
                      const std::string& animationPath, const std::string& skeletonPath,
                      const std::string& jointReferencePath, const UsdExportContext& context,
                      const UsdAnimationState& state);
std::vector<std::int32_t> writeUsdSkelAnimation(const Asset& asset, const Skin& skin,
                                                const usdkit::UsdSkelAnimation& animation,
                                                const UsdAnimationState& state);

// Texture files and texture shaders.
struct UsdTextureFiles {
    // By texture object (shared pointers compare by identity).
    std::map<std::shared_ptr<Texture>, std::string> writtenTextures;
    std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> packedTextures;
    std::map<std::pair<std::shared_ptr<TextureImage>, double>, std::shared_ptr<Texture>> scaledNormalMaps;
};
bool writeUsdTextureFile(const std::shared_ptr<Texture>& texture, std::int32_t kind, const std::string& folder,
                         const std::string& prefix, std::map<std::int32_t, std::string>& kindFiles,
                         UsdTextureFiles& files, ExportMetadata* metadata);
void writeUsdNormalMapFile(const Material& material, const std::string& folder, const std::string& prefix,
                           std::map<std::int32_t, std::string>& kindFiles, UsdTextureFiles& files,
                           ExportMetadata* metadata);
void writeUsdPackedMapFiles(const Material& material, const std::string& folder, const std::string& prefix,
                            std::map<std::int32_t, std::string>& kindFiles, UsdTextureFiles& files,
                            char channelLetters[3], ExportMetadata* metadata);
usdkit::UsdShadeShader writeUsdTextureInput(const Material& material, std::int32_t slot,
                                            const usdkit::UsdStageRefPtr& stage, const usdkit::UsdShadeShader& surface,
                                            const usdkit::UsdShadeShader& primvarReader,
                                            const usdkit::SdfValueTypeName& type, const std::string& materialPath,
                                            const std::string& input, const std::string& fileName,
                                            const std::string& channel);

// Materials and scene.
std::vector<usdkit::UsdShadeMaterial> writeUsdMaterials(Asset& asset, const usdkit::UsdStageRefPtr& stage,
                                                        const std::string& folder,
                                                        std::vector<std::string>& materialSubsetNames,
                                                        UsdExportFiles* files, ExportMetadata* metadata);
void writeUsdScene(Asset& asset, const usdkit::UsdStageRefPtr& stage, UsdExportContext& context);

} // namespace tsnx
