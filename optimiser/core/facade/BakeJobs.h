#pragma once
// One texture-bake job of the geometry core: what to compute for the image
// with the job's position in the output image list, which source material
// textures to read, and which vertex colour set multiplies them.
#include "base/HandleLists.h"
#include "base/RenderMaterials.h"
#include "base/TextureView.h"

#include <cstdint>
#include <optional>
#include <set>

namespace tsn {

// What a job computes.
enum BakeJobCode : std::int32_t {
    BakeTransfer1 = 0,             // one-channel transfer
    BakeTransferRGB = 2,           // three-channel transfer
    BakeTransferRGBA = 3,          // four-channel transfer
    BakeObjectToObjectNormals = 4, // object-space source normal map into an object-space target
    BakeObjectToTangentNormals = 5,
    BakeTangentToObjectNormals = 6,
    BakeTangentToTangentNormals = 7,
    BakeGeometricTangentNormals = 8, // geometric source normals into a tangent-space target
    BakeGeometricObjectNormals = 9,
    BakeOcclusion = 10,
    BakeDisplacement = 11,
};

struct BakeJob {
    std::int32_t code = BakeTransferRGBA;
    const TextureBindingArray* bindings = nullptr; // entry m for source material m; may be null
    std::int64_t vertexColorSet = -1;              // -1 none, 0 the first colour set
    void* reserved[2] = {nullptr, nullptr};
};

using BakeJobList = RecordList<BakeJob>;

// The transfer code that writes an image of the given pixel format.
std::int32_t transferJobCode(std::int32_t pixelFormat);

// True when a job with code 6 or 7 binds an image for one of the materials.
bool needsSourceTangents(const BakeJobList& jobs, const std::set<std::uint32_t>& materials);
// True when an occlusion job binds an image for one of the materials.
bool hasOcclusionTexture(const BakeJobList& jobs, const std::set<std::uint32_t>& materials);
// The texture-coordinate sets of every binding with an image of those materials.
std::set<std::uint64_t> boundTexCoordSets(const BakeJobList& jobs, const std::set<std::uint32_t>& materials);
// The distinct per-face material ids of a mesh record, else its material index.
std::set<std::uint32_t> meshMaterialSet(const MeshRecord& mesh);
// The first image of the list with the given size.
std::optional<TextureView> findImageBySize(const ImageViewArray& images, std::uint64_t width, std::uint64_t height);

} // namespace tsn
