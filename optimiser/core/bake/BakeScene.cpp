/*
 * Merges the meshes of all instances into one indexed triangle list in world space, optionally
 * with UVs and a record of where each triangle came from. A first pass over the instances
 * validates them and sums the sizes; a second pass transforms and appends. The second pass relies
 * on the checks of the first and dereferences the mesh arrays without testing them again.
 */
#include "bake/BakeScene.h"

#include <cstddef>
#include <cstdint>

namespace tsn {
namespace {

// Determinant of a column-major 4 x 4 matrix by cofactors of the first row.
double determinant4(const double* m) {
    auto at = [m](int row, int col) { return m[col * 4 + row]; };
    double det = 0.0;
    for (int c = 0; c < 4; ++c) {
        int cols[3];
        for (int k = 0, j = 0; k < 4; ++k) {
            if (k != c) cols[j++] = k;
        }
        const double minor = at(1, cols[0]) * (at(2, cols[1]) * at(3, cols[2]) - at(2, cols[2]) * at(3, cols[1])) -
                             at(1, cols[1]) * (at(2, cols[0]) * at(3, cols[2]) - at(2, cols[2]) * at(3, cols[0])) +
                             at(1, cols[2]) * (at(2, cols[0]) * at(3, cols[1]) - at(2, cols[1]) * at(3, cols[0]));
        // The cofactor signs alternate along the row, starting with plus at column 0.
        det += (c % 2 == 0 ? 1.0 : -1.0) * at(0, c) * minor;
    }
    return det;
}

// Tests the position indices, not the UV set: a mesh without triangles needs no UVs, so it neither
// fails the check nor adds UV data.
bool hasUVs(const MeshRecord& mesh) { return mesh.indices && !mesh.indices->empty(); }

} // namespace

Status flattenInstances(const MeshRecordList& meshes, const InstanceRecordList& instances, UIntVector& indices,
                        DoubleVector& positions, UIntVector* uvIndices, DoubleVector* uvs,
                        std::vector<SceneTriangle>* triangleSources) {
    const bool withUVs = uvIndices && uvs;
    std::size_t positionSum = 0, indexSum = 0, uvSum = 0, uvIndexSum = 0;
    // Everything that can fail is checked before the first output is cleared, which is what keeps
    // the outputs untouched on an error.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const std::int32_t meshIndex = instances.at(i).meshIndex;
        if (meshIndex < 0 || std::size_t(meshIndex) >= meshes.size()) {
            return Status(1, "Instance uses invalid mesh index.");
        }
        const MeshRecord& mesh = meshes.at(std::size_t(meshIndex));
        if (!mesh.positions) return Status(1, "Mesh is missing 3D positions.");
        if (!mesh.indices) return Status(1, "Mesh is missing position indices.");
        positionSum += mesh.positions->size();
        indexSum += mesh.indices->size();
        if (withUVs && hasUVs(mesh)) {
            if (!mesh.uvSets[0].values) return Status(1, "Mesh is missing uvs.");
            if (!mesh.uvSets[0].indices) return Status(1, "Mesh is missing uv indices.");
            uvSum += mesh.uvSets[0].values->size();
            uvIndexSum += mesh.uvSets[0].indices->size();
        }
    }

    // Whole vertices and triangles only: a trailing partial one is not read.
    positions.clear();
    positions.reserve(positionSum);
    indices.clear();
    indices.reserve(indexSum);
    if (withUVs) {
        uvs->clear();
        // UVs come in as pairs and go out as triples with a zero depth, hence three halves of the
        // input size.
        uvs->reserve(uvSum * 3 / 2);
        uvIndices->clear();
        uvIndices->reserve(uvIndexSum);
    }
    if (triangleSources) triangleSources->clear();

    std::uint32_t vertexBase = 0, uvBase = 0;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const InstanceRecord& instance = instances.at(i);
        const MeshRecord& mesh = meshes.at(std::size_t(instance.meshIndex));
        const double* m = instance.transform;
        // A negative determinant means the transform mirrors, which reverses the winding. Swapping
        // two corners restores it, and the UV indices below take the same swap so that corner k
        // means the same point in both lists.
        const bool flip = determinant4(m) < 0.0;
        const DoubleVector& p = *mesh.positions;
        std::uint32_t vertexCount = 0;
        for (std::size_t k = 0; k + 2 < p.size(); k += 3, ++vertexCount) {
            const double x = p[k], y = p[k + 1], z = p[k + 2];
            positions.push_back(m[0] * x + m[4] * y + m[8] * z + m[12]);
            positions.push_back(m[1] * x + m[5] * y + m[9] * z + m[13]);
            positions.push_back(m[2] * x + m[6] * y + m[10] * z + m[14]);
        }
        const UIntVector& t = *mesh.indices;
        const int second = flip ? 2 : 1, third = flip ? 1 : 2;
        for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
            indices.push_back(t[k] + vertexBase);
            indices.push_back(t[k + second] + vertexBase);
            indices.push_back(t[k + third] + vertexBase);
            if (triangleSources) triangleSources->push_back({std::uint32_t(i), std::uint32_t(k / 3)});
        }
        // Advances by the whole vertices appended, not by the size of the input divided up
        // elsewhere: 7 position values give 2 vertices, so index 0 of the next instance becomes 2.
        // UV vertices have a base of their own, as their count may differ.
        vertexBase += vertexCount;
        if (withUVs && hasUVs(mesh)) {
            const DoubleVector& uv = *mesh.uvSets[0].values;
            std::uint32_t uvCount = 0;
            for (std::size_t k = 0; k + 1 < uv.size(); k += 2, ++uvCount) {
                uvs->push_back(uv[k]);
                uvs->push_back(uv[k + 1]);
                uvs->push_back(0.0);
            }
            const UIntVector& ut = *mesh.uvSets[0].indices;
            for (std::size_t k = 0; k + 2 < ut.size(); k += 3) {
                uvIndices->push_back(ut[k] + uvBase);
                uvIndices->push_back(ut[k + second] + uvBase);
                uvIndices->push_back(ut[k + third] + uvBase);
            }
            uvBase += uvCount;
        }
    }
    return Status();
}

} // namespace tsn
