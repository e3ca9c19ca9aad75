// Derived shading data of a mesh: vertex normals, the repair of imported
// normals, face normals, tangent frames, areas and UV extents.
#include "mesh/Mesh.h"

#include "geometry/DuplicateWelding.h"
#include "geometry/TangentSpace.h"
#include "geometry/VertexNormals.h"
#include "mesh/MeshValidation.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <cfloat>
#include <cmath>
#include <ostream>

namespace tsnx {

namespace {

// A missing setting counts as switched off.
bool consistencyChecksOn() {
    const BoolSetting* setting = getBoolSetting(BoolSettingId::GeneralDataConsistencyChecks);
    return setting && setting->value;
}

double hardAngleDeg() {
    const DoubleSetting* setting = getDoubleSetting(DoubleSettingId::GeneralNormalsHardAngleDeg);
    return setting ? setting->value : 60.0;
}

// A failed check is only logged. The data stays as it is and the caller carries on.
void reportIfInvalid(const tsn::UIntVector& indices, const tsn::DoubleVector& values, const char* name) {
    const tsn::Status status = checkAttribute(indices, values, name, 3, false, true);
    if (status.code() != 0) logError(1) << status.message() << std::endl;
}

// The length of the cross product is twice the triangle's area. For (0,0,0), (3,0,0) and (0,4,0)
// the product is (0,0,12), so this returns 12 for an area of 6.
double crossLength(const double* p0, const double* p1, const double* p2) {
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// The user data of the tangent generator's callbacks.
struct TangentSource {
    // The pointer is not owned and not const, because the last callback writes its results into
    // the mesh.
    Mesh* mesh;
    std::size_t set;
};

// The cast relies on userData pointing to a TangentSource, as ensureTangents sets it up.
const TangentSource& source(const tsn::TangentSpaceContext* context) {
    return *static_cast<const TangentSource*>(context->userData);
}

void copyFloat3(float out[3], const double* in) {
    out[0] = float(in[0]);
    out[1] = float(in[1]);
    out[2] = float(in[2]);
}

// The callbacks address a corner as 3 * face + corner and go through that attribute's own index
// array. They check no bounds; ensureTangents compares the index array lengths before it starts
// the generator.
const tsn::TangentSpaceCallbacks kMeshTangentCallbacks = {
    [](const tsn::TangentSpaceContext* c) { return int(source(c).mesh->triangleCount()); },
    [](const tsn::TangentSpaceContext*, int) { return 3; },
    [](const tsn::TangentSpaceContext* c, float out[3], int f, int k) {
        const Mesh& m = *source(c).mesh;
        copyFloat3(out, m.positions->data() + 3 * std::size_t(m.indices[3 * std::size_t(f) + std::size_t(k)]));
    },
    [](const tsn::TangentSpaceContext* c, float out[3], int f, int k) {
        const Mesh& m = *source(c).mesh;
        copyFloat3(out, m.normals.data() + 3 * std::size_t(m.normalIndices[3 * std::size_t(f) + std::size_t(k)]));
    },
    [](const tsn::TangentSpaceContext* c, float out[2], int f, int k) {
        const TangentSource& s = source(c);
        const std::size_t uv = s.mesh->uvIndexSets[s.set][3 * std::size_t(f) + std::size_t(k)];
        out[0] = float(s.mesh->uvSets[s.set][2 * uv]);
        out[1] = float(s.mesh->uvSets[s.set][2 * uv + 1]);
    },
    nullptr,
    [](const tsn::TangentSpaceContext* c, const float tangent[3], const float bitangent[3], float, float, int, int f,
       int k) {
        Mesh& m = *source(c).mesh;
        // Each corner has its own slot of three values, so nothing is shared while the generator
        // writes. Corner 1 of triangle 2 starts at 18 + 3 = 21. Both arrays must already hold nine
        // values per triangle.
        const std::size_t at = 9 * std::size_t(f) + 3 * std::size_t(k);
        for (std::size_t i = 0; i < 3; ++i) {
            m.tangents[at + i] = tangent[i];
            m.bitangents[at + i] = bitangent[i];
        }
    },
};

} // namespace

void Mesh::ensureNormals() {
    if (!normals.empty()) return;
    const StringSetting* method = getStringSetting(StringSettingId::GeneralNormalsComputationMethod);
    // Any value other than "angle", and a missing setting too, selects weighting by area.
    const int weighting = method && method->value == "angle" ? tsn::NormalWeightingAngle : tsn::NormalWeightingArea;
    tsn::computeNormals(indices, *positions, normalIndices, normals, weighting, hardAngleDeg());
    if (consistencyChecksOn()) reportIfInvalid(normalIndices, normals, "normal");
}

void Mesh::recomputeNormals() {
    // The old normals must go first, since ensureNormals returns at once while any exist. The
    // clean-up in between may merge vertices and drop triangles, so indices held from before this
    // call are no longer valid.
    removeNormals();
    cleanupMesh(*this);
    ensureNormals();
}

void Mesh::checkImportedNormals() {
    // Compacting first means that normals no corner refers to cannot cause a recomputation.
    compactIndexedValues(normals, 3, normalIndices);
    bool usable = true;
    for (std::size_t e = 0; e < normals.size() / 3; ++e) {
        double* n = &normals[3 * e];
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
            logWarning(2) << "Normals contain non-finite values." << std::endl;
            // One unusable vector condemns the whole set, so the scan can stop here: the
            // recomputation replaces all normals, including those already rescaled.
            usable = false;
            break;
        }
        const double s = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
        if (s == 0.0) {
            logWarning(2) << "Normals contain zero length vectors." << std::endl;
            usable = false;
            break;
        }
        // A normal of (0, 0, 0.5) has the squared length 0.25 and is divided by 0.5. Vectors with
        // a squared length of 0.999 or more are left unchanged.
        if (s < 0.999) {
            const double length = std::sqrt(s);
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
    }
    if (usable) return;
    logWarning(2) << "Recomputing normals for mesh '" << name << "'." << std::endl;
    recomputeNormals();
}

void Mesh::computeFaceNormals(bool withAreas) {
    const std::size_t triangles = triangleCount();
    faceNormals.resize(3 * triangles, 0.0);
    // Without withAreas, existing areas are neither updated nor cleared.
    if (withAreas) faceAreas.resize(triangles, 0.0);
    const double* p = positions->data();
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* p0 = p + 3 * std::size_t(indices[3 * t]);
        const double* p1 = p + 3 * std::size_t(indices[3 * t + 1]);
        const double* p2 = p + 3 * std::size_t(indices[3 * t + 2]);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (withAreas) faceAreas[t] = length * 0.5;
        // A triangle without area keeps its zero vector instead of becoming NaN. The square also
        // underflows to zero for extremely short products, such as a length of 1e-170, and these
        // are left unscaled.
        if (length * length > 0.0) {
            for (double& x : c) x /= length;
        }
        for (std::size_t i = 0; i < 3; ++i) faceNormals[3 * t + i] = c[i];
    }
}

void Mesh::ensureTangents(std::size_t k) {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) return;
    // Existing frames are kept whichever UV set they were made from. To get frames for another
    // set, the tangents must be removed first.
    if (!tangents.empty() && !bitangents.empty()) return;
    ensureNormals();
    // Frames need a normal and a texture coordinate at every corner.
    if (normalIndices.size() != indices.size() || uvIndexSets[k].size() != indices.size()) return;
    const std::size_t triangles = triangleCount();
    // Three corners with three components each make nine values per triangle, the layout the write
    // callback expects.
    tangents.resize(9 * triangles, 0.0);
    bitangents.resize(9 * triangles, 0.0);

