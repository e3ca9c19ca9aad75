/*
 * Turns a scene triangle and two corner weights into a world-space point, normal, tangent or
 * bitangent. Each query first resolves the triangle to an instance, a mesh and three index-buffer
 * positions, then blends the mesh's corner values and takes the result through a matrix of the
 * instance. Resolving has to come first, since the later steps index the caster's arrays without
 * checking instance or mesh again.
 */
#include "raycast/SurfaceInterpolation.h"

#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

// A zero vector comes back unchanged instead of being divided by zero.
Vec normalised(Vec v) {
    const double squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (squared > 0.0) {
        const double length = std::sqrt(squared);
        for (double& c : v) c /= length;
    }
    return v;
}

// The corner values of a three-component attribute blended at the weights;
// false when the attribute is missing or a corner lies outside its values.
bool blend(const AttributeView& attribute, const SceneTriangleCorners& corners, double w0, double w1, Vec& out) {
    // More than three components are accepted; the extra ones only widen the stride between
    // vertices.
    if (!attribute.indices || !attribute.values || attribute.components < 3) return false;
    const double weights[3] = {w0, w1, 1.0 - w0 - w1};
    out = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        if (corners.entries[c] >= attribute.indices->size()) return false;
        const std::size_t base = std::size_t((*attribute.indices)[corners.entries[c]]) * attribute.components;
        // A failure at a later corner leaves a partial sum in out, so callers must not use it
        // after false.
        if (base + 3 > attribute.values->size()) return false;
        for (int k = 0; k < 3; ++k) out[k] += weights[c] * (*attribute.values)[base + std::size_t(k)];
    }
    return true;
}

// Matrices are stored column by column. With stride 4 the columns start at m[0], m[4] and m[8],
// which skips the fourth row; stride 3 reads a packed 3 x 3 matrix.
Vec multiply3(const double* m, int columnStride, const Vec& v) {
    Vec out;
    for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[columnStride + r] * v[1] + m[2 * columnStride + r] * v[2];
    return out;
}

// Expects corners filled by a successful readSceneTriangle. The translation sits in elements 12 to
// 14 and is added here because multiply3 leaves it out.
Vec worldPoint(const RayCasterEmbree& caster, const SceneTriangleCorners& corners, double w0, double w1) {
    Vec p;
    if (!blend(caster.meshViews()[corners.mesh].positions, corners, w0, w1, p)) return {0, 0, 0};
    const double* m = caster.instanceTransforms()[corners.instance].transform;
    Vec out = multiply3(m, 4, p);
    for (int k = 0; k < 3; ++k) out[k] += m[12 + k];
    return out;
}

} // namespace

// On false, out may already hold a new instance and local index, so its contents are not to be
// used.
bool readSceneTriangle(const RayCasterEmbree& caster, std::uint32_t triangle, SceneTriangleCorners& out) {
    const auto& map = caster.triangleMap();
    if (map.empty()) {
        out.instance = 0;
        out.local = triangle;
    } else {
        if (triangle >= map.size()) return false;
        out.instance = map[triangle].instance;
        out.local = map[triangle].triangle;
    }
    if (out.instance >= caster.instances().size() || out.instance >= caster.instanceTransforms().size()) return false;
    // A negative index would turn into a huge unsigned value here and fail the range test below.
    const auto mesh = std::uint32_t(caster.instances()[out.instance].meshIndex);
    if (mesh >= caster.meshViews().size()) return false;
    out.mesh = mesh;
    const bool mirrored = caster.instanceTransforms()[out.instance].mirrored != 0;
    // Local triangle 5 gives entries 15, 16, 17, or 15, 17, 16 when mirrored. Whether they lie
    // inside the index buffer is left to blend, which checks each attribute's own buffer.
    const std::size_t first = 3 * std::size_t(out.local);
    out.entries[0] = first;
    out.entries[1] = first + (mirrored ? 2 : 1);
    out.entries[2] = first + (mirrored ? 1 : 2);
    return true;
}

std::array<double, 3> interpolateWorldPoint(const RayCasterEmbree& caster, std::uint32_t triangle, double w0,
                                            double w1) {
    SceneTriangleCorners corners;
    if (!readSceneTriangle(caster, triangle, corners)) return {0, 0, 0};
    return worldPoint(caster, corners, w0, w1);
}

std::array<double, 3> interpolateNormal(const RayCasterEmbree& caster, std::uint32_t triangle, double w0, double w1) {
    SceneTriangleCorners corners;
    if (!readSceneTriangle(caster, triangle, corners)) return {0, 0, 0};
    Vec n;
    if (blend(caster.meshViews()[corners.mesh].normals, corners, w0, w1, n)) {
        return normalised(multiply3(caster.instanceTransforms()[corners.instance].normalMatrix, 3, n));
    }
    // The weights (1, 0), (0, 1) and (0, 0) pick out corners 0, 1 and 2 exactly. Mirroring
    // reverses the winding and the swapped corners reverse it back, so the cross product keeps the
    // side it has in the mesh. Missing positions make all three points zero, and so the normal
    // too.
    const Vec p0 = worldPoint(caster, corners, 1, 0);
    const Vec p1 = worldPoint(caster, corners, 0, 1);
    const Vec p2 = worldPoint(caster, corners, 0, 0);
    const Vec a = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const Vec b = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    return normalised({a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]});
}

std::array<double, 3> interpolateTangent(const RayCasterEmbree& caster, std::uint32_t triangle, double w0, double w1) {
    SceneTriangleCorners corners;
    if (!readSceneTriangle(caster, triangle, corners)) return {0, 0, 0};
    Vec t;
    if (!blend(caster.meshViews()[corners.mesh].tangents, corners, w0, w1, t)) return {0, 0, 0};
    // Stride 4 leaves the translation out, as a direction must not move with the instance's
    // position.
    return normalised(multiply3(caster.instanceTransforms()[corners.instance].transform, 4, t));
}

std::array<double, 3> interpolateBitangent(const RayCasterEmbree& caster, std::uint32_t triangle, double w0,
                                           double w1) {
    SceneTriangleCorners corners;
    if (!readSceneTriangle(caster, triangle, corners)) return {0, 0, 0};
    Vec b;
    if (!blend(caster.meshViews()[corners.mesh].bitangents, corners, w0, w1, b)) return {0, 0, 0};
    // Transformed on its own rather than rebuilt from normal and tangent, so the three need not be
    // perpendicular.
    return normalised(multiply3(caster.instanceTransforms()[corners.instance].transform, 4, b));
}

} // namespace tsn
