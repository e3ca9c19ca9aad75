// Operations that renumber a mesh's corners and vertices: one common index
// for all attributes, face removal, vertex-cache triangle order and the
// replacement of a UV set by charts.
#include "mesh/Mesh.h"

#include "facade/ChartSegmentation.h"
#include "geometry/UVCharts.h"
#include "geometry/VertexCacheOrder.h"
#include "geometry/VertexUnification.h"

#include <map>
#include <utility>

namespace tsnx {

namespace {

// New triangle i takes old triangle order[i] of an array with perTriangle
// entries per triangle.
template <typename Array>
void reorderTriangles(Array& array, std::size_t perTriangle, const tsn::UIntVector& order) {
    Array result;
    result.reserve(perTriangle * order.size());
    for (std::uint32_t old : order) result.append(array.data() + perTriangle * std::size_t(old), perTriangle);
    array = std::move(result);
}

template <typename Array>
void reorderIfMatching(Array& array, std::size_t perTriangle, const tsn::UIntVector& order) {
    if (!array.empty() && array.size() == perTriangle * order.size()) reorderTriangles(array, perTriangle, order);
}

} // namespace

bool Mesh::collectAttributeChannels(std::vector<tsn::UIntVector*>& indexArrays, std::vector<tsn::DoubleVector*>& values,
                                    tsn::UIntVector& componentCounts, bool withNormals, bool withUVSets,
                                    bool withTangents) {
    if (indices.empty()) return false;
    if (withNormals) ensureNormals();
    if (withTangents) {
        ensureTangents(0);
    } else {
        removeTangents();
    }
    auto add = [&](tsn::UIntVector& index, tsn::DoubleVector& value, std::uint32_t components) {
        indexArrays.push_back(&index);
        values.push_back(&value);
        componentCounts.push_back(components);
    };
    add(indices, *positions, 3);
    // Every array addressed through the position indices is a channel, so
    // that it stays attached to its vertices: weights, joints (as reals) and
    // quality values, each when present, also on its own.
    if (!jointWeights.empty()) add(indices, jointWeights, 4);
    if (!jointIndices.empty()) {
        jointIndexValues.clear();
        jointIndexValues.reserve(jointIndices.size());
        for (std::uint32_t joint : jointIndices) jointIndexValues.push_back(double(joint));
        add(indices, jointIndexValues, 4);
    }
    if (!quality.empty()) add(indices, quality, 1);
    if (withNormals) add(normalIndices, normals, 3);
    if (!colors.empty()) add(indices, colors, 4);
    if (withUVSets) {
        for (std::size_t i = 0; i < uvSets.size() && i < uvIndexSets.size(); ++i) add(uvIndexSets[i], uvSets[i], 2);
    }
    if (withTangents && !tangents.empty()) {
        add(tangentIndices, tangents, 3);
        add(tangentIndices, bitangents, 3);
    }
    return true;
}

bool Mesh::unifyIndices(bool withNormals, bool withUVSets, bool withTangents, bool splitByMaterial) {
    std::vector<tsn::UIntVector*> indexArrays;
    std::vector<tsn::DoubleVector*> values;
    tsn::UIntVector componentCounts;
    if (!collectAttributeChannels(indexArrays, values, componentCounts, withNormals, withUVSets, withTangents)) {
        return false;
    }
    tsn::UIntVector materialCorners;
    tsn::DoubleVector materialValues;
    if (splitByMaterial && !faceMaterials.empty()) {
        std::vector<std::int32_t> materials;
        collectMaterialIndices(materials);
        std::map<std::uint32_t, std::uint32_t> position;
        for (std::int32_t m : materials) {
            position.emplace(std::uint32_t(m), std::uint32_t(materialValues.size()));
            materialValues.push_back(double(m));
        }
        materialCorners.reserve(indices.size());
        for (std::size_t c = 0; c < indices.size(); ++c) {
            const std::size_t t = c / 3;
            // A corner beyond the per-triangle array makes the channel invalid.
            materialCorners.push_back(t < faceMaterials.size() ? position[faceMaterials[t]] : std::uint32_t(materialValues.size()));
        }
        indexArrays.push_back(&materialCorners);
        values.push_back(&materialValues);
        componentCounts.push_back(1);
    }
    const std::vector<const tsn::UIntVector*> buffers(indexArrays.begin(), indexArrays.end());
    tsn::UIntVector unified;
    bool alreadyUnified = false;
    if (tsn::unifyVertices(buffers, values, componentCounts, unified, &alreadyUnified).code() != 0) return false;

    if (alreadyUnified) {
        // Every channel already reads an array equal to the position indices
        // and no value moved: the arrays stay where they are. Only UV index
        // sets without a UV set were no channel; they take the common index.
        jointIndexValues.clear();
        if (withUVSets) {
            for (std::size_t i = uvSets.size(); i < uvIndexSets.size(); ++i) uvIndexSets[i] = indices;
        }
        return true;
    }
    if (!jointIndexValues.empty()) {
        jointIndices.resize(jointIndexValues.size());
        for (std::size_t i = 0; i < jointIndexValues.size(); ++i) jointIndices[i] = std::uint32_t(jointIndexValues[i]);
        jointIndexValues.clear();
    }
    if (withNormals) normalIndices = unified;
    if (withTangents && !tangents.empty()) tangentIndices = unified;
    if (withUVSets) {
        for (auto& uvIndices : uvIndexSets) uvIndices = unified;
    }
    indices = std::move(unified);
    return true;
}

std::uint64_t Mesh::countUnifiedVertices(bool withUVSets, bool withTangents) {
    std::vector<tsn::UIntVector*> indexArrays;
    std::vector<tsn::DoubleVector*> values;
    tsn::UIntVector componentCounts;
    if (!collectAttributeChannels(indexArrays, values, componentCounts, true, withUVSets, withTangents)) return 0;
    const std::vector<const tsn::UIntVector*> buffers(indexArrays.begin(), indexArrays.end());
    const std::vector<const tsn::DoubleVector*> constValues(values.begin(), values.end());
    std::uint64_t count = 0;
    if (tsn::countUnifiedVertices(buffers, constValues, componentCounts, count).code() != 0) return 0;
    return count;
}

std::uint64_t Mesh::removeFaces(const tsn::UIntVector& mask) {
    const std::size_t triangles = std::min(mask.size(), triangleCount());
    std::uint64_t removed = 0;
    tsn::UIntVector order;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (mask[t] == 0) {
            ++removed;
        } else {
            order.push_back(std::uint32_t(t));
        }
    }
    // The kept triangles in their order: every per-corner and per-triangle
    // array follows them.
    const std::size_t corners = indices.size();
    auto keep = [&](tsn::UIntVector& array) {
        if (!array.empty() && array.size() == corners) reorderTriangles(array, 3, order);
    };
    keep(indices);
    for (auto& uvIndices : uvIndexSets) {
        if (uvIndices.size() == corners) reorderTriangles(uvIndices, 3, order);
    }
    if (normalIndices.size() == corners) reorderTriangles(normalIndices, 3, order);
    if (tangentIndices.size() == corners) reorderTriangles(tangentIndices, 3, order);
    if (faceMaterials.size() == corners / 3) reorderTriangles(faceMaterials, 1, order);
    if (polygonIds.size() == corners / 3) reorderTriangles(polygonIds, 1, order);
    faceNormals.clear();
    faceAreas.clear();
    removeUnusedVertices();
    return removed;
}

