/*
 * Bakes maps from source meshes onto the UV layout of target meshes. The main entry point checks
 * the inputs, merges the target instances into one mesh, builds ray casters for source, target and
 * UV layout, and prepares mip-mapped source textures. It then handles the jobs in groups of equal
 * image size: one transfer fills the images of a group, and an optional finishing pass filters
 * them and fills uncovered texels. The shorter overloads wrap single meshes into lists, and
 * inpainting is also offered on its own.
 */
#include "facade/BakeDriver.h"

#include "bake/BakeScene.h"
#include "bake/MapTransfer.h"
#include "bake/SeamGutters.h"
#include "base/CoreLog.h"
#include "facade/OverallProgress.h"
#include "geometry/Halfedges.h"
#include "image/MipChain.h"
#include "image/PostProcessing.h"
#include "image/ShaderTexture.h"
#include "raycast/RayCasterEmbree.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsn {
namespace {

Status failed(const std::string& message) { return Status(Status::Failure, message); }

// Decides two things: whether the target meshes must bring tangents, and whether a finished image
// has its normals repaired. A new tangent-space code has to be added here to get both.
bool isTangentTarget(std::int32_t code) {
    return code == BakeObjectToTangentNormals || code == BakeTangentToTangentNormals ||
           code == BakeGeometricTangentNormals;
}
bool isObjectTarget(std::int32_t code) {
    return code == BakeObjectToObjectNormals || code == BakeTangentToObjectNormals ||
           code == BakeGeometricObjectNormals;
}

Status checkTarget(const MeshRecordList& meshes, bool tangentTarget) {
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MeshRecord& m = meshes.at(i);
        if (!m.indices || !m.positions)
            return failed("3D positions are required but missing in the target asset.");
        // A mesh without triangles needs its index and position arrays, but no UVs, normals or
        // tangents.
        if (m.indices->empty())
            continue;
        if (!m.uvSets[0].indices || !m.uvSets[0].values)
            return failed("UV set 0 is required but missing in the target asset.");
        if (!m.normalIndices || !m.normals)
            return failed("Normals are required but missing in the target asset.");
        if (tangentTarget && (!m.tangentIndices || !m.tangents || !m.bitangents))
            return failed("Tangents are required but missing in the target asset.");
    }
    return Status();
}

// The demands are set per mesh: tangents, and with them normals, only where a job needs them for
// that mesh's material set, and normals alone when occlusion is baked. A source mesh without
// either need passes with positions only.
Status checkSource(const MeshRecordList& meshes, const BakeJobList& jobs, bool occlusion) {
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MeshRecord& m = meshes.at(i);
        if (!m.indices || !m.positions)
            return failed("3D positions are required but missing in the source asset.");
        const bool hasNormals = m.normalIndices && m.normals;
        if (needsSourceTangents(jobs, meshMaterialSet(m))) {
            if (!hasNormals)
                return failed("Normals for source asset mesh " + std::to_string(i) + " required but missing.");
            if (!m.tangentIndices || !m.tangents || !m.bitangents)
                return failed("Tangents/Bitangents for source asset mesh " + std::to_string(i) +
                              " required but missing.");
        } else if (occlusion && !hasNormals) {
            return failed("Normals are required but missing in the source asset for AO baking.");
        }
    }
    return Status();
}

// Half the length of the cross product of two edges; a degenerate triangle gives 0.
double triangleArea3(const double* a, const double* b, const double* c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double triangleArea2(const double* a, const double* b, const double* c) {
    return 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

// Falls back to the neutral 1 when the denominator is zero, negative or NaN, or the quotient is
// not finite. A numerator of 0 over a valid denominator stays 0.
double ratio(double num, double den) { return den > 0.0 && std::isfinite(num / den) ? num / den : 1.0; }

// An axis whose extent is infinite or NaN counts as 0, so extents of 3, 4 and infinity give 5 and
// the result is not spoilt by one bad axis.
double diagonal(const RayCasterEmbree& caster) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = caster.boundsMax()[k] - caster.boundsMin()[k];
        s += std::isfinite(d) ? d * d : 0.0;
    }
    return std::sqrt(s);
}

