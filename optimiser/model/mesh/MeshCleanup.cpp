// Clean-up of a mesh: exact welding of attribute values, removal of
// degenerate triangles and of unused values. Colours, quality values, joints
// and weights are addressed through the position indices, so they travel
// with the positions whenever positions are merged or dropped.
#include "mesh/Mesh.h"

#include "geometry/DuplicateWelding.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <algorithm>
#include <ostream>

namespace tsnx {

namespace {

// Per-vertex arrays that follow the positions: their element size and
// whether they hold exactly one element per vertex.
struct VertexChannels {
    // A flag is set when the array's length matches the vertex count. Arrays with a cleared flag
    // are left as they are when vertices are merged or dropped.
    bool colors = false;
    bool joints = false;
    bool weights = false;
};

// The lengths are compared with the current vertex count, so callers must take this snapshot
// before they resize the positions.
VertexChannels vertexChannels(const Mesh& mesh) {
    const std::size_t vertices = mesh.vertexCount();
    VertexChannels c;
    c.colors = mesh.hasConsistentColors();
    c.joints = vertices > 0 && mesh.jointIndices.size() == 4 * vertices;
    c.weights = vertices > 0 && mesh.jointWeights.size() == 4 * vertices;
    return c;
}

// Which elements survive a compaction: kept[i] is the old number of new
// element i. Renumbers the index array; returns whether an index was invalid.
bool planCompaction(std::size_t elementCount, tsn::UIntVector& indices, std::vector<std::uint32_t>& kept) {
    std::vector<bool> used(elementCount, false);
    bool invalid = false;
    for (std::uint32_t index : indices) {
        if (index >= elementCount) {
            invalid = true;
        } else {
            used[index] = true;
        }
    }
    std::vector<std::uint32_t> newNumber(elementCount, 0);
    kept.clear();
    // Survivors keep their relative order. With four elements and the indices 3, 1, 3, kept
    // becomes {1, 3}, old 1 is renumbered 0, old 3 is renumbered 1, and the indices turn into 1,
    // 0, 1.
    for (std::size_t i = 0; i < elementCount; ++i) {
        if (!used[i]) continue;
        newNumber[i] = std::uint32_t(kept.size());
        kept.push_back(std::uint32_t(i));
    }
    if (invalid) {
        logWarning(2) << "Input data seems to be corrupted, as it contains invalid vertex indices. The result may look "
                         "unexpected."
                      << std::endl;
        tsn::UIntVector filtered;
        filtered.reserve(indices.size());
        // One bad index drops its whole triangle, because removing a single entry would shift all
        // later corners into the wrong triangles. This shortens the index array, so arrays
        // parallel to it must have lost the same triangles beforehand.
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            if (indices[t] >= elementCount || indices[t + 1] >= elementCount || indices[t + 2] >= elementCount) continue;
            for (std::size_t k = 0; k < 3; ++k) filtered.push_back(newNumber[indices[t + k]]);
        }
        indices = std::move(filtered);
    } else {
        for (auto& index : indices) index = newNumber[index];
    }
    return invalid;
}

template <typename Array>
void gatherElements(Array& values, std::size_t width, const std::vector<std::uint32_t>& kept) {
    // Every whole element kept in order: only a partial tail can go.
    if (kept.size() == values.size() / width) {
        values.resize(width * kept.size());
        values.shrinkToFit();
        return;
    }
    // The kept elements are copied into a fresh array that then replaces the old one. Each number
    // in kept must name a whole element of values, since nothing is checked here.
    Array result;
    result.reserve(width * kept.size());
    for (std::uint32_t old : kept) result.append(values.data() + width * old, width);
    values = std::move(result);
    values.shrinkToFit();
}

// Triangles of a per-triangle array with entriesPerTriangle values each.
template <typename Array>
void copyTriangle(Array& array, std::size_t perTriangle, std::size_t from, std::size_t to) {
    for (std::size_t k = 0; k < perTriangle; ++k) array[perTriangle * to + k] = array[perTriangle * from + k];
}

} // namespace

bool Mesh::hasConsistentColors() const { return !colors.empty() && colors.size() == 4 * vertexCount(); }

// This compares lengths and leaves the index values unchecked. Indices that point past the normals
// are dealt with in removeInvalidTriangles.
bool Mesh::hasConsistentNormals() const { return !normals.empty() && normalIndices.size() == indices.size(); }