    TangentSource data{this, k};
    tsn::TangentSpaceContext context{&kMeshTangentCallbacks, &data};
    tsn::generateTangentSpace(&context, float(hardAngleDeg()));

    tangentIndices.clear();
    tangentIndices.reserve(3 * triangles);
    // The index starts as one entry per corner, 0, 1, 2 and so on, matching the unshared frames.
    // The weld then merges equal tangent and bitangent pairs and renumbers it.
    for (std::uint32_t c = 0; c < 3 * triangles; ++c) tangentIndices.push_back(c);
    tsn::weldDuplicatePairs(tangents, bitangents, tangentIndices);
    if (consistencyChecksOn()) {
        reportIfInvalid(tangentIndices, tangents, "tangent");
        reportIfInvalid(tangentIndices, bitangents, "bitangent");
    }
}

void Mesh::uvVertexNormals(tsn::DoubleVector& out, std::size_t k) const {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) return;
    const std::size_t uvVertices = uvSets[k].size() / 2;
    out.resize(3 * uvVertices, 0.0);
    const tsn::UIntVector& uvIndices = uvIndexSets[k];
    const std::size_t corners = std::min(normalIndices.size(), uvIndices.size());
    for (std::size_t i = 0; i < corners; ++i) {
        const std::size_t uv = uvIndices[i], n = normalIndices[i];
        if (uv >= uvVertices || 3 * n + 2 >= normals.size()) continue;
        // Where corners with different normals share a UV vertex, the last corner wins. A UV
        // vertex that no corner reaches keeps what the resize left there, which is zero for newly
        // added entries.
        for (std::size_t j = 0; j < 3; ++j) out[3 * uv + j] = normals[3 * n + j];
    }
}

