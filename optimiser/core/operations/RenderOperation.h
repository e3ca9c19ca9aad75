#pragma once
// Preview images of an asset by ray casting: the asset is prepared (normals,
// tangents, metallic/roughness versions of specular/glossiness materials, a
// ground plane for the drop shadow), rendered once per view into a
// floating-point RGBA buffer over the chosen background, written to files,
// and put back into its former state afterwards.
#include "base/HandleLists.h"
#include "base/RenderMaterials.h"
#include "base/Status.h"
#include "base/TextureView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsnx {

class Asset;
class Material;
class Mesh;
class ProgressListener;

struct RenderView {
    std::array<double, 3> eye{0, 0, 0};
    std::array<double, 3> direction{0, 0, -1};
    std::array<double, 3> up{0, 1, 0};
    std::string fileName;
};

struct RenderContext {
    // Size from rendering:imageWidth / rendering:imageHeight (2048 below
    // their minimum) and the shading mode from rendering:shadingMode.
    RenderContext();

    std::int32_t width = 1024;
    std::int32_t height = 1024;
    float fieldOfView = 0.8f;
    std::string outputDirectory;
    std::vector<RenderView> views;
    std::int32_t shadingMode = 3;
    tsn::MeshRecordList meshes;
    tsn::InstanceRecordList instances;
    tsn::RenderMaterialSet materials;
    std::array<double, 6> boundingBox;
    std::vector<std::pair<bool, bool>> addedAttributes; // normals added, tangents added
    std::vector<std::shared_ptr<Material>> savedMaterials;
    std::shared_ptr<Mesh> groundPlane;
};

// "wireframe" 0, "flat" 1, "diffuse" 2, "vs_normals" 4, anything else 3.
std::int32_t readShadingMode();

void prepareAssetForRendering(Asset& asset, std::int32_t shadingMode, bool dropShadow, RenderContext& context);

// Renders every view and writes it (relative to outputDirectory when set).
// A file that cannot be written stops with code 4 "Unable to write image
// file "<path>".".
tsn::Status renderViews(RenderContext& context, ProgressListener* listener);

void restoreAssetAfterRendering(Asset& asset, RenderContext& context);

// The UV set of the first normal or clearcoat-normal texture among the
// mesh's materials; -1 without one.
std::int32_t normalMapUVSet(Asset& asset, std::size_t mesh);
void appendGroundMaterialBindings(tsn::RenderMaterialSet& materials);
// RGB32F and RGBA32F images of at least 5 x 5 pixels: colours pulled toward
// 0.8 grey by (distance from the centre / half diagonal)^3.
void applyVignette(tsn::TextureView& image);

} // namespace tsnx
