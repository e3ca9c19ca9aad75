/*
 * Keeps ray casters in one static list whose index is the handle callers hold. Building puts a
 * caster in a slot, rendering looks the slot up and checks the meshes before handing over to the
 * renderer, and releasing empties the slot without removing it, so the other handles keep their
 * meaning.
 */
#include "facade/RenderScenes.h"

#include "raycast/RayCasterEmbree.h"
#include "render/Renderer.h"
#include "render/Shading.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace tsn {
namespace {

std::vector<std::shared_ptr<RayCasterEmbree>>& registry() {
    static std::vector<std::shared_ptr<RayCasterEmbree>> scenes;
    return scenes;
}

bool present(const AttributeView& view) { return view.indices && view.values && !view.indices->empty() && !view.values->empty(); }

// A binding list may be shorter than the index asked for; an index past its end counts as
// untextured.
bool textured(const TextureBindingArray& bindings, std::size_t i) {
    return i < bindings.size() && bindings.at(i).view.data != nullptr;
}

} // namespace

Status buildRenderScene(const MeshRecordList& meshes, const InstanceRecordList& instances, std::uint32_t& handle) {
    auto caster = std::make_shared<RayCasterEmbree>();
    auto& scenes = registry();
    // The slot is filled before the build runs, so the handle is set even when the build fails.
    // With two slots, handle 1 is replaced in place, while handle 7 appends and becomes 2.
    if (handle < scenes.size()) {
        scenes[handle] = caster;
    } else {
        handle = std::uint32_t(scenes.size());
        scenes.push_back(caster);
    }
    return caster->build(meshes, instances);
}

Status buildRenderScene(const MeshRecordList& meshes, std::uint32_t& handle) {
    InstanceRecordList instances;
    instances.create();
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        InstanceRecord instance;
        instance.meshIndex = std::int32_t(m);
        instances.append(instance);
    }
    return buildRenderScene(meshes, instances, handle);
}

void releaseRenderScene(std::uint32_t handle) {
    auto& scenes = registry();
    if (handle < scenes.size()) scenes[handle].reset();
}

Status renderImages(std::uint32_t handle, const RenderMaterialSet& materials, const RenderTarget& target,
                    const RayCamera& camera, CommonProgressUpdate* progress) {
    auto& scenes = registry();
    if (handle >= scenes.size() || !scenes[handle]) return Status(Status::Failure, "Handle is invalid.");
    const RayCasterEmbree& scene = *scenes[handle];
    const std::int32_t mode = target.shadingMode;
    std::vector<bool> normalMapped;
    if (mode == Pbr) {
        if (!materials.normal.empty() && !materials.normalFallback) {
            normalMapped.resize(materials.normal.size(), false);
            for (std::size_t i = 0; i < materials.normal.size(); ++i) normalMapped[i] = textured(materials.normal, i);
        }
        if (!materials.clearcoatNormal.empty()) {
            // Grows the flags to the longer list and keeps those already set: two normal maps and
            // three clearcoat maps give three flags. The loop below only sets flags, so an
            // untextured clearcoat entry does not clear a normal map's flag.
            normalMapped.resize(std::max(normalMapped.size(), materials.clearcoatNormal.size()), false);
            for (std::size_t i = 0; i < materials.clearcoatNormal.size(); ++i)
                if (textured(materials.clearcoatNormal, i)) normalMapped[i] = true;
        }
    }
    if (mode == Diffuse || mode == Pbr || mode == ViewNormals) {
        for (const MeshView& view : scene.meshViews()) {
            if (!view.positions.indices || view.positions.indices->empty()) continue;
            if (!present(view.normals)) return Status(Status::Failure, "Missing normals.");
            if (mode != Pbr || (present(view.tangents) && present(view.bitangents))) continue;
            bool uvs = false;
            for (const AttributeView& set : view.uvSets) uvs = uvs || present(set);
            if (!uvs) continue;
            // Signed 64-bit keys hold unsigned per-triangle indices and a negative default
            // material alike. A negative index, or one past the flags, asks for no tangents.
            std::set<std::int64_t> used;
            if (view.materialIndices && !view.materialIndices->empty()) {
                for (std::uint32_t m : *view.materialIndices) used.insert(m);
            } else {
                used.insert(view.defaultMaterial);
            }
            for (std::int64_t m : used) {
                if (m >= 0 && std::size_t(m) < normalMapped.size() && normalMapped[std::size_t(m)])
                    return Status(Status::Failure, "Missing tangents.");
            }
        }
    }
    renderTargets({target}, scene, materials, camera, progress);
    return Status();
}

} // namespace tsn