void Mesh::computeSignedTangents(tsn::DoubleVector& out) const {
    if (tangents.empty() || bitangents.empty()) return;
    tsn::DoubleVector uvNormals;
    uvVertexNormals(uvNormals, 0);
    // The three arrays are parallel when all attributes share one index.
    const std::size_t n = std::min({uvNormals.size(), tangents.size(), bitangents.size()}) / 3;
    // The count is that of the shortest array. With 30 normal values and 27 values in each tangent
    // array, n is 9 and the normals are cut to 27.
    uvNormals.resize(3 * n);
    tsn::buildSignedTangents(uvNormals.vec(), tangents.vec(), bitangents.vec(), out.vec());
}

double Mesh::triangleArea(std::size_t t) const {
    const double* p = positions->data();
    return 0.5 * crossLength(p + 3 * std::size_t(indices[3 * t]), p + 3 * std::size_t(indices[3 * t + 1]),
                             p + 3 * std::size_t(indices[3 * t + 2]));
}

double Mesh::surfaceArea() const {
    double sum = 0.0;
    for (std::size_t t = 0; t < triangleCount(); ++t) sum += triangleArea(t);
    return sum;
}

double Mesh::transformedTriangleArea(std::size_t t, const double m[16]) const {
    double q[3][3];
    for (std::size_t k = 0; k < 3; ++k) {
        const double* p = positions->data() + 3 * std::size_t(indices[3 * t + k]);
        // The matrix is stored by columns. Its translation in m[12] to m[14] is left out because
        // moving a triangle does not change its area. Scaling x and y by 2 turns an area of 6 in
        // the xy plane into 24.
        for (std::size_t r = 0; r < 3; ++r) q[k][r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2];
    }
    return 0.5 * crossLength(q[0], q[1], q[2]);
}

double Mesh::transformedSurfaceArea(const double m[16]) const {
    // The test is exact and covers the 3x3 part alone, so a pure translation also takes the
    // shorter path.
    const bool identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[5] == 1 && m[6] == 0 && m[8] == 0 &&
                          m[9] == 0 && m[10] == 1;
    if (identity) return surfaceArea();
    double sum = 0.0;
    for (std::size_t t = 0; t < triangleCount(); ++t) sum += transformedTriangleArea(t, m);
    return sum;
}

double Mesh::materialSurfaceArea(const std::set<std::int32_t>& materials) const {
    double sum = 0.0;
    // Triangles beyond the end of faceMaterials have no material and are not counted.
    const std::size_t triangles = std::min(triangleCount(), faceMaterials.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        if (materials.count(std::int32_t(faceMaterials[t]))) sum += triangleArea(t);
    }
    return sum;
}

double Mesh::uvTriangleArea(std::size_t t, std::size_t k) const {
    const tsn::DoubleVector& uv = uvSets[k];
    const tsn::UIntVector& c = uvIndexSets[k];
    const double s0 = uv[2 * std::size_t(c[3 * t])], t0 = uv[2 * std::size_t(c[3 * t]) + 1];
    const double s1 = uv[2 * std::size_t(c[3 * t + 1])], t1 = uv[2 * std::size_t(c[3 * t + 1]) + 1];
    const double s2 = uv[2 * std::size_t(c[3 * t + 2])], t2 = uv[2 * std::size_t(c[3 * t + 2]) + 1];
    // For (0,0), (1,0) and (0,1) the terms are 0, 1 and 0, which gives 0.5. The absolute value
    // makes mirrored triangles count as positive instead of cancelling others.
    return 0.5 * std::fabs(s0 * (t1 - t2) + s1 * (t2 - t0) + s2 * (t0 - t1));
}