// Per source UV set and per source triangle (in the caster's flattened order):
// UV area over 3-D area.
std::vector<std::vector<double>> sourceRatios(const MeshRecordList& meshes, const InstanceRecordList& instances,
                                              std::int64_t uvSetCount) {
    UIntVector indices;
    DoubleVector positions;
    std::vector<SceneTriangle> sources;
    // Clamped before the cast, since a negative count would turn into a huge size. If flattening
    // fails below, the inner lists stay empty.
    std::vector<std::vector<double>> ratios(std::size_t(std::clamp<std::int64_t>(uvSetCount, 0, 8)));
    if (!flattenInstances(meshes, instances, indices, positions, nullptr, nullptr, &sources).ok())
        return ratios;
    for (std::size_t s = 0; s < ratios.size(); ++s) {
        // Triangles skipped below, for missing UVs or indices out of range, keep this neutral
        // ratio.
        ratios[s].assign(sources.size(), 1.0);
        for (std::size_t t = 0; t < sources.size(); ++t) {
            const std::int32_t meshIndex = instances.at(sources[t].instance).meshIndex;
            const MeshRecord& m = meshes.at(std::size_t(meshIndex));
            const UVPair& uv = m.uvSets[s];
            // Two numberings meet here: t counts triangles over all instances and indexes the
            // flattened positions, while tri counts within one mesh and indexes its UVs. The 3-D
            // area therefore includes what the instance does to the mesh.
            const std::size_t tri = sources[t].triangle;
            if (!uv.indices || !uv.values || 3 * tri + 2 >= uv.indices->size())
                continue;
            const double* corner[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const std::size_t i = (*uv.indices)[3 * tri + std::size_t(k)];
                // Once one corner is out of range the flag stays false, so the remaining corners
                // become null and the triangle is skipped before its area is taken.
                inside = inside && 2 * i + 1 < uv.values->size();
                corner[k] = inside ? uv.values->data() + 2 * i : nullptr;
            }
            if (!inside)
                continue;
            const double* p = positions.data();
            const double area3 = triangleArea3(p + 3 * indices[3 * t], p + 3 * indices[3 * t + 1],
                                               p + 3 * indices[3 * t + 2]);
            ratios[s][t] = ratio(triangleArea2(corner[0], corner[1], corner[2]), area3);
        }
    }
    return ratios;
}

// The mip chains of every bound source image, built once per pixel address.
struct SourceImages {
    // The resampled buffer is handed to the resampling together with the view, so it is kept
    // beside the view and the chain for as long as they are used.
    struct Entry {
        std::vector<std::uint8_t> resampled;
        TextureView view;
        MipChain chain;
    };
    std::map<const void*, std::unique_ptr<Entry>> entries;

    const Entry& entryFor(const TextureView& view) {
        // The address alone is the key, so views that share an address must describe the same
        // image: the first one seen decides the entry. Adding further images does not move
        // existing entries, so returned references stay valid.
        auto& slot = entries[view.data];
        if (!slot) {
            slot = std::make_unique<Entry>();
            slot->view = resampleToPowerOfTwo(view, slot->resampled);
            buildMipChain(slot->view, slot->chain);
        }
        return *slot;
    }
};

void finishImage(const BakeJob& job, const TextureView& image, const TextureView& mask, const BakeSettings& settings,
                 const std::array<double, 2>& groupRange, std::array<double, 2>* range) {
    // A radius of zero or less selects the mean of the image instead of dilation.
    auto fill = [&](double radius) {
        if (radius > 0.0)
            dilateTexture(image, mask, 255, radius);
        else
            fillUncoveredWithMean(image, mask, 255);
    };
    auto fillNormals = [&] {
        // A negative normal radius means "use the general one", while 0 is a setting of its own.
        // With a general radius of 4, a normal radius of -1 dilates by 4 and a normal radius of 0
        // fills with the mean.
        if (settings.normalInpaintRadius < 0.0)
            fill(settings.inpaintRadius);
        else
            fill(settings.normalInpaintRadius);
    };
    if (isTangentTarget(job.code)) {
        // Repair comes before filling, so that the fill spreads repaired normals into the
        // uncovered texels.
        repairNormalTexels(image, mask);
        fillNormals();
    } else if (isObjectTarget(job.code)) {
        fillNormals();
    } else if (job.code == BakeOcclusion) {
        // The blur runs before the fill, while the mask still tells baked texels from empty ones
        // by their content.
        if (settings.occlusionFilterRadius > 0.0)
            maskedGaussianBlur(image, mask, gaussianKernel1D(std::fabs(settings.occlusionFilterRadius)));
        fill(settings.inpaintRadius);
    } else if (job.code == BakeDisplacement) {
        // The only place that passes a range to the caller. It stays {0, 0} without a displacement
        // job or with finishing turned off.
        if (range)
            *range = groupRange;
        fill(settings.inpaintRadius);
    } else {
        fill(settings.inpaintRadius);
    }
}

} // namespace