bool Mesh::hasConsistentTangents() const {
    return !tangents.empty() && tangents.size() == bitangents.size() && tangentIndices.size() == indices.size();
}

bool Mesh::hasConsistentUVSet(std::size_t i) const {
    return i < uvSets.size() && i < uvIndexSets.size() && !uvSets[i].empty() &&
           uvIndexSets[i].size() == indices.size();
}

void compactIndexedValues(const std::vector<tsn::DoubleVector*>& values, const std::vector<std::size_t>& elementSizes,
                          tsn::UIntVector& indices) {
    // A null array, a zero element size or lists of different lengths leave all arrays and the
    // indices untouched.
    if (values.empty() || values.size() != elementSizes.size()) return;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (!values[j] || elementSizes[j] == 0) return;
    }
    // Arrays of 15 and 12 values with element size 3 give four common elements. An index of 4 then
    // counts as invalid even though the first array could serve it.
    std::size_t elements = values[0]->size() / elementSizes[0];
    // Every array must hold that many elements for the compaction to read it.
    for (std::size_t j = 1; j < values.size(); ++j) elements = std::min(elements, values[j]->size() / elementSizes[j]);
    std::vector<std::uint32_t> kept;
    // One plan is applied to all arrays, so the entries that share an index, such as a tangent and
    // its bitangent, still belong together afterwards.
    planCompaction(elements, indices, kept);
    for (std::size_t j = 0; j < values.size(); ++j) gatherElements(*values[j], elementSizes[j], kept);
}

void compactIndexedValues(tsn::DoubleVector& values, std::size_t elementSize, tsn::UIntVector& indices) {
    compactIndexedValues(std::vector<tsn::DoubleVector*>{&values}, std::vector<std::size_t>{elementSize}, indices);
}

void Mesh::weldAttributes() {
    // Positions, merged only where colours, joints and weights agree too.
    const VertexChannels channels = vertexChannels(*this);
    const std::size_t vertices = vertexCount();
    // Each vertex is packed into one run of numbers and compared as a whole. With colours and
    // weights the width is 3 + 4 + 4 = 11, and two vertices at the same place but with different
    // colours stay separate.
    const std::size_t width = 3 + (channels.colors ? 4 : 0) + (channels.joints ? 4 : 0) + (channels.weights ? 4 : 0);
    if (width == 3) {
        // Positions alone weld where they are.
        tsn::weldDuplicateElements(positions->vec(), 3, indices.vec());
    } else {
        std::vector<double> elements;
        elements.reserve(width * vertices);
        for (std::size_t v = 0; v < vertices; ++v) {
            elements.insert(elements.end(), positions->data() + 3 * v, positions->data() + 3 * v + 3);
            if (channels.colors) elements.insert(elements.end(), colors.data() + 4 * v, colors.data() + 4 * v + 4);
            if (channels.joints) {
                // A double holds any 32-bit integer exactly, so the joint numbers survive the way
                // into the packed element and back.
                for (std::size_t k = 0; k < 4; ++k) elements.push_back(double(jointIndices[4 * v + k]));
            }
            if (channels.weights) elements.insert(elements.end(), jointWeights.data() + 4 * v, jointWeights.data() + 4 * v + 4);
        }
        // Positions beyond whole elements are not addressed by any valid index.
        tsn::weldDuplicateElements(elements, width, indices.vec());
        // The weld shortens the packed array in place and renumbers the indices, so its new length
        // gives the vertex count to which the separate arrays are cut.
        const std::size_t welded = elements.size() / width;
        positions->resize(3 * welded);
        if (channels.colors) colors.resize(4 * welded);
        if (channels.joints) jointIndices.resize(4 * welded);
        if (channels.weights) jointWeights.resize(4 * welded);
        for (std::size_t v = 0; v < welded; ++v) {
            // Unpacking must follow the packing order: position, colours, joints, weights. With
            // all of them present they start at offsets 0, 3, 7 and 11 of a 15-value element.
            const double* e = &elements[width * v];
            std::copy_n(e, 3, positions->data() + 3 * v);
            e += 3;
            if (channels.colors) {
                std::copy_n(e, 4, colors.data() + 4 * v);
                e += 4;
            }
            if (channels.joints) {
                for (std::size_t k = 0; k < 4; ++k) jointIndices[4 * v + k] = std::uint32_t(e[k]);
                e += 4;
            }
            if (channels.weights) std::copy_n(e, 4, jointWeights.data() + 4 * v);
        }
    }
    positions->shrinkToFit();

    // Quality values took no part in the comparison above, so they would no longer line up with
    // the renumbered vertices.
    quality.clear();

    if (normals.empty() || normalIndices.size() != indices.size()) {
        normals.clear();
        normalIndices.clear();
    } else {
        tsn::weldDuplicates3D(normals, normalIndices);
    }

    // Tangents and bitangents share one index array. They are therefore welded as pairs, or
    // removed together when their lengths disagree.
    if (tangents.empty() || tangents.size() != bitangents.size() || tangentIndices.size() != indices.size()) {
        removeTangents();
    } else {
        tsn::weldDuplicatePairs(tangents, bitangents, tangentIndices);
    }

    for (std::size_t i = 0; i < uvSets.size() && i < uvIndexSets.size(); ++i) {
        if (uvIndexSets[i].size() != indices.size() || uvSets[i].empty()) {
            // The set is emptied but its slot stays, so the numbers of the UV sets after it do not
            // change.
            uvSets[i].clear();
            uvIndexSets[i].clear();
        } else {
            tsn::weldDuplicates2D(uvSets[i], uvIndexSets[i]);
        }
    }
}

