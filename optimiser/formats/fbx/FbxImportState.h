#pragma once
// The records the parts of one FBX import share: the import context, the
// traversal state of the node walk with the material, texture and skin
// records kept in it, and the animation records. None outlives the import.
#include "asset/Asset.h"
#include "fbxkit/FbxManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tsnx {

struct FbxNodeChannelRecord {
    fbxkit::FbxNode* node = nullptr;
    std::int64_t target = -1;
    std::shared_ptr<BufferDataT<float>> translation; // VEC3
    std::shared_ptr<BufferDataT<float>> rotation;    // VEC4 x, y, z, w
    std::shared_ptr<BufferDataT<float>> scale;       // VEC3
};

struct FbxAnimationRecord {
    std::string name;
    std::int64_t firstFrame = -1;
    std::int64_t lastFrame = -1;
    std::shared_ptr<BufferDataT<float>> times; // SCALAR seconds
    std::vector<FbxNodeChannelRecord> channels;
};

struct FbxImportContext {
    std::string applicationName;
    std::string applicationVersion;
    std::int32_t fileVersion[3] = {0, 0, 0};
    std::vector<FbxAnimationRecord> animations;
    std::vector<fbxkit::FbxAnimLayer*> animationLayers;
    // FBX node -> (animation record index -> channel indices).
    std::map<fbxkit::FbxNode*, std::map<std::size_t, std::set<std::size_t>>> nodeChannels;
};

struct FbxTextureConnection {
    std::int64_t materialIndex = 0;
    std::string fileName;
    std::string uvSetName;
    std::int32_t slot = 0;
    std::shared_ptr<TextureImage> image;
    bool invert = false;
    double scaling[3] = {1, 1, 1};
    double translation[3] = {0, 0, 0};
};

struct MaxPhysicalRecord {
    double opacity = 1;
    double metalness = 0;
    std::shared_ptr<Material::Value> baseColor;
    std::shared_ptr<Material::Value> metallic;
    std::shared_ptr<Material::Value> roughness;
    std::shared_ptr<Material::Value> emissive;
};

struct FbxSkinInfo {
    struct Influence {
        std::int32_t joints[4] = {0, 0, 0, 0};
        double weights[4] = {0, 0, 0, 0};
    };
    bool usable = false;
    std::string name;
    std::vector<Influence> influences;
    std::vector<fbxkit::FbxAMatrix> inverseBindMatrices;
    std::vector<std::int64_t> jointIds;
    std::int64_t skeletonRootId = -1;
    std::shared_ptr<Mesh> mesh;
};

struct FbxTraversalState {
    fbxkit::FbxScene* scene = nullptr;
    FbxImportContext* context = nullptr;
    Asset* asset = nullptr;
    std::map<fbxkit::FbxSurfaceMaterial*, std::int32_t> materialIndices;
    std::map<std::pair<std::string, bool>, std::shared_ptr<TextureImage>> textureCache;
    std::map<Material*, MaxPhysicalRecord> physicalRecords;
    std::map<std::int32_t, std::int32_t> untexturedCopies;
    std::map<std::int64_t, std::int32_t> nodeIds;
    std::map<std::size_t, FbxSkinInfo> skins;
    std::string baseDirectory;
    std::vector<FbxTextureConnection> pendingTextures;
    // The link nodes of every usable skin cluster: kept by the node walk so
    // that every skin joint names a node of the asset.
    std::set<fbxkit::FbxNode*> jointNodes;
    bool skinSeen = false;
    bool blendShapeSeen = false;
};

// FBX row r becomes asset column r: the sixteen numbers in storage order.
Eigen::Matrix4d fbxMatrixToMatrix4(const fbxkit::FbxAMatrix& m);
Eigen::Matrix4d fbxMatrixToMatrix4(const fbxkit::FbxMatrix& m);

// Materials and textures.
std::int32_t convertFbxMaterial(fbxkit::FbxSurfaceMaterial* material, FbxTraversalState& state);
bool connectFbxFileTextures(const fbxkit::FbxProperty& property, std::int32_t slot, std::int32_t materialIndex,
                            FbxTraversalState& state, bool isNew, bool stripAlpha, bool invert);
bool connectFbxTexture(fbxkit::FbxFileTexture* texture, std::int32_t slot, std::int32_t materialIndex,
                       FbxTraversalState& state, bool isNew, bool stripAlpha, bool invert, std::size_t* connection);
void replaceWithUntexturedCopies(Mesh& mesh, FbxTraversalState& state);

// Skins and animations.
bool readFbxSkin(FbxSkinInfo& skin, fbxkit::FbxGeometry* geometry, fbxkit::FbxAMatrix& bindMatrix,
                 FbxTraversalState& state);
// Sampled frames times animated nodes of one stack stay within
// maxSampledValues (the import's bound: kFbxMaxSampledValues, about 2 GB of
// channel data); a longer stack is cut to its first frames with a warning.
#ifndef TSN_FBX_MAX_SAMPLED_VALUES
#define TSN_FBX_MAX_SAMPLED_VALUES 50000000
#endif
constexpr std::uint64_t kFbxMaxSampledValues = TSN_FBX_MAX_SAMPLED_VALUES;
void collectFbxAnimations(fbxkit::FbxScene* scene, FbxImportContext& context,
                          std::uint64_t maxSampledValues = kFbxMaxSampledValues);
void buildFbxAnimations(FbxImportContext& context, Asset& asset);
void finishFbxSkins(FbxTraversalState& state);
// The link nodes of the usable clusters of every mesh's skins.
std::set<fbxkit::FbxNode*> collectFbxJointNodes(fbxkit::FbxScene* scene);
// Whether the property has an animated curve node in any of the layers.
bool isFbxPropertyAnimated(const fbxkit::FbxProperty& property, const std::vector<fbxkit::FbxAnimLayer*>& layers);

// Node and mesh conversion.
bool convertFbxScene(fbxkit::FbxScene* scene, FbxImportContext& context, Asset& asset, const std::string& baseDirectory);
bool convertFbxNode(fbxkit::FbxNode* fbxNode, Node& node, FbxTraversalState& state);
void setNodeTransformFromFbx(fbxkit::FbxNode* fbxNode, Node& node);

// The scene opening of the import entry.
bool openFbxScene(fbxkit::FbxManager* manager, fbxkit::FbxScene* scene, FbxImportContext& context, const char* path,
                  bool validate);

} // namespace tsnx
