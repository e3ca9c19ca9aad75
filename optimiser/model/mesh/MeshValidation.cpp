/*
 * Checks that each index of a mesh lands inside the array it addresses and that the arrays have
 * matching lengths, with an optional pass over the values. validateAttributeSizes drives the rest:
 * attributes with their own index array go through checkAttribute, which tests bounds before
 * values, while arrays read through the position indices or per triangle go through the two small
 * helpers. Each check hands back a Status, and the first one with a non-zero code ends the run, so
 * a later check may rely on the earlier ones having passed. No state is kept between calls.
 */
#include "mesh/MeshValidation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tsnx {

namespace {

tsn::Status fail(const std::ostringstream& text) { return tsn::Status(text.str()); }

// Bounds of an array addressed through the position indices, present or not.
tsn::Status checkPerVertex(const Mesh& mesh, std::size_t size, std::uint32_t n, const char* name) {
    // An empty array means the attribute is absent, which passes; without this exit any mesh with
    // indices would fail for lacking it.
    if (size == 0) return tsn::Status();
    return checkIndexBounds(mesh.indices, n, size, name);
}

// Either absent or an exact fit: with 10 triangles and 3 values each, sizes 0 and 30 pass, 29 and
// 31 fail.
tsn::Status checkPerTriangle(std::size_t size, std::size_t perTriangle, std::size_t triangles, const char* name) {
    if (size == 0 || size == perTriangle * triangles) return tsn::Status();
    return tsn::Status(std::string("Invalid size: ") + name);
}

} // namespace

// With n = 3 and m = 10 the usable size is 9: index 2 scales to 6 and passes, index 3 scales to 9
// and fails. An n of 0 skips the modulo, which would otherwise divide by zero.
tsn::Status checkIndexBounds(const tsn::UIntVector& indices, std::uint32_t n, std::uint64_t m, const std::string& name) {
    // An index must address a whole element: a trailing partial element of
    // the value array counts as absent.
    const std::uint64_t usable = n == 0 ? m : m - m % n;
    // The highest index first, in a loop the compiler vectorises; the one at
    // fault is looked for only when the highest lies beyond the values.
    std::uint32_t highest = 0;
    for (const std::uint32_t index : indices) highest = std::max(highest, index);
    // The product is taken in 64 bits: 1431655766 * 3 would wrap to 2 in 32 bits and pass. The
    // empty test is needed because highest stays 0, and 0 < 0 fails when there are no values
    // either.
    if (indices.empty() || std::uint64_t(highest) * n < usable) return tsn::Status();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint64_t scaled = std::uint64_t(indices[i]) * n;
        if (scaled >= usable) {
            std::ostringstream text;
            // The message shows the full size m, not the usable one, so a trailing partial element
            // can give text such as (9 / 10).
            text << name << " index " << i << " is out of bounds (" << scaled << " / " << m << ")";
            return fail(text);
        }
    }
    return tsn::Status();
}

tsn::Status checkFinite(const tsn::DoubleVector& values, const std::string& name) {
    for (std::size_t p = 0; p < values.size(); ++p) {
        if (!std::isfinite(values[p])) {
            std::ostringstream text;
            // The position counts single values, not elements: 7 in an array of triples is the
            // second component of element 2.
            text << name << " contains non-finite value at position " << p;
            return fail(text);
        }
    }
    return tsn::Status();
}

tsn::Status checkUnitVectors(const tsn::DoubleVector& values, const std::string& name) {
    std::ostringstream text;
    if (values.size() % 3 != 0) {
        text << name << " size is not divisible by 3";
        return fail(text);
    }
    for (std::size_t e = 0; e < values.size() / 3; ++e) {
        const double x = values[3 * e], y = values[3 * e + 1], z = values[3 * e + 2];
        // This has to come before the length test: a NaN length compares false there and would
        // pass as a unit vector.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            text << name << " contains non-finite values at element " << e;
            return fail(text);
        }
        // Lengths from 0.99326 to 1.00674 pass. A zero vector fails, and so does a finite one
        // whose squares overflow to infinity.
        if (std::fabs(std::sqrt((x * x + y * y) + z * z) - 1.0) > 0.00674) {
            text << name << " contains non-normalized element " << e;
            return fail(text);
        }
    }
    return tsn::Status();
}

