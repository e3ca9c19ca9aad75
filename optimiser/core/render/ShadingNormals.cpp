/*
 * Computes the normals used for shading and the directions of refracted rays. shadingNormals
 * interpolates the mesh normal, bends it by the normal textures and can turn the result towards
 * the viewer. refractAtSurface takes that normal, unturned, and feeds it through refractScaled to
 * refractDirection, where a zero vector stands for total reflection.
 */
#include "render/ShadingNormals.h"

#include "image/TexelAccess.h"
#include "raycast/SurfaceInterpolation.h"
#include "render/MaterialSampling.h"

#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec normalised(Vec v) {
    const double squared = dot(v, v);
    // A zero vector comes back unchanged instead of being divided by zero; refractScaled relies on
    // this.
    if (squared > 0.0) {
        const double length = std::sqrt(squared);
        for (double& c : v) c /= length;
    }
    return v;
}

// The texel of a normal slot as n = 2 t - 1, x and y scaled; false without one.
bool normalTexel(const TextureBindingArray& slot, const ShadingPoint& point, Vec& n) {
    Color t;
    if (!sampleMaterialTexture(slot, point, t)) return false;
    n = {2.0 * t.r - 1.0, 2.0 * t.g - 1.0, 2.0 * t.b - 1.0};
    const double scale = slot.at(std::size_t(point.material)).normalScale;
    if (scale != 1.0) {
        // Scaling x and y but not z changes the tilt: the texel (0.5, 0.5, 1) decodes to (0, 0, 1)
        // and stays straight at any scale. The callers normalise afterwards.
        n[0] *= scale;
        n[1] *= scale;
    }
    return true;
}

Vec throughFrame(const Vec& n, const Vec& t, const Vec& b, const Vec& normal) {
    return normalised({n[0] * t[0] + n[1] * b[0] + n[2] * normal[0], n[0] * t[1] + n[1] * b[1] + n[2] * normal[1],
                       n[0] * t[2] + n[1] * b[2] + n[2] * normal[2]});
}

} // namespace

SurfaceNormals shadingNormals(const ShadingContext& context, const ShadingPoint& point, const Vec* view,
                              bool useNormalMap, bool wantClearcoat) {
    SurfaceNormals out;
    if (!context.scene) return out;
    const auto triangle = std::uint32_t(point.triangle);
    const Vec n0 = interpolateNormal(*context.scene, triangle, point.w0, point.w1);
    out.shading = n0;
    out.clearcoat = n0;
    // The side is judged by the interpolated normal before any texture is applied, so a strong
    // normal map cannot flip the surface. A null view means no turning.
    const bool turn = view && dot(*view, n0) < 0.0;
    if (useNormalMap && context.materials) {
        const RenderMaterialSet& set = *context.materials;
        Vec m, c;
        const bool mapped = normalTexel(set.normal, point, m);
        const bool clearcoatMapped = wantClearcoat && normalTexel(set.clearcoatNormal, point, c);
        if (mapped || clearcoatMapped) {
            const Vec t = interpolateTangent(*context.scene, triangle, point.w0, point.w1);
            const Vec b = interpolateBitangent(*context.scene, triangle, point.w0, point.w1);
            // An object-space normal texture gives the normal itself.
            if (mapped) out.shading = set.normalFallback ? normalised(m) : throughFrame(m, t, b, n0);
            // The clearcoat keeps the plain interpolated normal unless it has a texture of its
            // own; the base normal map does not affect it.
            if (clearcoatMapped) out.clearcoat = throughFrame(c, t, b, n0);
        }
    }
    if (turn) {
        for (double& c : out.shading) c = -c;
        for (double& c : out.clearcoat) c = -c;
    }
    return out;
}

// Snell refraction for unit vectors, with d along the travel direction and n on the side the ray
// comes from. A negative k means total reflection: eta = 1.5 and g = -0.5 give k = -0.6875, hence
// the zero vector.
Vec refractDirection(const Vec& d, const Vec& n, double eta) {
    const double g = dot(n, d);
    const double k = 1.0 - (1.0 - g * g) * eta * eta;
    if (k < 0.0) return {0, 0, 0};
    const double s = eta * g + std::sqrt(k);
    return {eta * d[0] - s * n[0], eta * d[1] - s * n[1], eta * d[2] - s * n[2]};
}

Vec refractScaled(const Vec& d, const Vec& n, double ior, double length) {
    // The ratio 1 / ior describes a ray entering the material from outside. A zero vector stays
    // zero whatever the length.
    Vec t = normalised(refractDirection(d, n, 1.0 / ior));
    for (double& c : t) c *= length;
    return t;
}

Vec refractAtSurface(const ShadingContext& context, const ShadingPoint& point, const Vec& incoming, double length) {
    const Vec normal = shadingNormals(context, point, nullptr, true, false).shading;
    // The vector passed as incoming points from the surface back to where the ray came from, so it
    // is negated to get the travel direction.
    const Vec d = {-incoming[0], -incoming[1], -incoming[2]};
    return refractScaled(d, normal, materialIor(context, point), length);
}

} // namespace tsn
