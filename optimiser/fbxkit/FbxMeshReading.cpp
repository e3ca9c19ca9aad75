/*
 * Turns a mesh record into control points, polygons and layer elements, and keeps the elements in
 * step when polygons are later replaced. Points and polygons are read first, because an element is
 * accepted by comparing its entry count with theirs. Value arrays are freed from the record as
 * soon as they are copied, so a record can be read only once. Polygons with bad indices are
 * removed last, through the same source lists that rebuildPolygons offers to other callers: for
 * each new corner or polygon, the position of the old one it comes from.
 */
#include "fbxkit/FbxMeshReading.h"
#include "fbxkit/FbxRecord.h"

#include <algorithm>
#include <climits>

namespace fbxkit {
namespace {

// A missing or unknown mapping becomes eNone, whose entry count is not checked. Three spellings
// are accepted for mapping by control point.
FbxLayerElement::EMappingMode mappingOf(const FbxRecord& element) {
    const FbxRecord* r = element.find("MappingInformationType");
    const std::string m = r && r->value(0) ? r->value(0)->text : std::string();
    if (m == "ByVertex" || m == "ByVertice" || m == "ByControlPoint") return FbxLayerElement::eByControlPoint;
    if (m == "ByPolygonVertex") return FbxLayerElement::eByPolygonVertex;
    if (m == "ByPolygon") return FbxLayerElement::eByPolygon;
    if (m == "ByEdge") return FbxLayerElement::eByEdge;
    if (m == "AllSame") return FbxLayerElement::eAllSame;
    return FbxLayerElement::eNone;
}

FbxLayerElement::EReferenceMode referenceOf(const FbxRecord& element) {
    const FbxRecord* r = element.find("ReferenceInformationType");
    const std::string m = r && r->value(0) ? r->value(0)->text : std::string();
    if (m == "IndexToDirect" || m == "Index") return FbxLayerElement::eIndexToDirect;
    // A missing or unknown mode is read as direct, so the values themselves are then counted
    // against the mapping.
    return FbxLayerElement::eDirect;
}

FbxArray<int> intArray(const FbxRecord* r) {
    FbxArray<int> out;
    const FbxValue* v = r ? r->value(0) : nullptr;
    if (!v) return out;
    // Clamping keeps an oversized 64-bit index large instead of letting it wrap to a small,
    // valid-looking one; the range test at the end of readMeshRecord can then catch it.
    auto clampInt = [](std::int64_t x) { return x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : int(x); };
    if (v->type == 'i' || v->type == 'l' || v->type == 'b') {
        out.resize(v->integers.size());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = clampInt(v->integers[i]);
    } else {
        for (std::int64_t x : v->integerArray()) out.push_back(clampInt(x));
    }
    return out;
}

// Frees the value array of a record once its entries are copied.
void release(FbxRecord* r) {
    if (r)
        for (FbxValue& v : r->values) v.releaseArray();
}

// Real arrays are used in place; other values are converted.
const FbxArray<double>& realArray(const FbxRecord* r, FbxArray<double>& scratch) {
    // The result refers either to the record's own array or to scratch, so the caller must be done
    // with it before releasing the record or using scratch again.
    const FbxValue* v = r ? r->value(0) : nullptr;
    if (v && (v->type == 'd' || v->type == 'f')) return v->reals;
    scratch.clear();
    if (v)
        for (double x : v->realArray()) scratch.push_back(x);
    return scratch;
}

// The number of entries the element's mapping needs; -1 for mappings whose
// entries the layer does not check (none, by edge).
long long neededEntries(FbxLayerElement::EMappingMode mapping, const FbxMesh& mesh) {
    switch (mapping) {
    case FbxLayerElement::eByControlPoint: return mesh.GetControlPointsCount();
    case FbxLayerElement::eByPolygonVertex: return mesh.GetPolygonVertexCount();
    case FbxLayerElement::eByPolygon: return mesh.GetPolygonCount();
    case FbxLayerElement::eAllSame: return 1;
    default: return -1;
    }
}

// Whether the element's entries fit its mapping (all-same needs at least one).
bool fits(FbxLayerElement::EMappingMode mapping, std::size_t entries, const FbxMesh& mesh) {
    const long long needed = neededEntries(mapping, mesh);
    // A mapping without a known count accepts any number of entries, even none.
    if (needed < 0) return true;
    if (mapping == FbxLayerElement::eAllSame) return entries >= 1;
    return (long long)entries == needed;
}

// Decides whether an element is kept, adding a detail text when it is not. What must match the
// mapping is the number of values in direct mode, but the number of indices in indexed mode, where
// the values may be fewer or more.
template <typename Element>
bool checkElement(const Element& e, const FbxMesh& mesh, const char* kind, std::vector<std::string>& details) {
    const std::size_t entries = e.reference == FbxLayerElement::eDirect ? e.direct.items.size() : e.index.items.size();
    if (e.reference == FbxLayerElement::eDirect && !e.hasDirect) return true; // reported when read
    if (fits(e.mapping, entries, mesh)) return true;
    details.push_back(std::string(kind) + " element '" + e.name + "' of mesh '" + mesh.name + "' has " +
                      std::to_string(entries) + " entries, its mapping needs " +
                      std::to_string(neededEntries(e.mapping, mesh)) + "; it was left out");
    return false;
}

// The new array is sized without zeroing: every entry is written below.
template <typename T>
void select(FbxArray<T>& items, const FbxArray<int>& sources) {
    // Sources may repeat, skip or reorder entries: items a, b, c, d with sources 0, 1, 2, 0, 2, 3
    // become a, b, c, a, c, d, as when a quad is split into two triangles. Each source must be a
    // valid index into the old items.
    FbxArray<T> out(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) out[i] = items[std::size_t(sources[i])];
    items.swap(out);
}

template <typename T>
void remapElement(FbxLayerElementTemplate<T>& e, const FbxArray<int>& corners, const FbxArray<int>& polygons) {
    const FbxArray<int>* sources = e.mapping == FbxLayerElement::eByPolygonVertex ? &corners
                                      : e.mapping == FbxLayerElement::eByPolygon     ? &polygons
                                                                                     : nullptr;
    // Other mappings do not depend on corners or polygons: control points keep their numbers, and
    // an all-same entry serves any polygon.
    if (!sources) return;
    if (e.reference == FbxLayerElement::eDirect) {
        if (e.hasDirect) select(e.direct.items, *sources);
    } else {
        // In indexed mode only the indices move; the values they refer to stay as they are and may
        // be shared.
        select(e.index.items, *sources);
    }
}

} // namespace

// Replaces the polygons of a mesh and carries its elements along. cornerSources holds positions in
// the old corner list, not control point numbers, and starts needs a leading 0 and one end per
// polygon, or to be empty when there are none.
void rebuildPolygons(FbxMesh& mesh, const FbxArray<int>& cornerSources, FbxArray<int> starts,
                     const FbxArray<int>& polygonSources) {
    select(mesh.polygonVertices, cornerSources);
    mesh.polygonStarts = std::move(starts);
    remapElements(mesh, cornerSources, polygonSources);
}

// Materials are not looked at, because readMeshRecord keeps none that are mapped by polygon
// corner.
bool hasPolygonVertexElements(const FbxMesh& mesh) {
    auto byCorner = [](const FbxLayerElement& e) { return e.mapping == FbxLayerElement::eByPolygonVertex; };
    return std::any_of(mesh.normalElements.begin(), mesh.normalElements.end(), byCorner) ||
           std::any_of(mesh.uvElements.begin(), mesh.uvElements.end(), byCorner);
}

void remapElements(FbxMesh& mesh, const FbxArray<int>& cornerSources, const FbxArray<int>& polygonSources) {
    for (auto& e : mesh.normalElements) remapElement(e, cornerSources, polygonSources);
    for (auto& e : mesh.uvElements) remapElement(e, cornerSources, polygonSources);
    // Material entries are held as indices whatever the file states, so there are no direct values
    // to move.
    for (auto& e : mesh.materialElements)
        if (e.mapping == FbxLayerElement::eByPolygon) select(e.index.items, polygonSources);
}

// Fills an empty mesh from its record. Problems go to details as text, and the reading goes on
// with what is usable; warnings gets an entry only when polygons are dropped.
void readMeshRecord(FbxRecord& record, FbxMesh& mesh, std::vector<std::string>& details,
                    std::vector<std::string>& warnings) {
    FbxArray<double> scratch;
    FbxRecord* vertexRecord = record.find("Vertices");
    const FbxArray<double>& vertices = realArray(vertexRecord, scratch);
    if (vertices.size() % 3 != 0)
        details.push_back("mesh '" + mesh.name + "' has a vertex array whose size is not a multiple of 3");
    mesh.controlPoints.reserve(vertices.size() / 3);
    // A trailing incomplete triple is ignored: 10 values give 3 points.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
        mesh.controlPoints.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2], 0);
    release(vertexRecord);

    // Negative entries (bitwise complement) end a polygon.
    FbxRecord* polygonRecord = record.find("PolygonVertexIndex");
    mesh.polygonVertices = intArray(polygonRecord);
    release(polygonRecord);
    FbxArray<int>& marked = mesh.polygonVertices;
    // The two extra places are for the leading 0 and for a last polygon without an end mark, so
    // the pushes below do not reallocate.
    mesh.polygonStarts.reserve(std::size_t(std::count_if(marked.begin(), marked.end(), [](int v) { return v < 0; })) + 2);
    mesh.polygonStarts.push_back(0);
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i] < 0) {
            // Indices 0, 1, 2, -4 become 0, 1, 2, 3, since ~-4 is 3, and the next polygon starts
            // at 4. The complement is used because a plain minus could not mark index 0.
            marked[i] = ~marked[i];
            mesh.polygonStarts.push_back(int(i + 1));
        }
    if (mesh.polygonStarts.back() != int(mesh.polygonVertices.size())) {
        details.push_back("mesh '" + mesh.name + "' has a last polygon without its end mark");
        // The open polygon is closed at the end of the array: 0, 1, 2, -4, 4, 5 gives the starts
        // 0, 4, 6.
        mesh.polygonStarts.push_back(int(mesh.polygonVertices.size()));
    }
    // A lone 0 means there were no corners; a mesh without polygons is kept with no starts at all.
    if (mesh.polygonStarts.size() == 1) mesh.polygonStarts.clear();

    for (FbxRecord& child : record.children) {
        if (child.name == "LayerElementNormal") {
            FbxLayerElementNormal e;
            e.mapping = mappingOf(child);
            e.reference = referenceOf(child);
            if (const FbxRecord* n = child.find("Name"); n && n->value(0)) e.name = n->value(0)->text;
            if (FbxRecord* values = child.find("Normals")) {
                const FbxArray<double>& v = realArray(values, scratch);
                // Set even when the array is empty, which tells an empty array from a missing one.
                e.hasDirect = true;
                e.direct.items.reserve(v.size() / 3);
                for (std::size_t i = 0; i + 2 < v.size(); i += 3) e.direct.items.emplace_back(v[i], v[i + 1], v[i + 2], 0);
                release(values);
            }
            FbxRecord* indices = child.find("NormalsIndex");
            e.index.items = intArray(indices);
            release(indices);
            if (checkElement(e, mesh, "normal", details)) mesh.normalElements.push_back(std::move(e));
        } else if (child.name == "LayerElementUV") {
            FbxLayerElementUV e;
            e.mapping = mappingOf(child);
            e.reference = referenceOf(child);
            if (const FbxRecord* n = child.find("Name"); n && n->value(0)) e.name = n->value(0)->text;
            if (FbxRecord* values = child.find("UV")) {
                const FbxArray<double>& v = realArray(values, scratch);
                e.hasDirect = true;
                e.direct.items.reserve(v.size() / 2);
                for (std::size_t i = 0; i + 1 < v.size(); i += 2) e.direct.items.emplace_back(v[i], v[i + 1]);
                release(values);
            }
            FbxRecord* indices = child.find("UVIndex");
            e.index.items = intArray(indices);
            release(indices);
            if (checkElement(e, mesh, "UV", details)) mesh.uvElements.push_back(std::move(e));
        } else if (child.name == "LayerElementMaterial") {
            FbxLayerElementMaterial e;
            e.mapping = mappingOf(child);
            // The entries of "Materials" are themselves indices, so the file's reference mode is
            // not consulted.
            e.reference = FbxLayerElement::eIndexToDirect;
            if (const FbxRecord* n = child.find("Name"); n && n->value(0)) e.name = n->value(0)->text;
            FbxRecord* indices = child.find("Materials");
            e.index.items = intArray(indices);
            release(indices);
            // Materials mapped by control point or by corner are refused even when their count
            // fits; those by polygon need one entry per polygon, and all-same needs at least one.
            if (fits(e.mapping, e.index.items.size(), mesh) && !(e.mapping == FbxLayerElement::eByControlPoint ||
                                                                 e.mapping == FbxLayerElement::eByPolygonVertex))
                mesh.materialElements.push_back(std::move(e));
            else
                details.push_back("material element of mesh '" + mesh.name + "' does not fit its mapping; it was left out");
        }
    }

    // Polygons that name control points the mesh does not have are dropped.
    const int points = mesh.GetControlPointsCount();
    // Only the upper bound needs testing, since decoding the end marks left no negative index.
    // Meshes with good indices leave here without any copying.
    if (std::all_of(mesh.polygonVertices.begin(), mesh.polygonVertices.end(), [&](int v) { return v < points; })) return;
    // This waits until the elements are read, because their counts were checked against the
    // polygons as stored in the file; dropping earlier would make good elements seem too long.
    FbxArray<int> corners, starts{0}, polygons;
    bool dropped = false;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        bool inside = true;
        // One bad corner drops the whole polygon. With 4 control points and the triangles 0, 1, 2
        // and 2, 3, 9, the second goes, leaving corners 0, 1, 2, starts 0, 3 and polygons 0.
        for (int c = mesh.polygonStarts[std::size_t(p)]; c < mesh.polygonStarts[std::size_t(p) + 1]; ++c)
            inside = inside && mesh.polygonVertices[std::size_t(c)] < points;
        if (!inside) {
            dropped = true;
            continue;
        }
        for (int c = mesh.polygonStarts[std::size_t(p)]; c < mesh.polygonStarts[std::size_t(p) + 1]; ++c) corners.push_back(c);
        starts.push_back(int(corners.size()));
        polygons.push_back(p);
    }
    if (dropped) {
        details.push_back("mesh '" + mesh.name + "' has polygon vertex indices outside its " +
                          std::to_string(points) + " control points");
        warnings.push_back("FBX: mesh '" + mesh.name +
                           "' has polygons with vertex indices outside its control points; they were dropped.");
        // When nothing survives, the leading 0 is removed too, giving the same form as a mesh read
        // without polygons.
        if (polygons.empty()) starts.clear();
        rebuildPolygons(mesh, corners, starts, polygons);
    }
}

} // namespace fbxkit
