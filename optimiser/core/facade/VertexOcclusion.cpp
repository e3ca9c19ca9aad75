/*
 * Checks the indices, derives the ray length from the bounding box, builds a temporary ray caster
 * over the single mesh and then samples the vertices in parallel. The output is replaced only
 * after the last vertex, so the early returns leave it as it was.
 */
#include "facade/VertexOcclusion.h"

#include "bake/AmbientOcclusion.h"
#include "raycast/RayCasterEmbree.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tsn {

void computeVertexOcclusion(Status& status, const UIntVector& indices, const DoubleVector& positions,
                            const DoubleVector& normals, DoubleVector& occlusion, std::uint32_t rays,
                            CommonProgressUpdate* progress) {
    status = Status();
    const std::size_t vertices = positions.size() / 3;
    if (indices.size() < 3)
        return;
    // Runs before the build because the caster receives the raw arrays. Passing it also proves
    // that at least one vertex exists, so the box below is not left inverted.
    for (std::uint32_t i : indices)
        if (i >= vertices) {
            status = Status(Status::Failure, "Triangle index beyond the mesh's positions.");
            return;
        }
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::max();
        hi[k] = std::numeric_limits<double>::lowest();
    }
    for (std::size_t v = 0; v < vertices; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], positions[3 * v + std::size_t(k)]);
            hi[k] = std::max(hi[k], positions[3 * v + std::size_t(k)]);
        }
    // A box of 2 x 1 x 0.5 gives rays of length 0.2. Vertices that no triangle uses count towards
    // the box too.
    const double distance = 0.1 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});

    MeshRecordList meshes;
    InstanceRecordList instances;
    MeshRecord record;
    record.indices = &indices;
    record.positions = &positions;
    meshes.append(record);
    instances.append(InstanceRecord{});
    RayCasterEmbree caster;
    status = caster.build(meshes, instances);
    if (!status.ok())
        return;

    std::vector<double> out(vertices, 0.0);
#pragma omp parallel for schedule(dynamic, 256)
    // Each iteration writes only its own element of out, so the threads need no lock.
    for (std::int64_t v = 0; v < std::int64_t(vertices); ++v) {
        const std::size_t i = std::size_t(v);
        const std::array<double, 3> p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
        std::array<double, 3> n{0.0, 0.0, 0.0};
        // A vertex without a complete normal keeps the zero vector.
        if (3 * i + 2 < normals.size())
            n = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
        // Off-surface start (triangle all ones) so that the vertex's own faces do not block.
        out[i] = occlusionFraction(caster, 0xFFFFFFFFu, p, n, std::max<std::uint32_t>(rays, 1), distance);
    }
    occlusion = DoubleVector(std::move(out));
    if (progress)
        progress->update(nullptr, 100.0);
}

} // namespace tsn
