// One UsdGeomMesh into a mesh: positions, triangles (quads split along the
// diagonal from their first vertex, meshes with larger polygons fanned as a
// whole), normals, the double-sided flag and one UV set. Triangles that name
// a point the mesh does not have are dropped with one warning.
#include "base/GeneratedValues.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/HdMesh.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

namespace tsnx {
namespace {

using namespace usdkit;

VtArray<int> hydraTriangles(const VtArray<int>& counts, const VtArray<int>& indices) {
    HdMeshTopology topology(PxOsdOpenSubdivTokens->none, PxOsdOpenSubdivTokens->rightHanded, counts, indices);
    VtArray<GfVec3i> triangles;
    HdMeshUtil(&topology, SdfPath("/mesh")).ComputeTriangleIndices(&triangles, nullptr);
    VtArray<int> flat;
    flat.reserve(triangles.size() * 3);
    for (const auto& t : triangles) flat.insert(flat.end(), {t[0], t[1], t[2]});
    return flat;
}

// Every index below limit (negative ones are not). The comparisons run
// without a branch over blocks of indices, so that they vectorise; a block
// with an index outside ends the search.
bool indicesBelow(const tsn::UIntVector& indices, std::size_t limit) {
    if (limit > std::numeric_limits<std::uint32_t>::max()) return true;
    const auto bound = static_cast<std::uint32_t>(limit);
    const std::uint32_t* index = indices.data();
    constexpr std::size_t block = 4096;
    for (std::size_t begin = 0; begin < indices.size(); begin += block) {
        const std::size_t end = std::min(indices.size(), begin + block);
        std::uint32_t outside = 0;
        for (std::size_t k = begin; k < end; ++k) outside |= index[k] >= bound ? 1u : 0u;
        if (outside) return false;
    }
    return true;
}

// Marks each triangle whose corners all lie below pointCount (negative
// indices were stored as large ones).
void markTrianglesInsidePoints(const tsn::UIntVector& corners, std::size_t pointCount, std::vector<bool>& kept) {
    const std::size_t triangles = corners.size() / 3;
    kept.assign(triangles, true);
    for (std::size_t t = 0; t < triangles; ++t)
        if (corners[3 * t] >= pointCount || corners[3 * t + 1] >= pointCount || corners[3 * t + 2] >= pointCount)
            kept[t] = false;
}

// Keeps the marked triangles' entries (width values per triangle), in order.
void keepTriangles(tsn::UIntVector& values, std::size_t width, const std::vector<bool>& kept) {
    std::size_t to = 0;
    for (std::size_t t = 0; t < kept.size(); ++t) {
        if (!kept[t]) continue;
        for (std::size_t k = 0; k < width; ++k) values[to + k] = values[t * width + k];
        to += width;
    }
    values.resize(to);
}

// Sets the faces' triangle, quad and other counts and returns the number of
// corners the counts claim (negative counts claim none). The counts are
// tallied without branches, block by block into sums of the counts' own
// width, a loop the compiler vectorises.
std::size_t tallyFaces(const VtArray<int>& counts, UsdFaceInfo& faces) {
    std::size_t corners = 0, triangles = 0, quads = 0;
    const int* count = counts.data();
    constexpr std::size_t block = 4096;
    for (std::size_t begin = 0; begin < counts.size(); begin += block) {
        const std::size_t end = std::min(counts.size(), begin + block);
        std::uint32_t blockTriangles = 0, blockQuads = 0;
        std::int64_t blockCorners = 0;
        for (std::size_t k = begin; k < end; ++k) {
            const int c = count[k];
            blockTriangles += c == 3;
            blockQuads += c == 4;
            blockCorners += std::max(c, 0);
        }
        triangles += blockTriangles;
        quads += blockQuads;
        corners += static_cast<std::size_t>(blockCorners);
    }
    faces.triangleCount = triangles;
    faces.quadCount = quads;
    faces.otherCount = counts.size() - triangles - quads;
    return corners;
}

// Appends 0, 1, ..., count - 1 in one pass, without zero-filling first.
template <typename T>
void appendCount(std::vector<T>& to, std::size_t count) {
    tsn::appendGenerated(to, count, [](std::size_t i) { return static_cast<T>(i); });
}

} // namespace

void triangulateUsdFaces(const VtArray<int>& counts, std::span<const int> indices, tsn::UIntVector& out,
                         UsdFaceInfo* faces) {
    if (faces) {
        if (faces->polygonIds) faces->polygonIds->clear();
        faces->firstTriangle.clear();
    }
    if (counts.empty()) {
        for (int i : indices) out.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    // Room for every triangle up front (an upper bound when the counts
    // run past the indices).
    std::size_t triangles = 0, faceCount = 0;
    for (int n : counts) {
        if (n == 3 || n == 4) {
            triangles += static_cast<std::size_t>(n - 2);
            ++faceCount;
        }
    }
    // Only triangles, all with their corners: the corners are the indices
    // as they are, and face f is triangle f.
    if (triangles == counts.size() && faceCount == counts.size() && indices.size() / 3 >= counts.size()) {
        const auto* corners = reinterpret_cast<const std::uint32_t*>(indices.data());
        out.append(corners, 3 * counts.size());
        if (faces) {
            if (faces->polygonIds) appendCount(faces->polygonIds->vec(), counts.size());
            appendCount(faces->firstTriangle, counts.size());
        }
        return;
    }
    // The corners are written in place and the arrays cut to what was
    // written (an upper bound was reserved).
    triangles = std::min(triangles, indices.size());
    faceCount = std::min(faceCount, indices.size());
    const std::size_t firstCorner = out.size();
    out.resize(firstCorner + triangles * 3);
    std::uint32_t* corner = out.data() + firstCorner;
    std::uint32_t* ids = nullptr;
    if (faces) {
        if (faces->polygonIds) {
            faces->polygonIds->resize(triangles);
            ids = faces->polygonIds->data();
        }
        faces->firstTriangle.resize(faceCount);
    }
    std::uint64_t* first = faces ? faces->firstTriangle.data() : nullptr;
    std::size_t offset = 0, kept = 0;
    std::uint64_t t = 0;
    for (std::size_t f = 0; f < counts.size(); ++f) {
        int n = counts[f];
        if (n < 0) break;
        if (static_cast<std::size_t>(n) > indices.size() - std::min(offset, indices.size())) break;
        const int* c = indices.data() + offset;
        if (n == 3) {
            corner[0] = static_cast<std::uint32_t>(c[0]);
            corner[1] = static_cast<std::uint32_t>(c[1]);
            corner[2] = static_cast<std::uint32_t>(c[2]);
            corner += 3;
            if (ids) *ids++ = static_cast<std::uint32_t>(f);
            if (first) first[kept] = t;
            ++kept;
            t += 1;
        } else if (n == 4) {
            corner[0] = static_cast<std::uint32_t>(c[0]);
            corner[1] = static_cast<std::uint32_t>(c[1]);
            corner[2] = static_cast<std::uint32_t>(c[2]);
            corner[3] = static_cast<std::uint32_t>(c[0]);
            corner[4] = static_cast<std::uint32_t>(c[2]);
            corner[5] = static_cast<std::uint32_t>(c[3]);
            corner += 6;
            if (ids) {
                *ids++ = static_cast<std::uint32_t>(f);
                *ids++ = static_cast<std::uint32_t>(f);
            }
            if (first) first[kept] = t;
            ++kept;
            t += 2;
        }
        offset += static_cast<std::size_t>(n);
    }
    out.resize(firstCorner + 3 * static_cast<std::size_t>(t));
    if (faces) {
        if (faces->polygonIds) faces->polygonIds->resize(static_cast<std::size_t>(t));
        faces->firstTriangle.resize(kept);
    }
}

namespace {

// How a primvar's values map onto a mesh's corners.
// Unknown: none authored; Invalid: one no mesh has.
enum class PrimvarRate { Constant, Uniform, Vertex, FaceVarying, Unknown, Invalid };

PrimvarRate authoredRate(const UsdGeomPrimvar& primvar) {
    const VtValue* authored = primvar.GetAttr().GetMetadata("interpolation");
    if (!authored) return PrimvarRate::Unknown;
    const std::string rate = primvar.GetInterpolation().GetString();
    if (rate == "constant") return PrimvarRate::Constant;
    if (rate == "uniform") return PrimvarRate::Uniform;
    // On a mesh, varying values are interpolated linearly between points:
    // one per point, as vertex ones.
    if (rate == "vertex" || rate == "varying") return PrimvarRate::Vertex;
    if (rate == "faceVarying") return PrimvarRate::FaceVarying;
    return PrimvarRate::Invalid;
}

// The value index of every authored corner, in the order of the authored
// corners: what the rate gives (the corner itself, its point, its face or
// the one value), through the primvar's indices when it has them. Corners
// whose index is missing get an index no value has, which rejects the
// primvar unless the corner's triangle is dropped. False when the counts
// and indices do not fit the rate.
bool primvarCornerValues(PrimvarRate rate, const VtArray<int>& C, std::span<const int> F, std::size_t P,
                         const VtArray<int>* I, VtArray<int>& perCorner) {
    std::size_t corners = 0;
    for (int n : C) corners += static_cast<std::size_t>(std::max(n, 0));
    // Counts that claim more corners than the mesh has give it no triangles
    // (F holds at least the authored corners, fanned or not).
    if (corners > F.size()) return false;
    constexpr int none = -1; // stored as the largest unsigned index
    auto through = [&](std::size_t k) -> int {
        if (!I) return static_cast<int>(std::min<std::size_t>(k, std::numeric_limits<int>::max()));
        return k < I->size() ? (*I)[k] : none;
    };
    perCorner.clear();
    perCorner.reserve(corners);
    switch (rate) {
    case PrimvarRate::FaceVarying:
        if (I && I->size() != corners) return false;
        for (std::size_t c = 0; c < corners; ++c) perCorner.push_back(through(c));
        return true;
    case PrimvarRate::Vertex:
        if (F.size() != corners || (I && I->size() != P)) return false;
        for (int point : F) perCorner.push_back(point >= 0 ? through(static_cast<std::size_t>(point)) : none);
        return true;
    case PrimvarRate::Uniform:
        if (I && I->size() != C.size()) return false;
        for (std::size_t f = 0; f < C.size(); ++f)
            for (int k = 0; k < C[f]; ++k) perCorner.push_back(through(f));
        return true;
    case PrimvarRate::Constant:
        if (I && I->empty()) return false;
        perCorner.assign(corners, through(0));
        return true;
    case PrimvarRate::Unknown:
    case PrimvarRate::Invalid:
        break;
    }
    return false;
}

} // namespace

bool readUsdPrimvarIndices(const UsdGeomPrimvar& primvar, const VtArray<int>* counts, std::span<const int> F,
                           bool hasOtherFaces, std::size_t N, std::size_t P, std::size_t V, tsn::UIntVector& out,
                           const std::vector<bool>* keptTriangles) {
    out.clear();
    if (!counts) return false;
    const VtArray<int>& C = *counts;
    PrimvarRate rate = authoredRate(primvar);
    // Only triangles (the counts are 3s and 4s, and sum to three per face):
    // face-varying indices are the corners as they are, read straight into
    // out. Any other indices take the general way below.
    bool direct = false;
    if ((rate == PrimvarRate::FaceVarying || rate == PrimvarRate::Unknown) && !hasOtherFaces && !C.empty() &&
        N == 3 * C.size()) {
        const UsdAttribute indicesAttr = primvar.GetIndicesAttr();
        direct = indicesAttr.IsValid() && indicesAttr.AppendComponents<int>(out.vec()) && out.size() == N;
        if (!direct) out.clear();
    }
    if (!direct) {
        VtArray<int> I;
        const bool indexed = primvar.GetIndices(&I);
        const VtArray<int>* indices = indexed ? &I : nullptr;
        std::size_t corners = 0;
        for (int n : C) corners += static_cast<std::size_t>(std::max(n, 0));
        if (rate == PrimvarRate::Unknown) {
            // No rate authored: the one the sizes show; indices per corner,
            // else values per point, else values per corner.
            if (indexed && I.size() == corners) rate = PrimvarRate::FaceVarying;
            else if (indexed ? I.size() == P : V == P) rate = PrimvarRate::Vertex;
            else if (!indexed && V == corners) rate = PrimvarRate::FaceVarying;
            else return false;
        }
        VtArray<int> perCorner;
        if (rate == PrimvarRate::Invalid) {
            return false;
        } else if (rate == PrimvarRate::Vertex && hasOtherFaces) {
            // F holds the points of the fanned triangles already.
            if (indexed && I.size() != P) return false;
            for (int point : F)
                out.push_back(static_cast<std::uint32_t>(
                    !indexed ? point : point >= 0 && static_cast<std::size_t>(point) < P ? I[point] : -1));
        } else if (!primvarCornerValues(rate, C, F, P, indices, perCorner)) {
            return false;
        } else if (hasOtherFaces) {
            // The corners' values take the mesh's triangulation.
            for (int i : hydraTriangles(C, perCorner)) out.push_back(static_cast<std::uint32_t>(i));
        } else {
            triangulateUsdFaces(C, perCorner, out, nullptr);
        }
    }
    // The mesh's dropped triangles go from the primvar's corners too; a
    // corner list that does not follow the mesh's triangles cannot.
    if (keptTriangles) {
        if (out.size() != 3 * keptTriangles->size()) {
            out.clear();
            return false;
        }
        keepTriangles(out, 3, *keptTriangles);
    }
    // Corners that name no value reject the primvar.
    if (!indicesBelow(out, V)) {
        out.clear();
        return false;
    }
    return true;
}

bool readUsdMesh(const UsdGeomMesh& schema, const std::shared_ptr<Mesh>& mesh, UsdFaceInfo& faces, bool& doubleSided) {
    mesh->clearAttributes(true, true, true, true);
    if (!schema) return false;
    faces.triangleCount = faces.quadCount = faces.otherCount = 0;
    VtArray<int> counts;
    bool haveCounts = schema.GetFaceVertexCountsAttr().Get(&counts);
    std::size_t N = tallyFaces(counts, faces);
    if (haveCounts && !counts.empty() && faces.triangleCount == 0 && faces.quadCount == 0) {
        logWarning(1) << "Skipping a mesh with no triangles or quads. Higher vertex polygons currently not supported."
                      << std::endl;
        return false;
    }
    if (faces.quadCount > 0 && faces.otherCount == 0) mesh->nonTriangular = 1;
    // The single-precision values go straight into the mesh's doubles.
    tsn::DoubleVector& positions = *mesh->positions;
    const std::size_t positionsBefore = positions.size();
    schema.GetPointsAttr().AppendComponents<GfVec3f>(positions.vec());
    const std::size_t P = (positions.size() - positionsBefore) / 3;
    faces.polygonIds = &mesh->polygonIds;
    // F: the authored corner indices. A mesh of triangles only takes them
    // straight into its triangles, which F then views; else they are read
    // into storage of their own.
    VtArray<int> storedF;
    std::span<const int> F;
    bool haveF = false;
    const bool onlyTriangles = haveCounts && !counts.empty() && faces.triangleCount == counts.size();
    bool cornersRead = false;
    if (onlyTriangles) {
        haveF = schema.GetFaceVertexIndicesAttr().AppendComponents<int>(mesh->indices.vec());
        if (haveF && mesh->indices.size() == N) {
            // Face f is triangle f, as triangulateUsdFaces would record it.
            F = std::span<const int>(reinterpret_cast<const int*>(mesh->indices.data()), N);
            faces.polygonIds->clear();
            faces.firstTriangle.clear();
            appendCount(faces.polygonIds->vec(), counts.size());
            appendCount(faces.firstTriangle, counts.size());
            cornersRead = true;
        } else {
            // Not one per corner: the mesh gets no triangles, as below.
            for (std::uint32_t i : mesh->indices) storedF.push_back(static_cast<int>(i));
            mesh->indices.clear();
        }
    } else {
        haveF = schema.GetFaceVertexIndicesAttr().Get(&storedF);
    }
    if (!cornersRead) F = storedF;
    bool hasOther = faces.otherCount > 0;
    // Meshes with larger polygons are fanned as a whole; the primvars still
    // read the authored counts.
    static const VtArray<int> noCounts;
    const VtArray<int>* faceCounts = &counts;
    if (hasOther && haveF) {
        storedF = hydraTriangles(counts, storedF);
        F = storedF;
        faceCounts = &noCounts;
        N = F.size();
    }
    const VtArray<int>* authoredCounts = haveCounts ? &counts : nullptr;
    // Triangles with a corner outside the points are dropped, from the
    // mesh, its source-face ids, its face ranges and every primvar.
    std::vector<bool> kept;
    const std::vector<bool>* keptTriangles = nullptr;
    if (F.size() == N) {
        if (!cornersRead) triangulateUsdFaces(*faceCounts, F, mesh->indices, &faces);
        if (!indicesBelow(mesh->indices, P)) {
            // F keeps the authored corners while the mesh's triangles go.
            if (cornersRead) {
                storedF.assign(F.begin(), F.end());
                F = storedF;
            }
            markTrianglesInsidePoints(mesh->indices, P, kept);
            keptTriangles = &kept;
            logWarning(1) << "USD mesh '" << schema.GetPrim().GetPath().GetString()
                          << "' has face indices outside its points; those faces were dropped." << std::endl;
            // Each face keeps its range of triangles, now over the kept ones
            // (empty when all of its triangles went).
            std::vector<std::uint64_t> before(kept.size() + 1, 0);
            for (std::size_t t = 0; t < kept.size(); ++t) before[t + 1] = before[t] + (kept[t] ? 1 : 0);
            for (auto& first : faces.firstTriangle) first = before[std::min<std::uint64_t>(first, kept.size())];
            if (mesh->polygonIds.size() == kept.size()) keepTriangles(mesh->polygonIds, 1, kept);
            keepTriangles(mesh->indices, 3, kept);
        }
    }

    // Normals: the attribute, or else a "normals" primvar.
    tsn::DoubleVector normals;
    bool fromAttribute = schema.GetNormalsAttr().AppendComponents<GfVec3f>(normals.vec());
    UsdGeomPrimvar normalPrimvar;
    if (!fromAttribute) {
        normalPrimvar = UsdGeomImageable(schema).GetPrimvar(TfToken("normals"));
        if (normalPrimvar.IsDefined()) normalPrimvar.AppendComponents<GfVec3f>(normals.vec());
    }
    const std::size_t normalCount = normals.size() / 3;
    if (normalCount != 0) {
        bool store = false;
        const PrimvarRate attributeRate = fromAttribute ? authoredRate(UsdGeomPrimvar(schema.GetNormalsAttr()))
                                                        : PrimvarRate::Unknown;
        if (fromAttribute && normalCount == P &&
            (attributeRate == PrimvarRate::Unknown || attributeRate == PrimvarRate::Vertex)) {
            mesh->normalIndices = mesh->indices;
            store = true;
        } else if (fromAttribute) {
            // The attribute's values at the rate its authored interpolation
            // gives (without one they are per point).
            if (attributeRate != PrimvarRate::Unknown)
                store = readUsdPrimvarIndices(UsdGeomPrimvar(schema.GetNormalsAttr()), authoredCounts, F, hasOther, N,
                                              P, normalCount, mesh->normalIndices, keptTriangles);
            if (!store) mesh->normalIndices.clear();
        } else if (readUsdPrimvarIndices(normalPrimvar, authoredCounts, F, hasOther, N, P, normalCount,
                                         mesh->normalIndices, keptTriangles)) {
            store = true;
        } else {
            mesh->normalIndices.clear();
        }
        if (store) mesh->normals = std::move(normals); // the mesh's normals were cleared above
    }

    doubleSided = false;
    bool flag = false;
    if (schema.GetDoubleSidedAttr().Get(&flag)) doubleSided = flag;

    // UV set 0: "st", else "Texture_uv", else the first texture-coordinate primvar.
    UsdGeomImageable imageable(schema);
    UsdGeomPrimvar uv = imageable.GetPrimvar(TfToken("st"));
    if (!uv.IsDefined()) uv = imageable.GetPrimvar(TfToken("Texture_uv"));
    if (!uv.IsDefined()) {
        for (const auto& p : imageable.GetPrimvars()) {
            const std::string type = p.GetTypeName().GetAsToken();
            if (type == "texCoord2f[]" || type == "texCoord2h[]" || type == "texCoord2d[]") {
                uv = p;
                break;
            }
        }
    }
    tsn::DoubleVector coordinates;
    if (uv.IsDefined() && uv.AppendComponents<GfVec2f>(coordinates.vec())) {
        const std::size_t coordinateCount = coordinates.size() / 2;
        std::size_t set = mesh->addUVSet();
        tsn::DoubleVector& values = mesh->getOrCreateUVSet(set);
        values = std::move(coordinates);
        tsn::UIntVector& corners = mesh->getOrCreateUVIndices(set);
        bool ok = readUsdPrimvarIndices(uv, authoredCounts, F, hasOther, N, P, coordinateCount, corners,
                                        keptTriangles);
        if (!ok || corners.empty() || values.empty()) mesh->clearUVSetsAndTangents();
    }
    return true;
}

} // namespace tsnx