void bakeJobs(Status& status, const MeshRecordList& targetMeshes, const InstanceRecordList& targetInstances,
              const MeshRecordList& sourceMeshes, const InstanceRecordList& sourceInstances, const BakeJobList& jobs,
              ImageViewArray& images, const ImageViewArray& masks, const BakeSettings& settings,
              std::array<double, 2>* range, CommonProgressUpdate* progress) {
    status = Status();
    if (range)
        *range = {0.0, 0.0};
    if (jobs.empty())
        return;
    // Images are matched to jobs by index; surplus images are ignored.
    if (images.size() < jobs.size()) {
        status = failed("Every bake job needs an output image.");
        return;
    }
    // The needs of all jobs are gathered first, so one tangent-space job makes tangents mandatory
    // for every target mesh that has triangles.
    bool tangentTarget = false, occlusion = false;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        tangentTarget = tangentTarget || isTangentTarget(jobs.at(j).code);
        occlusion = occlusion || jobs.at(j).code == BakeOcclusion;
    }
    status = checkTarget(targetMeshes, tangentTarget);
    if (!status.ok())
        return;
    status = checkSource(sourceMeshes, jobs, occlusion);
    if (!status.ok())
        return;

    // Size groups keyed by (height, width), jobs in order.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> groups;
    // Jobs of 1024 x 1024, 512 x 512 and 1024 x 1024 form the groups {512: job 1} and {1024: jobs
    // 0 and 2}. The total counts each job's texels, here 2359296, and equals the sum of the group
    // counts announced to the progress later.
    std::uint64_t totalTexels = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        groups[{images.at(j).height, images.at(j).width}].push_back(j);
        totalTexels += images.at(j).width * images.at(j).height;
    }

    // The merged target with its UV layout and seam gutters.
    UIntVector flatIndices, flatUVIndices;
    DoubleVector flatPositions, flatUVs;
    status = flattenInstances(targetMeshes, targetInstances, flatIndices, flatPositions, &flatUVIndices, &flatUVs);
    if (!status.ok())
        return;
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(flatIndices, flatPositions.size() / 3, opposite, nullptr);
    BakeUVs bakeUVs;
    // Copies, because the gutters are added to bakeUVs only; the flat arrays are still needed
    // without them for the texel ratios below.
    bakeUVs.uvIndices.assign(flatUVIndices.begin(), flatUVIndices.end());
    bakeUVs.uvs.assign(flatUVs.begin(), flatUVs.end());
    addSeamGutters(flatIndices, flatPositions, bakeUVs, opposite);

    MeshRecordList uvMeshes;
    InstanceRecordList uvInstances;
    // The UV layout becomes a mesh of its own, with UVs as positions, so that it can be ray cast.
    // It is copied after the gutters were added and thus contains them. The record only points at
    // these two arrays, which must outlive the build.
    UIntVector uvSceneIndices(std::vector<std::uint32_t>(bakeUVs.uvIndices));
    DoubleVector uvScenePositions(std::vector<double>(bakeUVs.uvs));
    MeshRecord uvRecord;
    uvRecord.indices = &uvSceneIndices;
    uvRecord.positions = &uvScenePositions;
    uvMeshes.append(uvRecord);
    uvInstances.append(InstanceRecord{});

    BakeSources sources;
    sources.source = std::make_shared<RayCasterEmbree>();
    sources.target = std::make_shared<RayCasterEmbree>();
    auto uvScene = std::make_shared<RayCasterEmbree>();
    sources.source->build(sourceMeshes, sourceInstances);
    sources.target->build(targetMeshes, targetInstances);
    uvScene->build(uvMeshes, uvInstances);
    if (occlusion) {
        double largest = 0.0;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, sources.source->boundsMax()[k] - sources.source->boundsMin()[k]);
        // Occlusion rays reach a tenth of the longest side of the source bounds: sides of 2, 5 and
        // 3 give 0.5. Bounds that are not finite give 0. The ray count is held within 1 to 128, so
        // a setting of 0 still casts one ray.
        sources.occlusionDistance = std::isfinite(largest) ? 0.1 * largest : 0.0;
        sources.occlusionRayCount = std::clamp<std::uint64_t>(settings.occlusionSamples, 1, 128);
        sources.occlusionCaster = sources.source;
    }

    BakeContext context;
    context.sampleCount = settings.sampleCount;
    context.source = sources.source;
    context.target = sources.target;
    context.uvScene = uvScene;
    context.uvs = bakeUVs;
    context.oppositeHalfedges = opposite;
    // The cage setting is a fraction of the source's bounding diagonal: 0.02 on a diagonal of 5
    // allows a distance of 0.1.
    context.maxCageDistance = diagonal(*sources.source) * settings.cageDistance;
    context.normalMapScale = settings.normalMapScale;
    context.sources = &sources;
    const std::size_t targetTriangles = flatIndices.size() / 3;
    // 3-D area over UV area, the inverse of the source ratio, so the product of both is source UV
    // area per target UV area. A target triangle of area 2 with UV area 0.5 has 4; with a source
    // ratio of 0.05 the product is 0.2.
    context.targetTexelRatio.assign(targetTriangles, 1.0);
    for (std::size_t t = 0; t < targetTriangles; ++t) {
        const double* p = flatPositions.data();
        const double* uv[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = flatUVIndices[3 * t + std::size_t(k)];
            // The flattened UVs have three values per vertex, unlike the pairs in the meshes' UV
            // sets, hence the stride of 3.
            inside = inside && 3 * i + 2 < flatUVs.size();
            uv[k] = inside ? flatUVs.data() + 3 * i : nullptr;
        }
        if (inside)
            context.targetTexelRatio[t] =
                ratio(triangleArea3(p + 3 * flatIndices[3 * t], p + 3 * flatIndices[3 * t + 1],
                                    p + 3 * flatIndices[3 * t + 2]),
                      triangleArea2(uv[0], uv[1], uv[2]));
    }
    context.sourceTexelRatio = sourceRatios(sourceMeshes, sourceInstances, sources.source->uvSetCount());

    logInfo(4) << "Generating mipmaps for baking...";
    SourceImages sourceImages;
    std::vector<std::map<ShaderTextureKey, std::shared_ptr<ShaderTexture>>> jobTextures(jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const TextureBindingArray* bindings = jobs.at(j).bindings;
        if (!bindings)
            continue;
        for (std::size_t b = 0; b < bindings->size(); ++b) {
            const TextureView& view = bindings->at(b).view;
            // Bindings without pixels get no texture, so their key is absent from the job's map.
            if (!view.data || view.width == 0 || view.height == 0)
                continue;
            const SourceImages::Entry& entry = sourceImages.entryFor(view);
            TextureView sampled = entry.view;
            // The key holds the binding slot as well as the address: one image bound in two slots
            // gets two textures over a single mip chain. The chain is passed by address, so
            // sourceImages has to live as long as the textures.
            jobTextures[j][{view.data, std::uint32_t(b)}] = makeShaderTexture(sampled, &entry.chain);
        }
    }
    logInfo(4) << " done." << std::endl;

    std::unique_ptr<OverallProgressUpdate> overall;
    if (progress)
        overall = std::make_unique<OverallProgressUpdate>(progress, totalTexels);

    for (const auto& [size, members] : groups) {
        // The order must match the key, which has the height first.
        const auto [height, width] = size;
        context.width = width;
        context.height = height;
        // The context is reused for every group. Outputs and maps are filled in step, so entry k
        // of both belongs to members[k].
        context.outputs.clear();
        context.maps.clear();
        for (std::size_t j : members) {
            const BakeJob& job = jobs.at(j);
            context.outputs.push_back(images.at(j));
            BakeMap map;
            map.kind = job.code;
            map.textureBindings = job.bindings;
            map.textures = jobTextures[j];
            // Only the transfer codes up to this one take a vertex colour set. A set that is
            // negative or beyond the source's channels is not passed on, and the map keeps its
            // default.
            if (job.code <= BakeTransferRGBA && job.vertexColorSet >= 0 &&
                std::uint64_t(job.vertexColorSet) < std::uint64_t(std::max<std::int64_t>(0, sources.source->channelCount())))
                map.vertexAttribute = std::uint64_t(job.vertexColorSet);
            context.maps.push_back(map);
        }
        std::vector<std::uint8_t> ownMask;
        TextureView mask;
        // A caller's mask of this size is used in place. Otherwise a zeroed one of one byte per
        // texel is made, whose buffer lives until the group has been finished.
        if (auto found = findImageBySize(masks, width, height)) {
            mask = *found;
        } else {
            ownMask.assign(std::size_t(width * height), 0);
            mask.width = width;
            mask.height = height;
            mask.format = R8;
            mask.directRows = 1;
            mask.data = ownMask.data();
        }
        context.coverage = &mask;
        const std::uint64_t groupTexels = width * height * members.size();
        if (overall)
            overall->beginGroup(groupTexels);
        std::array<double, 2> groupRange{0.0, 0.0};
        transferMaps(context, groupRange, overall.get(), settings.sourceIsEmpty != 0);
        if (overall)
            overall->endGroup();
        // Finishing waits until the whole group is transferred, as its jobs share one mask.
        // Without it the images keep the raw transfer result.
        if (settings.finalize)
            for (std::size_t k = 0; k < members.size(); ++k)
                finishImage(jobs.at(members[k]), images.at(members[k]), mask, settings, groupRange, range);
    }
}

