// The single-indexed vertex count of a read-only asset.
#include "asset/Asset.h"
#include "geometry/VertexUnification.h"

namespace tsnx {
namespace {

// The distinct corner tuples of one mesh over the attributes it holds.
std::uint64_t countMeshVertices(const Mesh& mesh) {
    // Counts how many vertices remain when corners that agree in all attributes are merged. A cube
    // with one normal per side has 36 corners but 24 distinct pairs of position and normal.
    if (mesh.indices.empty()) return 0;
    const std::size_t corners = mesh.indices.size();
    std::vector<const tsn::UIntVector*> indexArrays;
    std::vector<const tsn::DoubleVector*> values;
    tsn::UIntVector componentCounts;
    // Only addresses are stored, so every array passed in must live until the count below is done.
    auto add = [&](const tsn::UIntVector& index, const tsn::DoubleVector& value, std::uint32_t components) {
        indexArrays.push_back(&index);
        values.push_back(&value);
        componentCounts.push_back(components);
    };
    add(mesh.indices, *mesh.positions, 3);
    if (!mesh.jointWeights.empty()) add(mesh.indices, mesh.jointWeights, 4);
    // Joint indices are converted because the count takes arrays of doubles. The copy is declared
    // outside the block so that it outlives it.
    tsn::DoubleVector jointValues;
    if (!mesh.jointIndices.empty()) {
        jointValues.reserve(mesh.jointIndices.size());
        for (std::uint32_t joint : mesh.jointIndices) jointValues.push_back(double(joint));
        add(mesh.indices, jointValues, 4);
    }
    if (!mesh.quality.empty()) add(mesh.indices, mesh.quality, 1);
    // An attribute with its own index array takes part only if that array has one entry per
    // corner; otherwise it is left out.
    if (!mesh.normals.empty() && mesh.normalIndices.size() == corners) add(mesh.normalIndices, mesh.normals, 3);
    if (!mesh.colors.empty()) add(mesh.indices, mesh.colors, 4);
    for (std::size_t i = 0; i < mesh.uvSets.size() && i < mesh.uvIndexSets.size(); ++i) {
        if (!mesh.uvSets[i].empty() && mesh.uvIndexSets[i].size() == corners) add(mesh.uvIndexSets[i], mesh.uvSets[i], 2);
    }
    if (!mesh.tangents.empty() && mesh.tangentIndices.size() == corners) {
        add(mesh.tangentIndices, mesh.tangents, 3);
        // Bitangents share the tangent indices, so they must match the tangents in size.
        if (mesh.bitangents.size() == mesh.tangents.size()) add(mesh.tangentIndices, mesh.bitangents, 3);
    }
    std::uint64_t count = 0;
    // A mesh whose count fails adds 0 to the total.
    if (tsn::countUnifiedVertices(indexArrays, values, componentCounts, count).code() != 0) return 0;
    return count;
}

} // namespace

// Meshes are counted separately, so equal vertices of two meshes are not merged. A mesh shown by
// several nodes counts once.
std::uint64_t Asset::countSingleIndexedVertices() const {
    std::uint64_t total = 0;
    for (const MeshPtr& mesh : meshes) {
        if (mesh) total += countMeshVertices(*mesh);
    }
    return total;
}

} // namespace tsnx
