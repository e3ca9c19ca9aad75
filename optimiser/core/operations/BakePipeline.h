#pragma once
// Baking one asset's appearance onto another's UV layout: which material
// slots the source supplies, the bake jobs with their source bindings and
// output textures, the geometry-core calls (all meshes at once, or mesh by
// mesh with shared coverage masks), and the baked materials of the target.
#include "base/HandleLists.h"
#include "base/Status.h"
#include "facade/BakeJobs.h"
#include "facade/BakeSettings.h"
#include "material/Material.h"
#include "operations/BakeSettingsOps.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

class Asset;
class Material;
class Texture;
class ProgressListener;

using BakedTextureMap = std::map<int, std::shared_ptr<Texture>>;

// What one bake pass is asked to do.
struct BakePass {
    tsn::BakeSettings settings;
    std::vector<std::uint64_t> meshes;
    std::set<int> slots;
    std::int32_t namedWidth = 0;
    std::int32_t namedHeight = 0;
    ProgressListener* listener = nullptr;
};

class BakeContext {
public:
    BakeContext(Asset& source, Asset& target);
    ~BakeContext();
    BakeContext(const BakeContext&) = delete;
    BakeContext& operator=(const BakeContext&) = delete;

    // Source analysis over the listed source meshes (empty: all of them);
    // returns the slots the source can supply.
    std::set<int> selectSourceSlots(const std::vector<std::uint64_t>& meshes);
    // One bake pass; mode 1 takes the listed source meshes, 2 the opaque ones.
    tsn::Status bake(int mode, bool perMesh, const SlotResolutionMap& resolutions, std::uint64_t targetUVSet,
                     const BakePass& pass);
    BakedTextureMap outputTextures() const { return outputs_; }
    const std::map<std::string, std::shared_ptr<Texture>>& namedOutputTextures() const { return namedOutputs_; }
    // Gives the baked target meshes their baked materials.
    void applyBakedMaterials(const std::string& materialName);
    // Binds the output textures into the existing materials of the baked
    // meshes, reading the pass's target UV set.
    void bindBakedTextures();
    std::array<double, 2> displacementRange() const { return displacementRange_; }
    const std::vector<std::uint64_t>& bakedMeshes() const { return baked_; }

    // Source analysis pieces.
    std::set<std::int32_t> collectUsedMaterials(const std::vector<std::uint64_t>& meshes);
    std::set<int> collectReferenceTextures();
    std::set<int> collectVaryingValues();
    std::set<int> availableRequestedSlots(const std::set<int>& requested) const;
    static std::set<int> generatedSlots(const std::set<int>& requested);

    // A material that has received baked textures packs occlusion with
    // metallic and roughness when it already packs those two and the
    // occlusion texture reads the same UV set.
    static void updateOcclusionPacking(Material& material);

private:
    void clearCoreLists();
    void prepareSlots();
    void addJob(int slot, std::int32_t code, std::int32_t format, bool bind, std::int64_t vertexColors);
    void prepareNamedTextures();
    void prepareSourceGeometry(int mode, const std::vector<std::uint64_t>& meshes, tsn::MeshRecordList& out,
                               tsn::InstanceRecordList& instances);
    void prepareTargetGeometry(const std::vector<std::uint64_t>& meshes, tsn::MeshRecordList& out,
                               tsn::InstanceRecordList& instances);
    tsn::Status bakeTogether(int mode, ProgressListener* listener, const tsn::BakeSettings& settings);
    tsn::Status bakePerMesh(int mode, ProgressListener* listener, const tsn::BakeSettings& settings);
    void createCoverageMasks();
    void finishDisplacement();
    std::shared_ptr<Material> buildBakedMaterial() const;
    void assignBakedMaterials(const std::vector<std::uint64_t>& meshes);
    static std::shared_ptr<Material> mergeWithKeptMaterial(const Material& kept, const Material& baked);

    Asset& source_;
    Asset& target_;
    std::vector<std::uint64_t> sourceMeshes_;
    std::vector<std::uint64_t> targetMeshes_;
    std::vector<std::uint64_t> baked_;
    std::set<std::int32_t> usedMaterials_;
    std::map<int, std::int32_t> referenceFormats_; // slot -> pixel format of its reference texture
    std::map<std::string, Material::InstancePtr> namedReferences_; // name -> reference texture
    std::set<int> textured_, varying_, available_, slotsToBake_;
    std::map<int, std::array<double, 4>> commonValues_; // value slots every used material stores alike
    SlotResolutionMap resolutions_;
    std::uint64_t targetUVSet_ = 0;
    double normalMapScale_ = 1.0;
    std::map<int, double> slotScales_; // slot -> 1/c for slots whose factors reach c above 1
    bool vertexColorsUsed_ = false;
    BakedTextureMap outputs_;
    std::map<std::string, std::shared_ptr<Texture>> namedOutputs_;
    std::int32_t namedWidth_ = 0;
    std::int32_t namedHeight_ = 0;
    std::array<double, 2> displacementRange_{0.0, 0.0};
    tsn::BakeJobList jobs_;
    tsn::ImageViewArray images_;
    tsn::ImageViewArray masks_;
    std::vector<std::unique_ptr<tsn::TextureBindingArray>> bindings_;
    std::vector<std::unique_ptr<tsn::UIntVector>> remappedMaterials_; // source face materials with the default's index
    std::vector<std::vector<std::uint8_t>> maskBuffers_;
    std::vector<int> jobSlots_; // the slot of job i
};

// Entry s of resolutions: the width slot s would be baked at (0: not baked),
// over the slots the source supplies plus the generated ones; no limits applied.
void computeBakeResolutions(Asset& source, Asset& target, std::int32_t resolutions[kAttributeSlotCount]);

// Transfer bake of every slot the source supplies plus the generated ones.
tsn::Status bakeMaps(Asset& source, Asset& target, const std::vector<std::uint64_t>& meshes,
                     const SlotResolutionMap& overrides, BakedTextureMap& textures, const std::string& materialName,
                     ProgressListener* listener);

// Bakes only the normal slot and/or occlusion into the meshes' existing
// materials; the target UV set is the smallest value of uvSets (0 when empty).
tsn::Status bakeNormalsAndOcclusion(Asset& source, Asset& target, const std::vector<std::uint64_t>& meshes,
                                    bool bakeNormals, bool bakeOcclusion,
                                    const std::map<std::int32_t, std::int32_t>& uvSets,
                                    const SlotResolutionMap& overrides, BakedTextureMap& textures,
                                    ProgressListener* listener);

// The bake-maps command's entry: every target mesh, no overrides kept.
tsn::Status bakeMapsForAllMeshes(Asset& source, Asset& target, const SlotResolutionMap& overrides,
                                 ProgressListener* listener);

} // namespace tsnx