void Mesh::optimizeVertexCache() {
    removeDegenerateTriangles();
    tsn::UIntVector order;
    tsn::computeVertexCacheOrder(indices, order, std::int32_t(vertexCount()));
    if (!order.empty() && order.size() == triangleCount()) {
        reorderIfMatching(indices, 3, order);
        reorderIfMatching(normalIndices, 3, order);
        reorderIfMatching(tangentIndices, 3, order);
        for (auto& uvIndices : uvIndexSets) reorderIfMatching(uvIndices, 3, order);
        reorderIfMatching(faceMaterials, 1, order);
        reorderIfMatching(polygonIds, 1, order);
        faceNormals.clear();
        faceAreas.clear();
    }
    removeUnusedVertices();
}

void Mesh::rebuildFromUVSet(tsn::ChartList& charts, std::size_t k) {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) return;
    const tsn::UIntVector& uvIndices = uvIndexSets[k];
    if (uvIndices.empty()) {
        charts.clear();
        return;
    }
    const tsn::DoubleVector& uvValues = uvSets[k];
    const std::size_t uvVertices = uvValues.size() / 2;
    // A layout that names UV vertices it does not have gives no charts.
    for (std::uint32_t uv : uvIndices) {
        if (uv >= uvVertices) {
            charts.clear();
            return;
        }
    }
    // The connected pieces of the layout, cut where one is closed or not a
    // disc: segmentation over the UV index buffer with all-zero positions
    // and angles that join every neighbour.
    tsn::SegmentationParams params;
    params.cutAngleDeg = 180.0;
    params.chartAngleDeg = 360.0;
    params.segmentationFlag = false;
    params.maxPrimitivesPerChart = 0;
    tsn::UIntVector order;
    const tsn::Status status = tsn::computeCharts(uvIndices, tsn::DoubleVector(3 * uvVertices), polygonIds, charts,
                                                  params, &order, nullptr, nullptr);
    if (!status.ok()) {
        charts.clear();
        return;
    }
    // Each chart corner takes the UV values of its source UV vertex and the
    // position of the corner it came from (the order names the old triangle
    // of every chart triangle), so a UV vertex shared by corners of different
    // positions keeps every corner's own position.
    std::size_t triangle = 0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        tsn::Chart& chart = charts.at(i);
        for (std::size_t c = 0; c < chart.vertexIndices.size(); ++c) {
            const std::size_t uv = chart.vertexIndices[c];
            const std::size_t local = chart.uvIndices[c];
            if (uv < uvVertices) {
                chart.uvs[2 * local] = uvValues[2 * uv];
                chart.uvs[2 * local + 1] = uvValues[2 * uv + 1];
            }
            const std::size_t oldCorner = 3 * std::size_t(order[triangle + c / 3]) + c % 3;
            chart.vertexIndices[c] = oldCorner < indices.size() ? indices[oldCorner] : 0xFFFFFFFFu;
        }
        triangle += chart.vertexIndices.size() / 3;
    }
    applyUVCharts(&order, charts, k);
}

void Mesh::applyUVCharts(const tsn::UIntVector* order, tsn::ChartList& charts, std::size_t k) {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) getOrCreateUVSet(k);
    if (!charts.empty()) indices.clear();
    uvIndexSets[k].clear();
    uvSets[k].clear();
    tsn::chartsToMeshArrays(charts, indices, uvIndexSets[k], uvSets[k]);
    // The tangent frames belong to the old UVs and the old corner order.
    removeTangents();
    if (!order) return;
    const std::size_t triangles = order->size();
    for (std::size_t i = 0; i < uvIndexSets.size(); ++i) {
        if (i == k || indices.size() < 3) continue;
        if (uvIndexSets[i].size() == 3 * triangles) reorderTriangles(uvIndexSets[i], 3, *order);
    }
    reorderIfMatching(normalIndices, 3, *order);
    reorderIfMatching(faceNormals, 3, *order);
    reorderIfMatching(faceMaterials, 1, *order);
    reorderIfMatching(faceAreas, 1, *order);
    reorderIfMatching(polygonIds, 1, *order);
}

} // namespace tsnx