void Mesh::removeDegenerateTriangles() {
    std::vector<tsn::UIntVector*> parallel{&indices};
    // Arrays of matching length are taken as parallel to the positions and must undergo the same
    // moves. The others are left alone.
    if (normalIndices.size() == indices.size()) parallel.push_back(&normalIndices);
    if (tangentIndices.size() == indices.size()) parallel.push_back(&tangentIndices);
    for (auto& uvIndices : uvIndexSets) {
        if (uvIndices.size() == indices.size() && &uvIndices != &indices) parallel.push_back(&uvIndices);
    }
    const std::size_t triangles = indices.size() / 3;
    const bool moveMaterials = faceMaterials.size() == triangles && !faceMaterials.empty();
    const bool movePolygons = polygonIds.size() == triangles && !polygonIds.empty();
    std::size_t removed = 0;
    // A degenerate triangle is overwritten by the last one still in range, and j stays put because
    // the triangle moved in has not been tested yet. If triangle 0 of four is degenerate, the
    // result is 3, 1, 2, so the triangle order is not preserved.
    for (std::size_t j = 0; j < triangles - removed;) {
        const std::uint32_t i0 = indices[3 * j], i1 = indices[3 * j + 1], i2 = indices[3 * j + 2];
        // The test looks at indices, not at positions. Corners that coincide in space are found
        // only after welding has given them one index, and a zero-area triangle with three
        // different indices stays.
        if (i0 != i1 && i1 != i2 && i2 != i0) {
            ++j;
            continue;
        }
        const std::size_t last = triangles - removed - 1;
        for (tsn::UIntVector* array : parallel) copyTriangle(*array, 3, last, j);
        if (moveMaterials) faceMaterials[j] = faceMaterials[last];
        if (movePolygons) polygonIds[j] = polygonIds[last];
        ++removed;
    }
    if (removed == 0) return;
    for (tsn::UIntVector* array : parallel) array->resize(array->size() - 3 * removed);
    if (moveMaterials) faceMaterials.resize(triangles - removed);
    if (movePolygons) polygonIds.resize(triangles - removed);
    // Face normals and areas are derived and rebuilt on demand.
    faceNormals.clear();
    faceAreas.clear();
    const IntSetting* level = getIntSetting(IntSettingId::LoggingInfoLevel);
    // The configured level is clamped to its own range before the comparison. Without the setting
    // nothing is logged.
    if (level && std::clamp(level->value, level->minValue, level->maxValue) >= 4) {
        logInfo(3) << "Removed " << removed << " degenerate triangles." << std::endl;
    }
}

