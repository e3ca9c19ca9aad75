/*
 * Flattens instanced meshes into one world-space scene in two passes. The first checks each
 * instance's mesh and sums the sizes, because createScene needs the final totals. The second
 * appends vertices, triangles and map entries in instance order, using the scene data's own counts
 * as write positions, and the commit comes last.
 */
#include "raycast/RayCasterEmbree.h"

#include "raycast/Matrix4.h"

namespace tsn {

Status buildInstancedScene(const MeshRecordList& meshes, const InstanceRecordList& instances, std::uint32_t sceneId,
                           std::vector<SceneTriangle>& triangleMap) {
    std::uint64_t vertexTotal = 0;
    std::uint64_t triangleTotal = 0;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // An index of -1 becomes 4294967295 through the unsigned cast and so fails the range
        // check.
        const auto meshIndex = std::size_t(std::uint32_t(instances.at(i).meshIndex));
        if (meshIndex >= meshes.size()) return Status(Status::Failure, "Instance uses invalid mesh index.");
        const MeshRecord& mesh = meshes.at(meshIndex);
        if (!mesh.positions || mesh.positions->empty()) return Status(Status::Failure, "Mesh is missing 3D positions.");
        if (!mesh.indices || mesh.indices->empty()) return Status(Status::Failure, "Mesh is missing position indices.");
        const std::size_t vertexCount = mesh.positions->size() / 3;
        // Leftover indices that form no whole triangle are ignored: 8 indices count as 6 corners.
        const std::size_t cornerCount = mesh.indices->size() / 3 * 3;
        for (std::size_t c = 0; c < cornerCount; ++c) {
            if ((*mesh.indices)[c] >= vertexCount) {
                return Status(Status::Failure, "Mesh uses a position index beyond its positions.");
            }
        }
        vertexTotal += vertexCount;
        triangleTotal += cornerCount / 3;
    }
    if (vertexTotal > 0xFFFFFFFFull || triangleTotal > 0xFFFFFFFFull) {
        return Status(Status::Failure, "Ray-casting scene could not be built: too many vertices or triangles.");
    }

    createScene(sceneId, std::uint32_t(vertexTotal), std::uint32_t(triangleTotal));
    const std::shared_ptr<EmbreeData> data = getSceneData(sceneId);
    if ((vertexTotal && !data->vertices) || (triangleTotal && !data->indices)) return commitScene(sceneId);
    triangleMap.reserve(triangleMap.size() + std::size_t(triangleTotal));
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const InstanceRecord& instance = instances.at(i);
        const MeshRecord& mesh = meshes.at(std::size_t(std::uint32_t(instance.meshIndex)));
        const double* m = instance.transform;
        const bool mirrored = determinant4(m) < 0.0;
        // Taken before the vertex loop advances the count: mesh indices start at 0 for each
        // instance and must be shifted by the vertices already written.
        const std::int64_t base = data->vertexCount;
        const std::size_t vertexCount = mesh.positions->size() / 3;
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const double x = (*mesh.positions)[3 * v];
            const double y = (*mesh.positions)[3 * v + 1];
            const double z = (*mesh.positions)[3 * v + 2];
            float* out = data->vertices + 4 * std::size_t(data->vertexCount);
            // Vertices are four floats apart and only the first three are written. The matrix's
            // bottom row is not read, so transforms are taken as affine.
            for (int r = 0; r < 3; ++r) out[r] = float(x * m[r] + y * m[4 + r] + z * m[8 + r] + m[12 + r]);
            ++data->vertexCount;
        }
        const std::size_t triangleCount = mesh.indices->size() / 3;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            std::uint32_t* out = data->indices + 3 * std::size_t(data->triangleCount);
            const auto b = std::uint32_t(base);
            out[0] = b + (*mesh.indices)[3 * t];
            // Mirroring reverses the winding, and the swap restores it so that Ng keeps its side.
            // With base 8, corners 0, 1, 2 become 8, 10, 9.
            out[1] = b + (*mesh.indices)[3 * t + (mirrored ? 2 : 1)];
            out[2] = b + (*mesh.indices)[3 * t + (mirrored ? 1 : 2)];
            ++data->triangleCount;
            // Pushed in step with the index buffer, so starting from an empty map, entry p
            // describes scene triangle p.
            triangleMap.push_back({std::uint32_t(i), std::uint32_t(t)});
        }
    }
    return commitScene(sceneId);
}

} // namespace tsn
