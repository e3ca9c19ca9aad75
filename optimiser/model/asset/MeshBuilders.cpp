/*
 * Turns placed mesh instances into flat output, either one merged mesh or a ray-casting scene. For
 * the merged mesh, appendTransformedMesh adds one instance's attributes to the end of the target's
 * arrays, and addMesh then writes the material ids of the same triangles. Each index list is
 * shifted by the number of elements its value array held before the append, so indices go in ahead
 * of their values. The ray-casting path skips the shared append code and streams transformed
 * positions and raw triangles in batches between the begin and end calls of a scene mesh, and
 * finish commits the scene.
 */
#include "asset/MeshBuilders.h"

#include "asset/Node.h"
#include "geometry/EmbreeScene.h"

#include <Eigen/LU>

#include <cmath>

namespace tsnx {
namespace {

// Tolerance handed to isIdentityMatrix. A matrix accepted as identity has its values copied
// unchanged, so normals and tangents are not renormalised on that path.
constexpr double kIdentityPrecision = 1e-12;

// One entry per corner of source, all pointing at one new value of size
// components appended to values.
void appendSharedDefault(const Mesh& source, tsn::UIntVector& indices, tsn::DoubleVector& values,
                         std::initializer_list<double> value) {
    // Must be taken before the value is pushed: it is the index the new value will get. With 6
    // numbers stored and 2 components, k is 3.
    const auto k = std::uint32_t(values.size() / value.size());
    indices.reserve(indices.size() + source.indices.size());
    for (std::size_t c = 0; c < source.indices.size(); ++c) indices.push_back(k);
    for (double v : value) values.push_back(v);
}

void appendValues(const tsn::DoubleVector& source, tsn::DoubleVector& target) {
    target.reserve(target.size() + source.size());
    target.append(source);
}

void appendFill(tsn::DoubleVector& target, std::size_t count, double value) {
    target.reserve(target.size() + count);
    for (std::size_t i = 0; i < count; ++i) target.push_back(value);
}

} // namespace

void appendOffsetIndices(const tsn::UIntVector& source, tsn::UIntVector& target, std::int64_t offset, bool reversed) {
    target.reserve(target.size() + source.size());
    // The offset is narrowed to 32 bits and the additions wrap, so a negative offset subtracts:
    // with -2, index 5 becomes 3.
    const auto shift = std::uint32_t(offset);
    if (!reversed) {
        for (std::uint32_t i : source) target.push_back(i + shift);
        return;
    }
    // Only whole triangles can be reversed. Of 8 indices the first 6 are swapped and the last 2
    // are copied in order by the final loop.
    const std::size_t whole = source.size() / 3 * 3;
    for (std::size_t t = 0; t < whole; t += 3) {
        // The first corner stays in place, so with a shift of 10 the triangle (4, 5, 6) becomes
        // (14, 16, 15).
        target.push_back(source[t] + shift);
        target.push_back(source[t + 2] + shift);
        target.push_back(source[t + 1] + shift);
    }
    for (std::size_t i = whole; i < source.size(); ++i) target.push_back(source[i] + shift);
}

void appendTransformedVectors(const tsn::DoubleVector& source, tsn::DoubleVector& target,
                              const Eigen::Matrix4d& transform, bool normalise, double w) {
    const std::size_t count = source.size() / 3;
    target.reserve(target.size() + 3 * count);
    for (std::size_t v = 0; v < count; ++v) {
        // w decides whether the translation column counts: positions pass 1, directions pass 0.
        const Eigen::Vector4d p = transform * Eigen::Vector4d(source[3 * v], source[3 * v + 1], source[3 * v + 2], w);
        Eigen::Vector3d q = p.head<3>();
        if (normalise) {
            const double length = q.norm();
            // A zero vector is stored as it is. Dividing would give NaN, and leaving it out would
            // shift every later index by one.
            if (length > 0) q /= length;
        }
        for (int i = 0; i < 3; ++i) target.push_back(q[i]);
    }
}

void appendTransformedMesh(Mesh& source, Mesh& target, const Eigen::Matrix4d& transform,
                           const MeshAppendOptions& options) {
    const bool identity = isIdentityMatrix(transform, kIdentityPrecision);
    // A negative determinant means the transform flips handedness: scaling by (-1, 1, 1) gives -1
    // and is mirrored, (-1, -1, 1) gives 1 and is not. Without the corner swap the triangles would
    // face the other way.
    const bool mirrored = !identity && transform.determinant() < 0;
    // Comes before any copying because it fills source itself, which is why source is not const.
    if (options.withNormals && source.normals.empty()) source.ensureNormals();
    if (options.withTangents && source.tangents.empty() && source.numUVSets() > 0) source.ensureTangents(0);

    // The offset is the target's vertex count before this append: 12 stored numbers give 4.
    // Appending the positions first would make the new indices point past their vertices.
    appendOffsetIndices(source.indices, target.indices, std::int64_t(target.positions->size() / 3), mirrored);
    if (identity) {
        appendValues(*source.positions, *target.positions);
    } else {
        appendTransformedVectors(*source.positions, *target.positions, transform, false, 1.0);
    }
    if (options.withNormals) {
        appendOffsetIndices(source.normalIndices, target.normalIndices, std::int64_t(target.normals.size() / 3),
                            mirrored);
        if (identity) {
            appendValues(source.normals, target.normals);
        } else {
            // Keeps normals perpendicular under uneven scaling: with scale (2, 1, 1) the normal
            // (1, 1, 0) becomes (0.5, 1, 0) before it is normalised. The transpose moves the
            // translation into the bottom row, which appendTransformedVectors does not read.
            const Eigen::Matrix4d normalTransform = transform.inverse().transpose();
            appendTransformedVectors(source.normals, target.normals, normalTransform, true, 0.0);
        }
    }
    if (options.withTangents) {
        if (source.tangents.empty()) {
            // Tangents and bitangents share one index list, so k has to fit both arrays. They
            // therefore grow by one entry together here.
            const auto k = std::uint32_t(target.tangents.size() / 3);
            target.tangentIndices.reserve(target.tangentIndices.size() + source.indices.size());
            for (std::size_t c = 0; c < source.indices.size(); ++c) target.tangentIndices.push_back(k);
            for (double v : {1.0, 0.0, 0.0}) target.tangents.push_back(v);
            for (double v : {0.0, 1.0, 0.0}) target.bitangents.push_back(v);
        } else {
            appendOffsetIndices(source.tangentIndices, target.tangentIndices,
                                std::int64_t(target.tangents.size() / 3), mirrored);
            if (identity) {
                appendValues(source.tangents, target.tangents);
                appendValues(source.bitangents, target.bitangents);
            } else {
                appendTransformedVectors(source.tangents, target.tangents, transform, true, 0.0);
                appendTransformedVectors(source.bitangents, target.bitangents, transform, true, 0.0);
            }
        }
    }
    const std::size_t vertices = source.positions->size() / 3;
    if (options.withColors) {
        if (source.colors.empty()) {
            // Colours and scalars have no index list of their own and follow the position indices.
            // Exactly one entry per vertex is needed, so 3 vertices add 12 colour numbers, or
            // later instances would read the wrong entries.
            appendFill(target.colors, 4 * vertices, 1.0);
        } else {
            appendValues(source.colors, target.colors);
        }
    }
    if (options.withVertexScalars) {
        if (source.quality.empty()) {
            appendFill(target.quality, vertices, 1.0);
        } else {
            appendValues(source.quality, target.quality);
        }
    }
    for (std::size_t j = 0; j < options.uvSetCount; ++j) {
        tsn::DoubleVector& uvs = target.getOrCreateUVSet(j);
        tsn::UIntVector& uvIndices = target.getOrCreateUVIndices(j);
        const tsn::DoubleVector* sourceUVs = source.getUVSet(j);
        if (!sourceUVs || sourceUVs->empty()) {
            // Still writes one UV index per corner, so the UV index list stays parallel to the
            // position indices of the merged mesh.
            appendSharedDefault(source, uvIndices, uvs, {0.0, 0.0});
        } else {
            appendOffsetIndices(*source.getUVIndices(j), uvIndices, std::int64_t(uvs.size() / 2), mirrored);
            appendValues(*sourceUVs, uvs);
        }
    }
}

// --- Merging builder -------------------------------------------------------------

void TSNMeshBuilder::reserve(std::size_t positions, std::size_t corners, std::size_t normals,
                             std::size_t normalIndices, std::size_t tangentIndices, std::size_t tangents,
                             std::size_t bitangents, std::size_t colors, std::size_t vertexScalars) {
    // Saves reallocations only. UV sets and face materials get no space here; the append steps
    // reserve for themselves.
    Mesh& t = *targetMesh;
    t.positions->reserve(positions);
    t.indices.reserve(corners);
    t.normals.reserve(normals);
    t.normalIndices.reserve(normalIndices);
    t.tangentIndices.reserve(tangentIndices);
    t.tangents.reserve(tangents);
    t.bitangents.reserve(bitangents);
    t.colors.reserve(colors);
    t.quality.reserve(vertexScalars);
}

void TSNMeshBuilder::addMesh(Mesh& source, bool withMaterialIds, const Eigen::Matrix4d& transform,
                             const MeshAppendOptions& options, const std::map<int, int>* remap) {
    appendTransformedMesh(source, *targetMesh, transform, options);
    if (!withMaterialIds) return;
    tsn::UIntVector& ids = targetMesh->faceMaterials;
    if (source.faceMaterials.empty()) {
        std::int32_t id = source.materialIndex;
        // A mesh without material gets 0 without a look at the remap. With a remap of 0 to 5, a
        // mesh of material 0 writes 5 but one of material -1 writes 0.
        if (id < 0) {
            id = 0;
        } else if (remap) {
            const auto found = remap->find(id);
            if (found != remap->end()) id = found->second;
        }
        const std::size_t triangles = source.indices.size() / 3;
        ids.reserve(ids.size() + triangles);
        for (std::size_t t = 0; t < triangles; ++t) ids.push_back(std::uint32_t(id));
        return;
    }
    ids.reserve(ids.size() + source.faceMaterials.size());
    // Ids can be copied in face order because the append keeps the order of triangles and swaps
    // corners only within them. An id the remap lacks passes through unchanged.
    for (std::uint32_t id : source.faceMaterials) {
        if (remap) {
            const auto found = remap->find(int(id));
            if (found != remap->end()) id = std::uint32_t(found->second);
        }
        ids.push_back(id);
    }
}

// --- Ray-casting builder -----------------------------------------------------------

void RTMeshBuilder::reserve(std::size_t positions, std::size_t corners, std::size_t, std::size_t, std::size_t,
                            std::size_t, std::size_t, std::size_t, std::size_t) {
    // Only the first two sizes matter, turned from stored numbers into vertex and triangle counts.
    // The scene has to exist before addMesh, which addresses it through sceneHandle.
    const std::uint32_t id = tsn::newSceneId();
    sceneHandle = std::int32_t(id);
    tsn::createScene(id, std::uint32_t(positions / 3), std::uint32_t(corners / 3));
}

void RTMeshBuilder::addMesh(Mesh& source, bool, const Eigen::Matrix4d& transform, const MeshAppendOptions&,
                            const std::map<int, int>*) {
    // Returns before beginSceneMesh, so an instance without a whole triangle adds no mesh to the
    // scene.
    if (source.indices.size() < 3) return;
    const auto id = std::uint32_t(sceneHandle);
    tsn::beginSceneMesh(id);
    // The staging vectors belong to the caller and may still hold the last partial batch of the
    // previous instance.
    vertexBatch->clear();
    triangleBatch->clear();
    const tsn::DoubleVector& positions = *source.positions;
    const std::size_t vertices = positions.size() / 3;
    for (std::size_t v = 0; v < vertices; ++v) {
        const Eigen::Vector4d p =
            transform * Eigen::Vector4d(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2], 1.0);
        for (int i = 0; i < 3; ++i) vertexBatch->push_back(float(p[i]));
        // With 1200 vertices this sends 500 twice and the line after the loop sends the remaining
        // 200. With exactly 1000 nothing is left, and the empty test skips the extra call.
        if ((v + 1) % kBatchSize == 0) {
            tsn::appendSceneVertices(id, *vertexBatch);
            vertexBatch->clear();
        }
    }
    if (!vertexBatch->empty()) tsn::appendSceneVertices(id, *vertexBatch);
    const std::size_t triangles = source.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        // Indices are passed on without an offset, so they count from this instance's first
        // vertex. A full batch of 500 triangles holds 1500 of them.
        for (int c = 0; c < 3; ++c) triangleBatch->push_back(source.indices[3 * t + std::size_t(c)]);
        if ((t + 1) % kBatchSize == 0) {
            tsn::appendSceneTriangles(id, *triangleBatch);
            triangleBatch->clear();
        }
    }
    if (!triangleBatch->empty()) tsn::appendSceneTriangles(id, *triangleBatch);
    tsn::endSceneMesh(id);
}

void RTMeshBuilder::finish() {
    // The handle stays -1 until reserve has run, and then there is no scene to commit.
    if (sceneHandle >= 0) tsn::commitScene(std::uint32_t(sceneHandle));
}

} // namespace tsnx
