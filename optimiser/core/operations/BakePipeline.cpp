/*
 * Transfers the look of source meshes onto the textures of target meshes. A BakeContext is used in
 * a fixed order: selectSourceSlots analyses the source materials, bake prepares one job and one
 * output image per slot and runs them, and then applyBakedMaterials or bindBakedTextures attaches
 * the result to the target. Each bake starts by dropping the previous outputs, so they must be
 * attached and collected before the next one. bakeMaps and bakeNormalsAndOcclusion drive this
 * sequence, the latter and the occlusion step of the former adding textures to materials that are
 * already in place.
 */
#include "operations/BakePipeline.h"

#include "asset/Asset.h"
#include "facade/BakeDriver.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsnx {
namespace {

// Slots whose plain values are compared between materials. Slots 4 to 7 and 13 are left out: they
// are the normal, occlusion and displacement slots, which are handled on their own.
constexpr int kValueSlots[] = {0, 1, 2, 8, 9, 10, 3, 11, 12, 14, 15, 16, 17, 18, 19};

// The factors of these slots are gamma-encoded in addJob before they reach the core.
bool isColorSlot(int slot) {
    return slot == 0 || slot == 3 || slot == 8 || slot == 9 || slot == 15 || slot == 18;
}

// Used only when no source texture suggests a format. Slots 0 and 8 fall under the default here,
// but prepareSlots picks their format itself from the opacity of the materials.
std::int32_t defaultSlotFormat(int slot) {
    switch (slot) {
    case 1: case 2: case 6: case 10: case 11: case 12: case 14: case 16: case 17: case 19: return tsn::R8;
    case 3: case 4: case 5: case 9: case 13: case 15: case 18: return tsn::RGB8;
    case 7: return tsn::R32F;
    default: return tsn::RGBA8;
    }
}

// Slots whose baked texture the material reads at factor 1 when no value
// is set: the default factor of most of them (emissive, clearcoat,
// transmission, sheen, thickness) is 0, which would cancel the texture.
bool factorSetWithTexture(int slot) { return slot == 3 || slot == 11 || slot == 12 || (slot >= 14 && slot <= 19); }

bool sameList(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) { return a == b; }

std::set<std::int32_t> asSelection(const std::vector<std::uint64_t>& meshes) {
    std::set<std::int32_t> s;
    for (std::uint64_t m : meshes) s.insert(std::int32_t(m));
    return s;
}

std::size_t triangleIndexCount(const Mesh& mesh) { return mesh.indices.size(); }

} // namespace

BakeContext::BakeContext(Asset& source, Asset& target) : source_(source), target_(target) {
    jobs_.create();
    images_.create();
    masks_.create();
}

BakeContext::~BakeContext() { clearCoreLists(); }

// Jobs hold raw pointers into bindings_, and mask views point into maskBuffers_, so the lists that
// point are emptied together with the storage they point at. Clearing only one side would leave
// dangling pointers.
void BakeContext::clearCoreLists() {
    jobs_.clear();
    images_.clear();
    masks_.clear();
    bindings_.clear();
    remappedMaterials_.clear();
    maskBuffers_.clear();
    jobSlots_.clear();
}

// Indexes the source meshes without a check, so callers must pass positions that exist.
// selectSourceSlots filters its list first.
std::set<std::int32_t> BakeContext::collectUsedMaterials(const std::vector<std::uint64_t>& meshes) {
    std::set<std::int32_t> used;
    for (std::uint64_t m : meshes) {
        std::vector<std::int32_t> ids;
        source_.meshes[m]->collectMaterialIndices(ids);
        used.insert(ids.begin(), ids.end());
    }
    return used;
}

// Returns the slots for which a used material has an image, and remembers for each the pixel
// format with the most channels, so that no source loses a channel. If one material has an R8
// image and another an RGB8 image, RGB8 is kept.
std::set<int> BakeContext::collectReferenceTextures() {
    std::set<int> slots;
    std::map<int, std::int32_t> channels;
    referenceFormats_.clear();
    namedReferences_.clear();
    for (std::int32_t index : usedMaterials_) {
        // Indices beyond the list read the default material, never past the list.
        const Material& material = source_.getMaterial(index);
        for (int slot = 0; slot < kAttributeSlotCount; ++slot) {
            const auto instance = material.getTextureInstance(AttributeSlot(slot));
            if (!instance || !instance->texture || !instance->texture->image)
                continue;
            TextureImage& image = *instance->texture->image;
            const std::int32_t n = image.numChannels();
            slots.insert(slot);
            auto it = channels.find(slot);
            // The strict comparison lets the first texture win a tie. Materials are visited in
            // ascending order, so the result does not depend on the mesh order.
            if (it == channels.end() || n > it->second) {
                channels[slot] = n;
                referenceFormats_[slot] = image.pixelFormat();
            }
        }
        // Textures kept under a name are chosen the same way, by name.
        for (const auto& [name, instance] : material.namedTextures) {
            if (!instance || !instance->texture || !instance->texture->image)
                continue;
            const auto it = namedReferences_.find(name);
            if (it == namedReferences_.end() ||
                instance->texture->image->numChannels() > it->second->texture->image->numChannels())
                namedReferences_[name] = instance;
        }
    }
    return slots;
}

// Splits the value slots in two. A slot whose value differs between the used materials, or is set
// on only some of them, has to be baked. One that is equal on all of them goes to commonValues_
// and is copied to the baked material as it is.
std::set<int> BakeContext::collectVaryingValues() {
    std::set<int> varying;
    commonValues_.clear();
    for (int slot : kValueSlots) {
        bool seen = false, missing = false, differs = false;
        Material::Value first{};
        for (std::int32_t index : usedMaterials_) {
            const Material::Value* v = source_.getMaterial(index).findValue(AttributeSlot(slot));
            if (!v) {
                missing = true;
                continue;
            }
            if (!seen) {
                first = *v;
                seen = true;
            } else if (*v != first) {
                differs = true;
            }
        }
        // Roughness 0.5 on two materials is shared; 0.5 on one and unset on the other varies,
        // because the unset one reads its default. A slot that no material sets lands in neither
        // group.
        if (seen && (missing || differs))
            varying.insert(slot);
        else if (seen)
            commonValues_[slot] = first;
    }
    return varying;
}

