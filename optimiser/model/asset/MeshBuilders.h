#pragma once
// Targets of the walks that gather the scene's mesh instances, each placed by
// its world transform: TSNMeshBuilder merges them into one mesh,
// RTMeshBuilder fills a ray-casting scene of the geometry core. A walk calls
// reserve once with the summed sizes, addMesh once per instance, then finish.
#include "mesh/Mesh.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>

namespace tsnx {

struct MeshAppendOptions {
    bool withNormals = false;
    bool withColors = false;
    bool withVertexScalars = false;
    bool withTangents = false;
    std::uint64_t uvSetCount = 0;
};

class IMeshBuilder {
public:
    virtual void addMesh(Mesh& source, bool withMaterialIds, const Eigen::Matrix4d& transform,
                         const MeshAppendOptions& options, const std::map<int, int>* materialRemap) = 0;
    // Stored numbers, not elements: positions, corner indices, normals,
    // normal indices, tangent-frame indices, tangents, bitangents, colours,
    // vertex scalars.
    virtual void reserve(std::size_t positions, std::size_t corners, std::size_t normals, std::size_t normalIndices,
                         std::size_t tangentIndices, std::size_t tangents, std::size_t bitangents, std::size_t colors,
                         std::size_t vertexScalars) = 0;
    virtual void finish() = 0;

protected:
    ~IMeshBuilder() = default;
};

// Appends source's triangles placed by transform after target's own: a
// mirroring transform swaps the second and third corners, normals go through
// the inverse transpose, tangent frames through the transform itself (both
// renormalised). Attributes the options ask for and source lacks get
// defaults (one shared tangent frame, white, scalar 1, UV (0, 0)). Normals
// and tangents the options ask for are first computed on source itself.
void appendTransformedMesh(Mesh& source, Mesh& target, const Eigen::Matrix4d& transform,
                           const MeshAppendOptions& options);
// Every source index plus offset; reversed takes each triangle's corners in
// the order first, third, second.
void appendOffsetIndices(const tsn::UIntVector& source, tsn::UIntVector& target, std::int64_t offset, bool reversed);
// The first three components of transform x (x, y, z, w) for every triple;
// normalise divides them by their length when it is above 0.
void appendTransformedVectors(const tsn::DoubleVector& source, tsn::DoubleVector& target,
                              const Eigen::Matrix4d& transform, bool normalise, double w);

// Merges the instances into targetMesh, which the caller made with the
// options' UV sets already added; with material ids it also writes one id
// per appended triangle (the mesh's material, or its per-face ids, through
// the remap; a mesh without material gives 0).
class TSNMeshBuilder : public IMeshBuilder {
public:
    explicit TSNMeshBuilder(Mesh* target) : targetMesh(target) {}
    void addMesh(Mesh& source, bool withMaterialIds, const Eigen::Matrix4d& transform,
                 const MeshAppendOptions& options, const std::map<int, int>* materialRemap) override;
    void reserve(std::size_t positions, std::size_t corners, std::size_t normals, std::size_t normalIndices,
                 std::size_t tangentIndices, std::size_t tangents, std::size_t bitangents, std::size_t colors,
                 std::size_t vertexScalars) override;
    void finish() override {}

    Mesh* targetMesh;
};

// Fills a new ray-casting scene (its id in sceneHandle after reserve) with
// the world-space triangles of every instance, in batches of 500 vertices
// and 500 triangles through the caller's two staging vectors. Corner order
// is kept also under mirroring transforms.
class RTMeshBuilder : public IMeshBuilder {
public:
    static constexpr std::size_t kBatchSize = 500;

    RTMeshBuilder(tsn::FloatVector* vertices, tsn::UIntVector* triangles)
        : vertexBatch(vertices), triangleBatch(triangles) {}
    void addMesh(Mesh& source, bool withMaterialIds, const Eigen::Matrix4d& transform,
                 const MeshAppendOptions& options, const std::map<int, int>* materialRemap) override;
    void reserve(std::size_t positions, std::size_t corners, std::size_t normals, std::size_t normalIndices,
                 std::size_t tangentIndices, std::size_t tangents, std::size_t bitangents, std::size_t colors,
                 std::size_t vertexScalars) override;
    void finish() override;

    std::int32_t sceneHandle = -1;
    tsn::FloatVector* vertexBatch;
    tsn::UIntVector* triangleBatch;
};

} // namespace tsnx