// Wraps each mesh into a list of one with one default instance, then follows the same path as the
// list version.
void bakeJobs(Status& status, const MeshRecord& target, const MeshRecord& source, const BakeJobList& jobs,
              ImageViewArray& images, const ImageViewArray& masks, const BakeSettings& settings,
              std::array<double, 2>* range, CommonProgressUpdate* progress) {
    MeshRecordList targets, sources;
    InstanceRecordList targetInstances, sourceInstances;
    targets.append(target);
    sources.append(source);
    targetInstances.append(InstanceRecord{});
    sourceInstances.append(InstanceRecord{});
    bakeJobs(status, targets, targetInstances, sources, sourceInstances, jobs, images, masks, settings, range,
             progress);
}

void bakeJobs(Status& status, const MeshRecord& target, const MeshRecord& source, const BakeJobList& jobs,
              ImageViewArray& images, const BakeSettings& settings, std::array<double, 2>* range,
              CommonProgressUpdate* progress) {
    // Without masks from the caller, each size group works with a mask of its own.
    bakeJobs(status, target, source, jobs, images, ImageViewArray{}, settings, range, progress);
}

// Here a mask is mandatory, unlike in baking, since nothing else tells which texels are covered.
// An empty mask list is an error even when there are no images.
void inpaintImages(Status& status, const ImageViewArray& images, const ImageViewArray& masks, double radius) {
    status = Status();
    if (masks.empty()) {
        status = Status(Status::Error, "No masks provided.");
        return;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const TextureView& image = images.at(i);
        auto mask = findImageBySize(masks, image.width, image.height);
        if (!mask) {
            // Images before this one have already been filled and stay so; the rest are untouched.
            status = Status(Status::Error, "Could not find mask with appropriate dimensions.");
            return;
        }
        if (radius > 0.0)
            dilateTexture(image, *mask, 255, radius);
        else
            fillUncoveredWithMean(image, *mask, 255);
    }
}

} // namespace tsn