double Mesh::uvArea(std::size_t k) const {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) return 0.0;
    double sum = 0.0;
    // Areas are added triangle by triangle, so overlapping parts of the layout count once for each
    // triangle that covers them.
    for (std::size_t t = 0; t < uvIndexSets[k].size() / 3; ++t) sum += uvTriangleArea(t, k);
    return sum;
}

double Mesh::materialUVArea(std::size_t k, const std::set<std::int32_t>& materials) const {
    if (k >= uvSets.size() || k >= uvIndexSets.size()) return 0.0;
    double sum = 0.0;
    const std::size_t triangles = std::min(uvIndexSets[k].size() / 3, faceMaterials.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        if (materials.count(std::int32_t(faceMaterials[t]))) sum += uvTriangleArea(t, k);
    }
    return sum;
}

namespace {

struct Extent {
    // The bounds start inverted, so the first value added becomes both minimum and maximum.
    double minimum[2] = {DBL_MAX, DBL_MAX};
    double maximum[2] = {-DBL_MAX, -DBL_MAX};
    bool add(double u, double v, const double scale[2], double limit) {
        const double value[2] = {u * scale[0], v * scale[1]};
        for (std::size_t a = 0; a < 2; ++a) {
            minimum[a] = std::min(minimum[a], value[a]);
            maximum[a] = std::max(maximum[a], value[a]);
            // The comparison is strict: values from 0 to 1 do not exceed a limit of 1. With a
            // scale of 2, u values of 0.1 and 0.7 become 0.2 and 1.4, and their width of 1.2 does.
            // Returning early may leave the second axis without this point, so callers stop at the
            // first true.
            if (maximum[a] - minimum[a] > limit) return true;
        }
        return false;
    }
};

} // namespace

bool Mesh::uvExtentExceeds(const tsn::DoubleVector& uvs, const double scale[2], double limit) {
    Extent extent;
    // All stored values are measured, whether or not a triangle uses them. An odd value at the end
    // is ignored.
    for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) {
        if (extent.add(uvs[i], uvs[i + 1], scale, limit)) return true;
    }
    return false;
}

bool Mesh::materialUVExtentExceeds(const tsn::DoubleVector& uvs, const tsn::UIntVector& uvIndices,
                                   const tsn::UIntVector& materials, std::int32_t m, const double scale[2],
                                   double limit) {
    Extent extent;
    const std::size_t triangles = std::min(uvIndices.size() / 3, materials.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        // All triangles of material m feed one common extent, so two small islands far apart can
        // exceed the limit together.
        if (std::int32_t(materials[t]) != m) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t uv = uvIndices[3 * t + k];
            if (2 * uv + 1 >= uvs.size()) continue;
            if (extent.add(uvs[2 * uv], uvs[2 * uv + 1], scale, limit)) return true;
        }
    }
    return false;
}

bool Mesh::anyUVExtentExceeds(double limit) const {
    const double unit[2] = {1.0, 1.0};
    for (const auto& set : uvSets) {
        if (uvExtentExceeds(set, unit, limit)) return true;
    }
    return false;
}

bool Mesh::uvSetExtentExceeds(std::int32_t k, const double scale[2], std::int32_t m, double limit) const {
    if (k < 0 || std::size_t(k) >= uvSets.size() || std::size_t(k) >= uvIndexSets.size()) return false;
    // A material of -1 stands for the whole set and takes the path that reads the stored values
    // directly, without the UV indices.
    if (m == -1) return uvExtentExceeds(uvSets[std::size_t(k)], scale, limit);
    return materialUVExtentExceeds(uvSets[std::size_t(k)], uvIndexSets[std::size_t(k)], faceMaterials, m, scale, limit);
}

} // namespace tsnx