void Mesh::removeInvalidTriangles() {
    // Every per-corner index array that runs parallel to the position
    // indices, with the number of elements its indices may address.
    struct CornerArray {
        tsn::UIntVector* indices;
        std::size_t elements;
    };
    // Besides the positions, only arrays that pass their consistency test are listed. An array
    // left out here is neither checked nor shortened.
    std::vector<CornerArray> arrays{{&indices, vertexCount()}};
    if (hasConsistentNormals()) arrays.push_back({&normalIndices, normals.size() / 3});
    if (hasConsistentTangents()) arrays.push_back({&tangentIndices, tangents.size() / 3});
    for (std::size_t i = 0; i < uvSets.size(); ++i) {
        if (hasConsistentUVSet(i)) arrays.push_back({&uvIndexSets[i], uvSets[i].size() / 2});
    }
    const std::size_t triangles = indices.size() / 3;
    std::vector<bool> keep(triangles, true);
    std::size_t dropped = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        for (const CornerArray& array : arrays) {
            const std::uint32_t* corner = array.indices->data() + 3 * t;
            if (corner[0] >= array.elements || corner[1] >= array.elements || corner[2] >= array.elements) {
                // A bad index in any one array removes the triangle from all of them, which keeps
                // the corner arrays parallel.
                keep[t] = false;
            }
        }
        dropped += keep[t] ? 0 : 1;
    }
    if (dropped == 0) return;
    logWarning(2) << "Input data seems to be corrupted, as it contains invalid vertex indices. The result may look "
                     "unexpected."
                  << std::endl;
    // Kept triangles move forward in their old order. The write position never passes the read
    // position, so no triangle is overwritten before it is read: with triangles 0 and 2 kept out
    // of three, triangle 2 moves to slot 1.
    auto compactTriangles = [&](auto& array, std::size_t perTriangle) {
        std::size_t to = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (keep[t]) copyTriangle(array, perTriangle, t, to++);
        }
        array.resize(perTriangle * to);
    };
    // Corner arrays, and the per-face arrays, lose the same triangles.
    for (const CornerArray& array : arrays) compactTriangles(*array.indices, 3);
    // The variable triangles still holds the count from before the corner arrays shrank, which is
    // the length a matching per-face array has at this point.
    if (faceMaterials.size() == triangles) compactTriangles(faceMaterials, 1);
    if (polygonIds.size() == triangles) compactTriangles(polygonIds, 1);
    faceNormals.clear();
    faceAreas.clear();
}

void Mesh::removeUnusedVertices() {
    // This has to come first. If the compaction below met an invalid triangle, it would shorten
    // just the one index array it works on, and the others would fall out of step.
    removeInvalidTriangles();
    const VertexChannels channels = vertexChannels(*this);
    // Like the channel flags, this is decided before the positions shrink, because afterwards the
    // old quality length would no longer match the vertex count.
    const bool withQuality = !quality.empty() && quality.size() == vertexCount();
    {
        std::vector<std::uint32_t> kept;
        planCompaction(vertexCount(), indices, kept);
        gatherElements(*positions, 3, kept);
        if (channels.colors) gatherElements(colors, 4, kept);
        if (withQuality) gatherElements(quality, 1, kept);
        if (channels.joints) gatherElements(jointIndices, 4, kept);
        if (channels.weights) gatherElements(jointWeights, 4, kept);
    }
    // Normals, tangents and UV sets have index arrays of their own, so each is compacted by its
    // own use and not by that of the positions.
    if (!normals.empty() && normalIndices.size() == indices.size()) compactIndexedValues(normals, 3, normalIndices);
    if (hasConsistentTangents()) compactIndexedValues({&tangents, &bitangents}, {3, 3}, tangentIndices);
    for (std::size_t i = 0; i < uvSets.size(); ++i) {
        if (hasConsistentUVSet(i)) compactIndexedValues(uvSets[i], 2, uvIndexSets[i]);
    }
}

// After attributes are cleared according to keep, the steps and their order are those of
// cleanupMesh.
void Mesh::cleanupForCompact(bool keep) {
    clearAttributes(false, !keep, !keep, false);
    weldAttributes();
    removeDegenerateTriangles();
    removeUnusedVertices();
}

// Each step prepares the next. Welding gives equal vertices one index, which exposes collapsed
// triangles as degenerate; removing those can leave vertices without a user, and the last step
// drops them.
void cleanupMesh(Mesh& mesh) {
    mesh.weldAttributes();
    mesh.removeDegenerateTriangles();
    mesh.removeUnusedVertices();
}

} // namespace tsnx
