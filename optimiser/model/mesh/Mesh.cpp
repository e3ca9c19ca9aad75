/*
 * Implements the mesh's copying, UV set bookkeeping, attribute clearing, material assignment,
 * attribute views and OBJ dump. Values and their index arrays are separate members, so the methods
 * that add or drop an attribute change both together. Materials come either from one index for the
 * whole mesh or from a list per triangle, and a non-empty list takes precedence when they are
 * collected. The views hold pointers into the mesh's own arrays, so they must be filled again
 * after the UV lists are resized and must not outlive the mesh.
 */
#include "mesh/Mesh.h"

#include <fstream>

namespace tsnx {

Mesh::Mesh() : positions(std::make_shared<tsn::DoubleVector>()) {}

// Positions sit behind a shared pointer, so they are cloned here; copying the pointer would let
// edits to one mesh move the vertices of the other. The source must still own its positions, which
// a moved-from mesh does not.
Mesh::Mesh(const Mesh& other)
    : nonTriangular(0),
      materialIndex(other.materialIndex),
      name(other.name),
      positions(std::make_shared<tsn::DoubleVector>(*other.positions)),
      indices(other.indices),
      normals(other.normals),
      normalIndices(other.normalIndices),
      colors(other.colors),
      quality(other.quality),
      tangents(other.tangents),
      bitangents(other.bitangents),
      tangentIndices(other.tangentIndices),
      faceMaterials(other.faceMaterials),
      faceNormals(other.faceNormals),
      faceAreas(other.faceAreas),
      jointIndices(other.jointIndices),
      jointWeights(other.jointWeights),
      uvSets(other.uvSets),
      uvIndexSets(other.uvIndexSets) {}

Mesh& Mesh::operator=(const Mesh& other) {
    if (this == &other) return *this;
    // Going through the copy constructor gives assignment the same rules about what is left out,
    // and the old contents survive if copying throws.
    Mesh copy(other);
    *this = std::move(copy);
    return *this;
}

tsn::DoubleVector& Mesh::getOrCreateUVSet(std::size_t i) {
    // Both lists grow together, and any gap is filled with empty sets: asking for set 2 of a mesh
    // with none creates sets 0, 1 and 2. Growth can move the sets in memory, so references
    // obtained earlier may dangle.
    if (i >= uvSets.size()) {
        uvSets.resize(i + 1);
        uvIndexSets.resize(i + 1);
    }
    return uvSets[i];
}

tsn::UIntVector& Mesh::getOrCreateUVIndices(std::size_t i) {
    if (i >= uvIndexSets.size()) {
        uvSets.resize(i + 1);
        uvIndexSets.resize(i + 1);
    }
    return uvIndexSets[i];
}

tsn::DoubleVector* Mesh::getUVSet(std::size_t i) { return i < uvSets.size() ? &uvSets[i] : nullptr; }
const tsn::DoubleVector* Mesh::getUVSet(std::size_t i) const { return i < uvSets.size() ? &uvSets[i] : nullptr; }
const tsn::DoubleVector* Mesh::getUVSet(std::size_t i, std::size_t& count) const {
    count = uvSets.size();
    return getUVSet(i);
}
tsn::UIntVector* Mesh::getUVIndices(std::size_t i) { return i < uvIndexSets.size() ? &uvIndexSets[i] : nullptr; }
const tsn::UIntVector* Mesh::getUVIndices(std::size_t i) const {
    return i < uvIndexSets.size() ? &uvIndexSets[i] : nullptr;
}
const tsn::UIntVector* Mesh::getUVIndices(std::size_t i, std::size_t& count) const {
    count = uvIndexSets.size();
    return getUVIndices(i);
}

std::size_t Mesh::addUVSet() {
    uvSets.emplace_back();
    uvIndexSets.emplace_back();
    return uvSets.size() - 1;
}

void Mesh::truncateUVSets(std::size_t n) {
    // A count of 0 leaves every set in place rather than removing them all.
    if (n == 0 || n >= uvSets.size()) return;
    std::vector<tsn::DoubleVector> values(uvSets.begin(), uvSets.begin() + std::ptrdiff_t(n));
    std::vector<tsn::UIntVector> indexArrays(uvIndexSets.begin(),
                                             uvIndexSets.begin() + std::ptrdiff_t(std::min(n, uvIndexSets.size())));
    uvSets.swap(values);
    uvIndexSets.swap(indexArrays);
}

// Later sets move down by one, so any set number above i that a caller holds must be lowered.
void Mesh::removeUVSet(std::size_t i) {
    if (i >= uvSets.size()) return;
    uvSets.erase(uvSets.begin() + std::ptrdiff_t(i));
    if (i < uvIndexSets.size()) uvIndexSets.erase(uvIndexSets.begin() + std::ptrdiff_t(i));
}

void Mesh::clearAttributes(bool clearPositions, bool clearNormals, bool clearUVSets, bool clearMaterial) {
    if (clearPositions) {
        positions->clear();
        indices.clear();
    }
    if (clearNormals) {
        normals.clear();
        normalIndices.clear();
    }
    if (clearUVSets) {
        uvSets.clear();
        uvIndexSets.clear();
    } else {
        // Even when UV sets are to be kept, only set 0 survives.
        if (uvSets.size() >= 2) uvSets.resize(1);
        if (uvIndexSets.size() >= 2) uvIndexSets.resize(1);
    }
    colors.clear();
    quality.clear();
    tangents.clear();
    bitangents.clear();
    tangentIndices.clear();
    if (clearMaterial) {
        faceMaterials.clear();
        materialIndex = -1;
    }
    faceNormals.clear();
    faceAreas.clear();
}

void Mesh::clearUVSetsAndTangents() {
    uvSets.clear();
    uvIndexSets.clear();
    removeTangents();
}

// Tangent frames depend on the normals, so they go as well.
void Mesh::removeNormals() {
    normals.clear();
    normalIndices.clear();
    removeTangents();
}

void Mesh::removeTangents() {
    tangents.clear();
    bitangents.clear();
    tangentIndices.clear();
}

void Mesh::setMaterial(std::int32_t m) {
    // Per-triangle ids would otherwise still override the new index.
    faceMaterials.clear();
    materialIndex = m;
}

void Mesh::replaceMaterialIndex(std::int32_t from, std::int32_t to) {
    if (materialIndex == from) materialIndex = to;
    if (from > 0 && to > 0) {
        for (auto& entry : faceMaterials) {
            if (entry == std::uint32_t(from)) entry = std::uint32_t(to);
        }
    }
}

bool Mesh::hasSingleMaterial() const { return materialIndex != -1 && faceMaterials.empty(); }

void Mesh::simplifyFaceMaterials() {
    if (faceMaterials.empty()) return;
    const std::uint32_t first = faceMaterials[0];
    for (std::uint32_t entry : faceMaterials) {
        if (entry != first) return;
    }
    // Every entry matched, so {2, 2, 2} becomes an empty list with materialIndex 2. A mixed list
    // returns above unchanged.
    faceMaterials.clear();
    materialIndex = std::int32_t(first);
}

void Mesh::collectMaterialIndices(std::vector<std::int32_t>& out) const {
    if (faceMaterials.empty()) {
        if (materialIndex >= 0) out.push_back(materialIndex);
        return;
    }
    // The set removes repeats and sorts, and skipping runs of equal ids saves lookups: {5, 5, 2,
    // 5} appends 2, 5. Entries already in out are kept and not compared.
    std::set<std::int32_t> seen;
    bool haveLast = false;
    std::uint32_t last = 0;
    for (std::uint32_t entry : faceMaterials) {
        if (haveLast && entry == last) continue;
        seen.insert(std::int32_t(entry));
        last = entry;
        haveLast = true;
    }
    out.insert(out.end(), seen.begin(), seen.end());
}

namespace {

// Gives the view a null pointer for an absent attribute, so its reader need not tell an empty
// array from a missing one.
template <typename T>
const T* unlessEmpty(const T& array) {
    return array.empty() ? nullptr : &array;
}

} // namespace

void Mesh::fillAttributeView(tsn::MeshRecord& view) const {
    view.indices = &indices;
    view.positions = positions.get();
    view.normalIndices = unlessEmpty(normalIndices);
    view.normals = unlessEmpty(normals);
    view.tangentIndices = unlessEmpty(tangentIndices);
    view.tangents = unlessEmpty(tangents);
    view.bitangents = unlessEmpty(bitangents);
    view.channels[0].values = unlessEmpty(colors);
    view.channels[0].componentCount = colors.empty() ? 1 : 4;
    view.channels[0].kind = 1;
    view.faceMaterials = unlessEmpty(faceMaterials);
    view.materialIndex = materialIndex;
}

void Mesh::fillAttributeView(tsn::MeshRecord& view) {
    // The cast selects the const overload; without it this function would call itself endlessly.
    static_cast<const Mesh&>(*this).fillAttributeView(view);
    for (std::size_t k = 0; k < 8; ++k) {
        view.uvSets[k] = {};
        if (k < uvSets.size()) {
            view.uvSets[k].values = &uvSets[k];
            view.uvSets[k].indices = k < uvIndexSets.size() ? &uvIndexSets[k] : nullptr;
        }
    }
}

void Mesh::fillAttributeView(tsn::MeshRecord& view, std::size_t k) const {
    fillAttributeView(view);
    // The shared fill leaves the UV pairs untouched, so leftovers from an earlier use of the view
    // are wiped first. With k = 3, set 3 then appears in place 0; a k beyond the last set leaves
    // all pairs empty.
    for (auto& pair : view.uvSets) pair = {};
    if (k < uvSets.size()) {
        view.uvSets[0].values = &uvSets[k];
        view.uvSets[0].indices = k < uvIndexSets.size() ? &uvIndexSets[k] : nullptr;
    }
}

void Mesh::writeObj(const std::string& path) const {
    std::ofstream out(path);
    if (!out) return;
    for (std::size_t v = 0; v < vertexCount(); ++v) {
        out << "v " << (*positions)[3 * v] << " " << (*positions)[3 * v + 1] << " " << (*positions)[3 * v + 2] << "\n";
    }
    for (std::size_t t = 0; t < triangleCount(); ++t) {
        // OBJ counts vertices from 1, so triangle 0, 1, 2 is written as f 1 2 3.
        out << "f " << indices[3 * t] + 1 << " " << indices[3 * t + 1] + 1 << " " << indices[3 * t + 2] + 1 << "\n";
    }
}

} // namespace tsnx