std::set<int> BakeContext::availableRequestedSlots(const std::set<int>& requested) const {
    std::set<int> out;
    for (int s : requested)
        if (available_.count(s)) out.insert(s);
    return out;
}

// Slots 4 to 7 can be computed from geometry alone, so bake accepts them without any source
// texture or value.
std::set<int> BakeContext::generatedSlots(const std::set<int>& requested) {
    std::set<int> out;
    for (int s : requested)
        if (s >= 4 && s <= 7) out.insert(s);
    return out;
}

// Must be called before bake, which reads the mesh list and the slot sets stored here. An empty
// list selects all source meshes. Calling it again starts a fresh analysis and drops prepared
// jobs.
std::set<int> BakeContext::selectSourceSlots(const std::vector<std::uint64_t>& meshes) {
    sourceMeshes_.clear();
    usedMaterials_.clear();
    namedReferences_.clear();
    textured_.clear();
    varying_.clear();
    available_.clear();
    slotsToBake_.clear();
    clearCoreLists();
    const std::size_t count = source_.meshes.size();
    if (meshes.empty()) {
        for (std::size_t m = 0; m < count; ++m) sourceMeshes_.push_back(m);
    } else {
        // Indices beyond the source's meshes are dropped.
        for (std::uint64_t m : meshes)
            if (m < count) sourceMeshes_.push_back(m);
    }
    // Has to precede the two scans below, which loop over usedMaterials_.
    usedMaterials_ = collectUsedMaterials(sourceMeshes_);
    bool anyUVs = false;
    // Textures count only if some mesh of the source has UVs, selected or not. Without UVs nothing
    // could be sampled, and the materials contribute just their values.
    for (const auto& mesh : source_.meshes) anyUVs = anyUVs || mesh->numUVSets() > 0;
    if (anyUVs)
        textured_ = collectReferenceTextures();
    varying_ = collectVaryingValues();
    available_ = textured_;
    available_.insert(varying_.begin(), varying_.end());
    for (std::uint64_t m : sourceMeshes_) {
        if (!source_.meshes[m]->colors.empty()) {
            // Vertex colours alone make the colour slot worth baking: slot 8 for the
            // specular/glossiness model, slot 0 otherwise. One coloured mesh is enough.
            available_.insert(source_.materialModel == 1 ? 8 : 0);
            break;
        }
    }
    return available_;
}

// Queues one job with its image. A slot without a positive size gets no job, which is how an
// incomplete size map turns into skipped slots instead of a crash.
void BakeContext::addJob(int slot, std::int32_t code, std::int32_t format, bool bind, std::int64_t vertexColors) {
    const auto it = resolutions_.find(slot);
    const std::int32_t w = it == resolutions_.end() ? 0 : it->second.first;
    const std::int32_t h = it == resolutions_.end() ? 0 : it->second.second;
    if (w <= 0 || h <= 0)
        return;
    tsn::BakeJob job;
    job.code = code;
    job.vertexColorSet = vertexColors;
    if (bind) {
        auto array = std::make_unique<tsn::TextureBindingArray>();
        array->create();
        source_.fillTextureBindings(AttributeSlot(slot), *array);
        // Factors above 1 (an emissive strength, say) would be clipped by an
        // 8-bit output: the slot is baked at 1/c of its factors, c being the
        // largest factor component over the used materials, and the baked
        // material's value gives c back.
        double largest = 1.0;
        // Slots 4, 5 and 13 hold normals, whose fourth value component is a normal scale (see
        // buildBakedMaterial), so it must not be taken for a brightness.
        if (slot != 4 && slot != 5 && slot != 13 && !source_.materials.empty()) {
            for (std::int32_t index : usedMaterials_) {
                const Material::Value* stored = source_.getMaterial(index).findValue(AttributeSlot(slot));
                if (stored) largest = std::max({largest, (*stored)[0], (*stored)[1], (*stored)[2], (*stored)[3]});
            }
        }
        // With a largest factor of 4 the scale is 0.25: a factor of 2 is baked as 0.5, and
        // buildBakedMaterial stores 4 as the value that restores it.
        const double scale = largest > 1.0 ? 1.0 / largest : 1.0;
        if (largest > 1.0) slotScales_[slot] = scale;
        for (std::size_t b = 0; b < array->size(); ++b) {
            tsn::TextureBinding& binding = array->at(b);
            if (binding.value[3] < 0.0)
                binding.value[3] = 1.0; // the render conversion's opaque marker
            for (int c = 0; c < 4; ++c) binding.value[c] *= scale;
            // Encoding follows the scaling, so the brightness is divided in linear space. A scaled
            // 0.5 becomes about 0.73. The clamp keeps std::pow from returning NaN for a negative
            // base, and the fourth component stays linear.
            if (isColorSlot(slot))
                for (int c = 0; c < 3; ++c) binding.value[c] = std::pow(std::max(0.0, binding.value[c]), 1.0 / 2.2);
            // Sets 0 to 7 pass, while 8 gives 9 and is replaced by 0. The unsigned sum wraps for
            // the largest 64-bit value, which -1 converts to, so that one is kept.
            if (std::uint64_t(binding.uvSet) + 1 > 8)
                binding.uvSet = 0;
        }
        job.bindings = array.get();
        // The job holds the raw pointer taken on the line before. Moving the unique_ptr into
        // bindings_ does not move the array itself, so the pointer stays valid while the list
        // grows.
        bindings_.push_back(std::move(array));
    }
    auto texture = std::make_shared<Texture>(std::uint64_t(w), std::uint64_t(h), format);
    if (!texture->image || !texture->image->image().data)
        return;
    // Atlas textures clamp at their border instead of repeating into the
    // opposite edge's charts.
    texture->sampler.wrapS = texture->sampler.wrapT = 33071;
    outputs_[slot] = texture;
    // jobs_, images_ and jobSlots_ are parallel lists, one entry per job. They are appended
    // together and only after the image is known to exist, so an early return cannot put them out
    // of step.
    jobs_.append(job);
    images_.append(texture->image->image());
    jobSlots_.push_back(slot);
}

