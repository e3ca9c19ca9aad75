/*
 * Condenses a bake job list into what the source must provide: whether tangents or an occlusion
 * texture are called for, and which texture-coordinate sets are read. These queries take a set of
 * material ids, such as meshMaterialSet returns, look each id up in a job's binding array and
 * count a binding only when its view has data. Two further helpers choose a transfer code by pixel
 * format and an image by its size. No state is kept between calls.
 */
#include "facade/BakeJobs.h"

namespace tsn {
namespace {

// True when a job accepted by the filter binds an image for one of the materials.
template <typename Filter>
bool bindsImage(const BakeJobList& jobs, const std::set<std::uint32_t>& materials, Filter accept) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const BakeJob& job = jobs.at(j);
        if (!accept(job.code) || job.bindings == nullptr)
            continue;
        // A material id past the end of the binding array counts as having no image, so an array
        // may be shorter than the material list.
        for (std::uint32_t m : materials)
            if (m < job.bindings->size() && job.bindings->at(m).view.data != nullptr)
                return true;
    }
    return false;
}

} // namespace

std::int32_t transferJobCode(std::int32_t pixelFormat) {
    switch (pixelFormat) {
    case R8:
    case R32F: return BakeTransfer1;
    case RGB8:
    case RGB32F: return BakeTransferRGB;
    default: return BakeTransferRGBA;
    }
}

bool needsSourceTangents(const BakeJobList& jobs, const std::set<std::uint32_t>& materials) {
    return bindsImage(jobs, materials, [](std::int32_t code) {
        return code == BakeTangentToObjectNormals || code == BakeTangentToTangentNormals;
    });
}

bool hasOcclusionTexture(const BakeJobList& jobs, const std::set<std::uint32_t>& materials) {
    return bindsImage(jobs, materials, [](std::int32_t code) { return code == BakeOcclusion; });
}

// Unlike the two queries above, this does not filter by job code, so the sets read by occlusion or
// displacement jobs are included too.
std::set<std::uint64_t> boundTexCoordSets(const BakeJobList& jobs, const std::set<std::uint32_t>& materials) {
    std::set<std::uint64_t> sets;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const TextureBindingArray* bindings = jobs.at(j).bindings;
        if (bindings == nullptr)
            continue;
        for (std::uint32_t m : materials)
            if (m < bindings->size() && bindings->at(m).view.data != nullptr)
                sets.insert(bindings->at(m).uvSet);
    }
    return sets;
}

std::set<std::uint32_t> meshMaterialSet(const MeshRecord& mesh) {
    if (mesh.faceMaterials != nullptr && !mesh.faceMaterials->empty())
        return std::set<std::uint32_t>(mesh.faceMaterials->begin(), mesh.faceMaterials->end());
    // Without per-face ids the result still holds one entry, so it is never empty.
    return {std::uint32_t(mesh.materialIndex)};
}

std::optional<TextureView> findImageBySize(const ImageViewArray& images, std::uint64_t width, std::uint64_t height) {
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images.at(i).width == width && images.at(i).height == height)
            return images.at(i);
    return std::nullopt;
}

} // namespace tsn
