#pragma once
// Render scenes addressed by a handle, and the render entry that checks a
// request against the scene's meshes before the preview renderer shades it.
#include "base/HandleLists.h"
#include "base/ProgressUpdate.h"
#include "base/RenderMaterials.h"
#include "base/Status.h"
#include "raycast/HitImage.h"
#include "render/RenderTrace.h"

#include <cstdint>

namespace tsn {

// A new ray caster built from the meshes (each shown once, untransformed)
// replaces the entry at handle when handle names one, else it is appended and
// handle becomes its index. The status is the build's; a failed build stays
// registered without a committed scene.
Status buildRenderScene(const MeshRecordList& meshes, std::uint32_t& handle);
// The same with the instances that show the meshes.
Status buildRenderScene(const MeshRecordList& meshes, const InstanceRecordList& instances, std::uint32_t& handle);

// Code 1 with "Handle is invalid." for a handle naming no scene, "Missing
// normals." when a shaded mode (diffuse, physically based, view normals)
// meets a mesh without normals, "Missing tangents." when the physically based
// mode meets a mesh with UVs but no tangent frames whose material has a
// tangent-space or clearcoat normal map. Otherwise renders into the target.
Status renderImages(std::uint32_t handle, const RenderMaterialSet& materials, const RenderTarget& target,
                    const RayCamera& camera, CommonProgressUpdate* progress);

// Empties the entry; the caster and its scene are released.
void releaseRenderScene(std::uint32_t handle);

} // namespace tsn