// Completes the geometry the jobs need (normals, tangents), then queues one job per slot and
// finally the named textures. Expects the analysis of selectSourceSlots and the sizes stored by
// bake.
void BakeContext::prepareSlots() {
    // The default material that out-of-range source indices read must exist
    // before the bindings are made, so that it has one.
    for (std::int32_t index : usedMaterials_)
        if (index < 0 || std::size_t(index) >= source_.materials.size()) {
            source_.getDefaultMaterialIndex();
            break;
        }
    // An inverted range, so that the first real displacement replaces both ends.
    displacementRange_ = {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    vertexColorsUsed_ = false;
    slotScales_.clear();
    target_.ensureNormals();
    bool tangentTarget = false;
    bool sourceNormalTextures = false;
    for (int slot : slotsToBake_) {
        tangentTarget = tangentTarget || slot == 4 || slot == 13;
        sourceNormalTextures = sourceNormalTextures || (textured_.count(slot) && (slot == 4 || slot == 5 || slot == 13));
    }
    // Only the meshes baked onto need tangent frames; others would carry
    // them into the written file for nothing.
    if (tangentTarget)
        for (std::uint64_t m : targetMeshes_) target_.meshes[m]->ensureTangents(0);
    source_.ensureNormals();
    // Source tangent frames are needed only to decode an existing tangent-space map.
    if (textured_.count(4) || textured_.count(13))
        source_.ensureTangents();

    bool sourceColors = false;
    for (std::uint64_t m : sourceMeshes_) sourceColors = sourceColors || !source_.meshes[m]->colors.empty();

    for (int slot : slotsToBake_) {
        if (slot >= 20)
            continue;
        if (slot == 0 || slot == 8) {
            bool alpha = false;
            for (std::int32_t index : usedMaterials_) alpha = alpha || !source_.getMaterial(index).isOpaque();
            // Bindings are skipped only when vertex colours supply the whole slot, with no texture
            // and no varying value to mix in.
            const bool sampled = textured_.count(slot) || varying_.count(slot) || !sourceColors;
            // Colour set 0 is passed when some source mesh has colours, and -1 for none.
            const std::int64_t colors = sourceColors ? 0 : -1;
            vertexColorsUsed_ = vertexColorsUsed_ || sourceColors;
            const std::int32_t format = alpha ? tsn::RGBA8 : tsn::RGB8;
            addJob(slot, alpha ? tsn::BakeTransferRGBA : tsn::BakeTransferRGB, format, sampled, colors);
        } else if (slot == 4 || slot == 5) {
            const bool tangent = slot == 4;
            const std::size_t before = jobSlots_.size();
            // The job reads the best source at hand: a tangent-space map, then an object-space
            // map, then plain geometry. The requested slot decides only the space of the output,
            // so slot 5 can be filled from a texture in slot 4.
            if (textured_.count(4))
                addJob(4, tangent ? tsn::BakeTangentToTangentNormals : tsn::BakeTangentToObjectNormals, tsn::RGB8, true, -1);
            else if (textured_.count(5))
                addJob(5, tangent ? tsn::BakeObjectToTangentNormals : tsn::BakeObjectToObjectNormals, tsn::RGB8, true, -1);
            else
                addJob(slot, tangent ? tsn::BakeGeometricTangentNormals : tsn::BakeGeometricObjectNormals, tsn::RGB8, false, -1);
            // A normal job reading another slot's texture still writes the requested slot.
            if (jobSlots_.size() > before && jobSlots_.back() != slot) {
                outputs_[slot] = outputs_[jobSlots_.back()];
                outputs_.erase(jobSlots_.back());
                jobSlots_.back() = slot;
            }
        } else if (slot == 13) {
            addJob(13, textured_.count(13) ? tsn::BakeTangentToTangentNormals : tsn::BakeGeometricTangentNormals,
                   tsn::RGB8, textured_.count(13) > 0, -1);
        } else if (slot == 6 && !textured_.count(6)) {
            addJob(6, tsn::BakeOcclusion, tsn::R8, false, -1);
        } else if (slot == 7) {
            addJob(7, tsn::BakeDisplacement, tsn::R32F, true, -1);
        } else {
            const auto ref = referenceFormats_.find(slot);
            const std::int32_t format = ref != referenceFormats_.end() ? ref->second : defaultSlotFormat(slot);
            addJob(slot, tsn::transferJobCode(format), format, true, -1);
        }
    }
    if (namedWidth_ > 0 && namedHeight_ > 0)
        prepareNamedTextures();
}

// Adds one job per texture name, in the format of the reference with the most channels. The
// results go to namedOutputs_, as names have no slot number.
void BakeContext::prepareNamedTextures() {
    for (const auto& [name, reference] : namedReferences_) {
        const std::int32_t format = reference->texture->image->pixelFormat();
        auto texture = std::make_shared<Texture>(std::uint64_t(namedWidth_), std::uint64_t(namedHeight_), format);
        if (!texture->image || !texture->image->image().data)
            continue;
        // One binding per source material: the used materials that hold a
        // texture under the name read it as it is, at factor 1; the others
        // read nothing.
        auto array = std::make_unique<tsn::TextureBindingArray>();
        array->create();
        // A binding is appended even for materials that are not used, because the core finds a
        // binding by its material index and a gap would shift those after it.
        for (std::size_t index = 0; index < source_.materials.size(); ++index) {
            tsn::TextureBinding binding;
            binding.value[3] = 1.0;
            const auto instance = usedMaterials_.count(std::int32_t(index))
                                      ? source_.materials[index]->getNamedTextureInstance(name)
                                      : nullptr;
            if (instance && instance->texture && instance->texture->image) {
                // The view is assigned first, since the assignment would overwrite a transform or
                // sampler written into it earlier.
                binding.view = instance->texture->image->image();
                instance->transformMatrix(binding.view);
                instance->toShaderSampler(binding.view);
                for (double& v : binding.value) v = 1.0;
            }
            array->append(binding);
        }
        tsn::BakeJob job;
        job.code = tsn::transferJobCode(format);
        job.bindings = array.get();
        bindings_.push_back(std::move(array));
        namedOutputs_[name] = texture; // wraps stay at repeat
        jobs_.append(job);
        images_.append(texture->image->image());
        // There is no slot for a named texture, but an entry is still needed to keep the list
        // parallel to jobs_.
        jobSlots_.push_back(-1);
    }
}

// Mode 2 leaves out meshes that are not opaque, so translucent surfaces neither cast occlusion nor
// supply normals. The lists are created before the early return, so the caller gets valid empty
// ones.
void BakeContext::prepareSourceGeometry(int mode, const std::vector<std::uint64_t>& meshes,
                                        tsn::MeshRecordList& out, tsn::InstanceRecordList& instances) {
    std::vector<std::uint64_t> chosen;
    for (std::uint64_t m : meshes)
        if (m < source_.meshes.size() && (mode != 2 || source_.isMeshOpaque(*source_.meshes[m])))
            chosen.push_back(m);
    out.create();
    instances.create();
    if (chosen.empty())
        return;
    source_.toCoreScene(out, instances, asSelection(chosen), -1);
    // A material index beyond the source's list reads the default material,
    // as the source analysis does: the core gets the records with such
    // indices replaced, never an index past the bindings.
    const std::uint64_t count = source_.materials.size();
    // Face ids are unsigned 32-bit numbers widened to 64 bits, so a stored -1 arrives as
    // 4294967295 and is caught by the upper bound.
    const auto outside = [count](std::int64_t index) { return index < 0 || std::uint64_t(index) >= count; };
    for (std::size_t k = 0; k < out.size(); ++k) {
        tsn::MeshRecord& record = out.at(k);
        bool remap = outside(record.materialIndex);
        if (record.faceMaterials)
            for (std::uint32_t id : *record.faceMaterials) remap = remap || outside(id);
        if (!remap)
            continue;
        const std::int32_t fallback = source_.getDefaultMaterialIndex();
        if (outside(record.materialIndex))
            record.materialIndex = fallback;
        if (record.faceMaterials) {
            // The replacement is made in a copy, because the record only points at its list and
            // writing through it would change data the record does not own. remappedMaterials_
            // keeps the copy alive until clearCoreLists.
            auto ids = std::make_unique<tsn::UIntVector>(*record.faceMaterials);
            for (std::uint32_t& id : *ids)
                if (outside(id)) id = std::uint32_t(fallback);
            record.faceMaterials = ids.get();
            remappedMaterials_.push_back(std::move(ids));
        }
    }
}

// The target UV set is passed along so that texels are laid out by it; the source call passes -1
// in its place.
void BakeContext::prepareTargetGeometry(const std::vector<std::uint64_t>& meshes, tsn::MeshRecordList& out,
                                        tsn::InstanceRecordList& instances) {
    out.create();
    instances.create();
    if (!meshes.empty())
        target_.toCoreScene(out, instances, asSelection(meshes), std::int32_t(targetUVSet_));
}

// Resets the state of the last run, settles which slots to bake and chooses the per-mesh or the
// joint route. In per-mesh mode, a mismatch between the mesh lists is logged and ends with an ok
// status and an empty baked_ list, so the later attach steps change no mesh.
tsn::Status BakeContext::bake(int mode, bool perMesh, const SlotResolutionMap& resolutions, std::uint64_t targetUVSet,
                              const BakePass& pass) {
    // Runs before outputs_ is cleared, because images_ holds views into the pixels of those
    // textures.
    clearCoreLists();
    outputs_.clear();
    namedOutputs_.clear();
    baked_.clear();
    displacementRange_ = {0.0, 0.0};
    namedWidth_ = pass.namedWidth;
    namedHeight_ = pass.namedHeight;
    normalMapScale_ = pass.settings.normalMapScale;
    targetUVSet_ = targetUVSet;
    targetMeshes_.clear();
    for (std::uint64_t m : pass.meshes)
        if (m < target_.meshes.size()) targetMeshes_.push_back(m);
    slotsToBake_ = availableRequestedSlots(pass.slots);
    resolutions_ = resolutions;
    // Covers only slots supplied by the source, as the generated ones are added afterwards. The
    // message is logged once and the bake goes on; addJob leaves out each slot without a size.
    for (int s : slotsToBake_) {
        if (!resolutions_.count(s)) {
            logError(2) << "Incomplete texture dimensions for baking." << std::endl;
            break;
        }
    }
    const std::set<int> generated = generatedSlots(pass.slots);
    // Generated slots are added past the availability filter, since they need nothing from the
    // source materials.
    slotsToBake_.insert(generated.begin(), generated.end());
    prepareSlots();
    if (perMesh) {
        // The per-mesh route bakes each mesh from its own source counterpart, which makes sense
        // only if both lists name the same positions in the same order.
        if (sameList(sourceMeshes_, targetMeshes_))
            return bakePerMesh(mode, pass.listener, pass.settings);
        logError(2) << "Mismatched source and target meshes." << std::endl;
        return tsn::Status();
    }
    return bakeTogether(mode, pass.listener, pass.settings);
}

// Bakes all target meshes in one core call, with the whole source list as the reference. It is all
// or nothing: baked_ is filled only when that call succeeds.
tsn::Status BakeContext::bakeTogether(int mode, ProgressListener* listener, const tsn::BakeSettings& settings) {
    std::vector<std::uint64_t> meshes;
    for (std::uint64_t m : targetMeshes_)
        if (triangleIndexCount(*target_.meshes[m]) >= 3) meshes.push_back(m);
    if (meshes.empty() || jobs_.empty())
        return tsn::Status();
    for (std::uint64_t m : meshes)
        if (target_.meshes[m]->numUVSets() <= targetUVSet_)
            return tsn::Status(tsn::Status::Error, "Target mesh is missing UVs, cannot bake.");
    baked_.clear();
    if (listener) listener->setRange(0, 100);
    tsn::MeshRecordList sourceList, targetList;
    tsn::InstanceRecordList sourceInstances, targetInstances;
    prepareSourceGeometry(mode, sourceMeshes_, sourceList, sourceInstances);
    prepareTargetGeometry(meshes, targetList, targetInstances);
    logInfo(3) << "Baking " << meshes.size() << (meshes.size() == 1 ? " mesh." : " meshes.") << std::endl;
    ProgressBarUpdateFunc progress(listener);
    tsn::Status status;
    // One call sees every mesh, so no masks are needed to carry coverage from call to call.
    tsn::ImageViewArray noMasks;
    tsn::bakeJobs(status, targetList, targetInstances, sourceList, sourceInstances, jobs_, images_, noMasks, settings,
                  &displacementRange_, listener ? &progress : nullptr);
    if (status.ok()) {
        baked_ = meshes;
        finishDisplacement();
        if (listener) listener->finish();
    }
    return status;
}

// Makes one square mask per distinct image width, so images of 2048, 2048 and 1024 share two
// masks. The views point into maskBuffers_, which has to live as long as they do.
void BakeContext::createCoverageMasks() {
    std::set<std::uint64_t> widths;
    for (std::size_t i = 0; i < images_.size(); ++i) widths.insert(images_.at(i).width);
    for (std::uint64_t w : widths) {
        maskBuffers_.emplace_back(std::size_t(w * w), 0);
        tsn::TextureView view;
        view.width = view.height = w;
        view.format = tsn::R8;
        view.directRows = 1;
        view.data = maskBuffers_.back().data();
        masks_.append(view);
    }
}

// Runs the core once per mesh into the same images. A mesh that is skipped or fails is left out of
// baked_ and the loop carries on, so the returned status is ok in every case.
tsn::Status BakeContext::bakePerMesh(int mode, ProgressListener* listener, const tsn::BakeSettings& settings) {
    baked_.clear();
    const std::size_t n = targetMeshes_.size();
    // A single mesh has no other call to share coverage with, so it goes without masks.
    if (n >= 2)
        createCoverageMasks();
    displacementRange_ = {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    if (n > 0)
        logInfo(3) << "Baking " << n << (n == 1 ? " mesh." : " meshes.") << std::endl;
    ProgressBarUpdateFunc progress(listener);
    for (std::size_t i = 0; i < n && !jobs_.empty(); ++i) {
        const std::uint64_t m = targetMeshes_[i];
        const Mesh& mesh = *target_.meshes[m];
        if (triangleIndexCount(mesh) < 3)
            continue;
        if (mesh.getUVSet(0) == nullptr) {
            logWarning(2) << "Target mesh does not contain texture coordinates, skipping baking for this mesh."
                          << std::endl;
            continue;
        }
        tsn::MeshRecordList sourceList, targetList;
        tsn::InstanceRecordList sourceInstances, targetInstances;
        prepareSourceGeometry(mode, {m}, sourceList, sourceInstances);
        prepareTargetGeometry({m}, targetList, targetInstances);
        if (listener) listener->setPhase(int(i), int(n));
        tsn::BakeSettings local = settings;
        local.finalize = i + 1 == n ? 1 : 0;
        std::array<double, 2> range{0.0, 0.0};
        tsn::Status status;
        tsn::bakeJobs(status, targetList, targetInstances, sourceList, sourceInstances, jobs_, images_, masks_, local,
                      &range, listener ? &progress : nullptr);
        if (!status.ok()) {
            logWarning(2) << "Error baking mesh " << i << ". " << status.message() << std::endl;
            continue;
        }
        baked_.push_back(m);
        // Ranges of -0.2 to 0.1 and 0 to 0.5 merge to -0.2 to 0.5. If no mesh succeeds, the
        // inverted start range remains and finishDisplacement sees that there is nothing to do.
        displacementRange_[0] = std::min(displacementRange_[0], range[0]);
        displacementRange_[1] = std::max(displacementRange_[1], range[1]);
    }
    if (n >= 2) {
        // The views go before the buffers they point into.
        masks_.clear();
        maskBuffers_.clear();
    }
    if (listener) listener->finish();
    finishDisplacement();
    return tsn::Status();
}

// The image is rescaled by the range found during the bake, and the range is kept on the target so
// that the real distances can be recovered from the stored values.
void BakeContext::finishDisplacement() {
    const auto it = outputs_.find(7);
    // A degenerate range (nothing finalised, or a flat result) leaves the image as baked.
    if (it == outputs_.end() || !(displacementRange_[0] < displacementRange_[1]))
        return;
    target_.displacementReferenceMin = displacementRange_[0];
    target_.displacementReferenceMax = displacementRange_[1];
    ImageOps::normalizeRange(it->second->image->image(), float(displacementRange_[0]), float(displacementRange_[1]));
}

// Builds a fresh material from the outputs, the shared values and the slot scales. Its textures
// read UV set 0, so it suits atlases baked into the first set; bindBakedTextures serves the
// others. Later steps overwrite earlier values, so the order matters.
std::shared_ptr<Material> BakeContext::buildBakedMaterial() const {
    auto material = std::make_shared<Material>();
    for (const auto& [slot, texture] : outputs_) {
        material->setTexture(AttributeSlot(slot), texture, 0, TextureTransform{});
        // Slots whose default factor would hide the texture read it at 1.
        if (factorSetWithTexture(slot) && !material->findValue(AttributeSlot(slot)))
            material->setValue(AttributeSlot(slot), {1.0, 1.0, 1.0, 1.0});
    }
    // The fourth component carries the normal scale. It is written only when it differs from 1.
    if (normalMapScale_ != 1.0 && outputs_.count(4))
        material->setValue(TSNormal, {1.0, 1.0, 1.0, normalMapScale_});
    for (const auto& [name, texture] : namedOutputs_) material->setNamedTexture(name, texture, 0);
    // Baked metallic and roughness are packed into one texture on export,
    // with the baked occlusion when there is one.
    if (!outputs_.count(Metallic) && !outputs_.count(Roughness))
        material->packedLayout = Material::Separate;
    else
        material->packedLayout = outputs_.count(Occlusion) ? Material::OcclusionRoughnessMetallic
                                                           : Material::MetallicRoughness;
    // One double-sided source material makes the result double-sided, since dropping the flag
    // would make some surfaces vanish from behind.
    for (std::int32_t index : usedMaterials_)
        material->doubleSided = material->doubleSided || source_.getMaterial(index).doubleSided;
    // prepareSlots picks RGBA8 for slot 0 only when a used material is not opaque, so the format
    // doubles as the sign of transparency.
    const auto base = outputs_.find(0);
    if (base != outputs_.end() && base->second->image->pixelFormat() == tsn::RGBA8)
        material->alphaMode = Material::Blend;
    // Values the source materials share are kept as values, not baked.
    for (const auto& [slot, value] : commonValues_)
        if (!outputs_.count(slot)) material->setValue(AttributeSlot(slot), value);
    // A base colour kept as a shared value carries the alpha itself.
    const auto value = commonValues_.find(0);
    if (base == outputs_.end() && value != commonValues_.end() && value->second[3] < 1.0)
        material->alphaMode = Material::Blend;
    // A slot baked at a scale s reads its texture times 1/s.
    for (const auto& [slot, scale] : slotScales_) {
        // addJob notes the scale before it allocates the image, so a scale can exist for a slot
        // with no output. Such a slot must not get a raised factor. This step comes last to
        // replace the factor of 1 set above: a scale of 0.25 gives 4.
        if (!outputs_.count(slot)) continue;
        const double c = 1.0 / scale;
        material->setValue(AttributeSlot(slot), {c, c, c, c});
    }
    return material;
}

// Starts from a copy of the kept material, so neither argument changes. Baked textures replace the
// kept ones in the same slot, while textures in other slots stay.
std::shared_ptr<Material> BakeContext::mergeWithKeptMaterial(const Material& kept, const Material& baked) {
    auto merged = std::make_shared<Material>(kept);
    for (const auto& [slot, instance] : baked.textures) merged->textures[slot] = instance;
    for (const auto& [name, instance] : baked.namedTextures) merged->namedTextures[name] = instance;
    // emplace leaves an existing entry alone, so for values, unlike textures, the kept material
    // wins.
    for (const auto& [slot, value] : baked.values) merged->values.emplace(slot, value);
    // Tested on the merged result, so that transmission gained from the bake counts. Without it,
    // the textures that depend on it would be dead weight.
    if (!merged->hasTransmission()) {
        for (AttributeSlot slot : {Transmission, Thickness, AttenuationDistance, AttenuationColor})
            merged->textures.erase(slot);
        merged->values.erase(Transmission);
    }
    // The layout describes the baked metallic, roughness and occlusion textures, so it has to come
    // from the same side as they do.
    merged->packedLayout = baked.packedLayout;
    return merged;
}

// Meshes without a kept material share a single baked one, which is added only when the first such
// mesh turns up. Callers must pass positions valid in the target.
void BakeContext::assignBakedMaterials(const std::vector<std::uint64_t>& meshes) {
    if (meshes.empty())
        return;
    const std::shared_ptr<Material> baked = buildBakedMaterial();
    std::int32_t bakedIndex = -1;
    // A mesh for which the source keeps a material (the material of its
    // flattening group) gets that material with the baked textures, one
    // merged copy per kept material.
    std::map<const Material*, std::int32_t> mergedIndex;
    for (std::uint64_t m : meshes) {
        const auto kept = source_.groupMaterials.find(std::size_t(m));
        std::int32_t index;
        if (kept != source_.groupMaterials.end() && kept->second) {
            const auto found = mergedIndex.find(kept->second.get());
            if (found != mergedIndex.end()) {
                index = found->second;
            } else {
                index = target_.addMaterial(mergeWithKeptMaterial(*kept->second, *baked));
                mergedIndex.emplace(kept->second.get(), index);
            }
        } else {
            if (bakedIndex < 0) bakedIndex = target_.addMaterial(baked);
            index = bakedIndex;
        }
        target_.meshes[m]->setMaterial(index);
    }
}
// With equal mesh lists the baked meshes share materials. Otherwise each mesh gets a new material
// of its own, and only there is the name applied.
void BakeContext::applyBakedMaterials(const std::string& materialName) {
    if (sameList(sourceMeshes_, targetMeshes_)) {
        assignBakedMaterials(baked_);
    } else {
        for (std::uint64_t m : baked_) {
            auto material = buildBakedMaterial();
            material->name = materialName;
            target_.meshes[m]->setMaterial(target_.addMaterial(material));
        }
    }
    // Comes after the reassignment, when the replaced materials have lost their last mesh.
    target_.removeUnreferencedMaterials(true);
}

// Keeps the materials the meshes have and swaps in only the baked slots, bound to the UV set that
// was baked. A material that other meshes share changes for them too.
void BakeContext::bindBakedTextures() {
    for (std::uint64_t m : baked_) {
        std::vector<std::int32_t> ids;
        target_.meshes[m]->collectMaterialIndices(ids);
        std::sort(ids.begin(), ids.end());
        // Removes repeats so that each material is updated once per mesh, however many faces use
        // it.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (std::int32_t id : ids) {
            Material& material = target_.getMaterial(id);
            for (const auto& [slot, texture] : outputs_)
                material.setTexture(AttributeSlot(slot), texture, std::int32_t(targetUVSet_), TextureTransform{});
            // Follows the binding, because it compares the UV sets of the textures just set.
            updateOcclusionPacking(material);
        }
    }
    target_.removeUnreferencedMaterials(true);
}

// Occlusion can join the metallic/roughness texture only if both read the same UV set. Occlusion
// on an added set 1 next to metallic on set 0 stays separate, as does a material in any other
// layout.
void BakeContext::updateOcclusionPacking(Material& material) {
    const auto occlusion = material.getTextureInstance(Occlusion);
    if (!occlusion || material.packedLayout != Material::MetallicRoughness)
        return;
    // The metallic texture decides when there is one, else the roughness one.
    auto partner = material.getTextureInstance(Metallic);
    if (!partner)
        partner = material.getTextureInstance(Roughness);
    if (partner && partner->texCoordSet() == occlusion->texCoordSet())
        material.packedLayout = Material::OcclusionRoughnessMetallic;
}

// Only analyses the source and bakes nothing. The empty list selects all meshes. A slot that would
// not be baked gets 0, which computeAtlasResolutions takes as its base in budget mode; only the
// width is reported.
void computeBakeResolutions(Asset& source, Asset& target, std::int32_t resolutions[kAttributeSlotCount]) {
    BakeContext context(source, target);
    std::set<int> slots = generatedBakeSlots();
    const std::set<int> supplied = context.selectSourceSlots({});
    slots.insert(supplied.begin(), supplied.end());
    const SlotResolutionMap sizes = defaultBakeResolutions();
    for (int s = 0; s < kAttributeSlotCount; ++s) {
        const auto it = sizes.find(s);
        resolutions[s] = slots.count(s) && it != sizes.end() ? it->second.first : 0;
    }
}

// Bakes the full set of slots into UV set 0 and gives the meshes new materials, then bakes
// occlusion on its own if it has to be generated for a flattened asset. Caller entries already in
// textures are kept, because emplace does not overwrite.
tsn::Status bakeMaps(Asset& source, Asset& target, const std::vector<std::uint64_t>& meshes,
                     const SlotResolutionMap& overrides, BakedTextureMap& textures, const std::string& materialName,
                     ProgressListener* listener) {
    BakeContext context(source, target);
    std::set<int> supplied = context.selectSourceSlots(meshes);
    std::uint64_t triangles = 0;
    for (const auto& mesh : source.meshes) triangles += mesh->indices.size() / 3;
    const tsn::BakeSettings settings = makeBakeSettings(triangles == 0);
    const std::set<int> generated = generatedBakeSlots();
    // When normals are generated in one space, a supplied map of the other space is dropped from
    // the request, so the asset does not end up with two normal maps. The supplied map still
    // serves as input for the generated one.
    if (supplied.count(4) && generated.count(5)) supplied.erase(4);
    if (supplied.count(5) && generated.count(4)) supplied.erase(5);
    std::set<int> requested = generated;
    requested.insert(supplied.begin(), supplied.end());
    SlotResolutionMap resolutions = defaultBakeResolutions();
    // A non-empty override map also acts as a filter: a slot it does not name is not baked at all.
    // An empty map keeps every slot at its default size.
    if (!overrides.empty()) {
        for (int s = 0; s < kAttributeSlotCount; ++s) {
            const auto o = overrides.find(s);
            if (o == overrides.end())
                requested.erase(s);
            else
                resolutions[s] = o->second;
        }
    }
    limitBakeResolutions(resolutions);
    const std::int32_t generic = getIntSetting(IntSettingId::BakingGenericMapResolution)->value;
    // Generated occlusion moves to a second pass when meshes are flattened, because it is baked
    // from opaque meshes only (mode 2), while the main pass takes all of them. With flattenMode 0
    // it stays in the main pass.
    const bool occlusionPass = requested.count(6) && !supplied.count(6) && source.flattenMode != 0;
    if (occlusionPass) requested.erase(6);
    // A width of 0 switches a slot off. erase returns the next iterator, so the loop must not
    // advance again after it.
    for (auto it = requested.begin(); it != requested.end();) {
        const auto r = resolutions.find(*it);
        it = (r == resolutions.end() || r->second.first == 0) ? requested.erase(it) : std::next(it);
    }
    const bool perMesh = source.flattenMode == 0;
    auto addOutputs = [&] {
        for (const auto& [slot, texture] : context.outputTextures()) textures.emplace(slot, texture);
    };
    if (!requested.empty()) {
        if (getIntSetting(IntSettingId::LoggingInfoLevel)->value > 3) {
            std::ostream& out = logInfo(3);
            out << "Baking meshes:";
            for (std::uint64_t m : meshes) out << " " << m;
            out << ", slots:";
            for (int s : requested) out << " " << s;
            out << std::endl;
        }
        BakePass pass{settings, meshes, requested, generic, generic, listener};
        const tsn::Status status = context.bake(1, perMesh, resolutions, 0, pass);
        if (!status.ok())
            return status;
        context.applyBakedMaterials(materialName);
        // Has to come before the occlusion pass, whose bake clears the outputs of this one.
        addOutputs();
    }
    if (occlusionPass) {
        std::vector<std::uint64_t> opaque;
        for (std::uint64_t m : meshes)
            if (m < source.meshes.size() && source.isMeshOpaque(*source.meshes[m])) opaque.push_back(m);
        if (opaque.empty())
            return tsn::Status();
        logInfo(3) << "Baking ambient occlusion" << std::endl;
        // The analysis is repeated for the smaller list, so that only opaque meshes act as source.
        context.selectSourceSlots(opaque);
        BakePass pass{settings, opaque, {6}, generic, generic, listener};
        const tsn::Status status = context.bake(2, perMesh, resolutions, 0, pass);
        if (!status.ok())
            return status;
        // The main pass has already assigned materials, so occlusion is added to those instead of
        // replacing them.
        context.bindBakedTextures();
        addOutputs();
    }
    return tsn::Status();
}

// Bakes normals and then occlusion into an existing UV layout, each as a bake of its own, and
// binds the results to the materials the meshes already have.
tsn::Status bakeNormalsAndOcclusion(Asset& source, Asset& target, const std::vector<std::uint64_t>& meshes,
                                    bool bakeNormals, bool bakeOcclusion,
                                    const std::map<std::int32_t, std::int32_t>& uvSets,
                                    const SlotResolutionMap& overrides, BakedTextureMap& textures,
                                    ProgressListener* listener) {
    BakeContext context(source, target);
    context.selectSourceSlots(meshes);
    std::uint64_t triangles = 0;
    for (const auto& mesh : source.meshes) triangles += mesh->indices.size() / 3;
    const tsn::BakeSettings settings = makeBakeSettings(triangles == 0);
    SlotResolutionMap resolutions = defaultBakeResolutions();
    const int normalSlot = bakedNormalSlot();
    std::int32_t uvSet = 0;
    if (!uvSets.empty()) {
        uvSet = uvSets.begin()->second;
        // One set serves all meshes, the lowest recorded one: entries of 1 and 2 give 1. No
        // entries give 0, and a negative entry is raised to 0 below.
        for (const auto& entry : uvSets) uvSet = std::min(uvSet, entry.second);
    }
    uvSet = std::max(uvSet, 0);
    for (int s = 0; s < kAttributeSlotCount; ++s) {
        const auto o = overrides.find(s);
        // Unlike in bakeMaps, overrides only change sizes here; a slot without one keeps its
        // default and is still baked.
        if (o != overrides.end()) resolutions[s] = o->second;
    }
    limitBakeResolutions(resolutions);
    const bool perMesh = source.flattenMode == 0;
    const bool verbose = getIntSetting(IntSettingId::LoggingInfoLevel)->value > 3;
    auto addOutputs = [&] {
        for (const auto& [slot, texture] : context.outputTextures()) textures.emplace(slot, texture);
    };
    if (bakeNormals) {
        if (verbose) {
            std::ostream& out = logInfo(3);
            out << "Baking normals for meshes:";
            for (std::uint64_t m : meshes) out << " " << m;
            out << std::endl;
        }
        // Named textures get a size of 1 by 1, which keeps their jobs cheap. Their results are not
        // used here, since bindBakedTextures attaches only numbered slots.
        BakePass pass{settings, meshes, {normalSlot}, 1, 1, listener};
        const tsn::Status status = context.bake(perMesh ? 1 : 2, perMesh, resolutions, std::uint64_t(uvSet), pass);
        // Collected before the status is checked, so the caller receives the textures of a failed
        // bake as well. They are not bound to any material in that case.
        addOutputs();
        if (!status.ok())
            return status;
        context.bindBakedTextures();
    }
    if (bakeOcclusion) {
        std::vector<std::uint64_t> opaque;
        for (std::uint64_t m : meshes)
            if (m < source.meshes.size() && source.isMeshOpaque(*source.meshes[m])) opaque.push_back(m);
        if (verbose) {
            std::ostream& out = logInfo(3);
            if (opaque.empty()) {
                out << "Skipped AO baking, no opaque meshes." << std::endl;
            } else {
                out << "Baking AO for meshes:";
                for (std::uint64_t m : opaque) out << " " << m;
                out << std::endl;
            }
        }
        if (!opaque.empty()) {
            // Source and target lists must match for a per-mesh bake, so the source is reselected
            // with the same opaque meshes.
            context.selectSourceSlots(opaque);
            BakePass pass{settings, opaque, {6}, 1, 1, listener};
            const tsn::Status status = context.bake(2, perMesh, resolutions, std::uint64_t(uvSet), pass);
            addOutputs();
            if (!status.ok())
                return status;
            context.bindBakedTextures();
        }
    }
    return tsn::Status();
}

// Lists the positions of all target meshes. The texture map is local and dropped at the end; the
// baked textures live on through the materials assigned to the target.
tsn::Status bakeMapsForAllMeshes(Asset& source, Asset& target, const SlotResolutionMap& overrides,
                                 ProgressListener* listener) {
    std::vector<std::uint64_t> meshes;
    for (std::size_t m = 0; m < target.meshes.size(); ++m) meshes.push_back(m);
    BakedTextureMap textures;
    return bakeMaps(source, target, meshes, overrides, textures, std::string(), listener);
}

} // namespace tsnx