tsn::Status checkAttribute(const tsn::UIntVector& indices, const tsn::DoubleVector& values, const std::string& name,
                           std::uint32_t n, bool skipValues, bool unitLength) {
    tsn::Status status = checkIndexBounds(indices, n, values.size(), name);
    if (status.code() != 0 || skipValues) return status;
    // The value pass covers the whole array, including elements that no index refers to.
    return n == 3 && unitLength ? checkUnitVectors(values, name) : checkFinite(values, name);
}

tsn::Status validateAttributeSizes(const Mesh& mesh, bool skipValues) {
    tsn::Status status;
    if (mesh.positions) {
        status = checkAttribute(mesh.indices, *mesh.positions, "positions", 3, skipValues, false);
        if (status.code() != 0) return status;
    }
    // Normals are looked at only through their own index array; while that is empty, the contents
    // of normals are not examined.
    if (!mesh.normalIndices.empty()) {
        if (mesh.normalIndices.size() != mesh.indices.size()) return tsn::Status("Invalid indices size: normals");
        status = checkAttribute(mesh.normalIndices, mesh.normals, "normals", 3, skipValues, true);
        if (status.code() != 0) return status;
    }
    // The loop below reads both lists with the same i, so their lengths must agree first.
    if (mesh.uvSets.size() != mesh.uvIndexSets.size()) return tsn::Status("UV set vertex and index data is faulty.");
    for (std::size_t i = 0; i < mesh.uvSets.size(); ++i) {
        // Unlike normals and tangents, a UV set has no exemption for an empty index array: it
        // needs one index per corner.
        if (mesh.uvIndexSets[i].size() != mesh.indices.size()) return tsn::Status("Invalid indices size: uvs");
        status = checkAttribute(mesh.uvIndexSets[i], mesh.uvSets[i], "texcoords" + std::to_string(i), 2, skipValues,
                                false);
        if (status.code() != 0) return status;
    }
    if (!mesh.tangentIndices.empty()) {
        if (mesh.tangentIndices.size() != mesh.indices.size()) return tsn::Status("Invalid indices size: tangents");
        // One index array serves both halves of the frame, so they must match in size.
        if (mesh.tangents.size() != mesh.bitangents.size()) {
            std::ostringstream text;
            text << "tangents and bitangents have different sizes: " << mesh.tangents.size() << " vs "
                 << mesh.bitangents.size();
            return fail(text);
        }
        status = checkAttribute(mesh.tangentIndices, mesh.tangents, "tangents", 3, skipValues, true);
        if (status.code() != 0) return status;
        status = checkAttribute(mesh.tangentIndices, mesh.bitangents, "bitangents", 3, skipValues, true);
        if (status.code() != 0) return status;
    }

    // Arrays addressed through the position indices, and per-triangle arrays:
    // every later read of them is bounded by these checks.
    if ((status = checkPerVertex(mesh, mesh.colors.size(), 4, "colors")).code() != 0) return status;
    if ((status = checkPerVertex(mesh, mesh.quality.size(), 1, "quality")).code() != 0) return status;
    if ((status = checkPerVertex(mesh, mesh.jointIndices.size(), 4, "joints")).code() != 0) return status;
    if ((status = checkPerVertex(mesh, mesh.jointWeights.size(), 4, "weights")).code() != 0) return status;
    const std::size_t triangles = mesh.triangleCount();
    if ((status = checkPerTriangle(mesh.faceMaterials.size(), 1, triangles, "faceMaterials")).code() != 0) return status;
    if ((status = checkPerTriangle(mesh.faceNormals.size(), 3, triangles, "faceNormals")).code() != 0) return status;
    if ((status = checkPerTriangle(mesh.faceAreas.size(), 1, triangles, "faceAreas")).code() != 0) return status;
    // Here an empty array is no exemption: a mesh flagged with 1 needs one id per triangle.
    if (mesh.nonTriangular == 1 && mesh.polygonIds.size() != triangles) return tsn::Status("Invalid size: polygonIds");
    // The helpers above looked at sizes only, so these two arrays get their value pass here.
    if (!skipValues) {
        if ((status = checkFinite(mesh.colors, "colors")).code() != 0) return status;
        if ((status = checkFinite(mesh.jointWeights, "weights")).code() != 0) return status;
    }
    return tsn::Status();
}

} // namespace tsnx
