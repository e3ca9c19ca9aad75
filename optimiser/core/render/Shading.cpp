/*
 * Turns a shading point into a display-ready sample in one of five modes, plus a separate shadow
 * pass for the ground. shadeSample picks the mode; the shade functions fetch material values and
 * normals for the point and read the shared ShadingContext without changing it. Diffuse and
 * physically based shading compute in linear light and encode at the end, while flat shading
 * passes the base colour through as it is.
 */
#include "render/Shading.h"

#include "image/TexelAccess.h"
#include "raycast/SurfaceInterpolation.h"
#include "render/MaterialSampling.h"
#include "render/ShadingNormals.h"
#include "render/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace tsn {

using namespace rendermath;

namespace {

// This is 1/2.2, the exponent that encodes linear light for display. shadePbr applies the inverse,
// 2.2, to transmitted colour before mixing it in.
constexpr double kEncode = 0.45454545454545453;

Vec cameraPosition(const ShadingContext& c) { return {c.camera.position[0], c.camera.position[1], c.camera.position[2]}; }

Vec rgb(const Color& c) { return {c.r, c.g, c.b}; }

// Reflects the ray that arrives along -v, so v points away from the surface: v = (0.6, 0.8, 0) and
// n = (0, 1, 0) give (-0.6, 0.8, 0). The normal must have unit length.
Vec mirror(const Vec& v, const Vec& n) {
    const Vec i = scale(v, -1.0);
    return normalised(sub(i, scale(n, 2.0 * dot(i, n))));
}

} // namespace

double distanceToSegment(const Vec& p, const Vec& a, const Vec& b) {
    const Vec ab = sub(b, a);
    // Clamping s keeps the nearest point between a and b: for a = (0, 0, 0), b = (2, 0, 0) and p =
    // (3, 1, 0), s falls from 1.5 to 1 and the distance is the square root of 2. The lower bound
    // on the divisor makes a segment of zero length act as the point a.
    const double s = clamp01(dot(sub(p, a), ab) / std::max(dot(ab, ab), 1e-10));
    const Vec d = sub(p, add(a, scale(ab, s)));
    return std::sqrt(dot(d, d));
}

bool shadeSample(const ShadingContext& context, const ShadingPoint& point, std::int32_t mode, ShadedSample& sample) {
    switch (mode) {
    case Wireframe: return shadeWireframe(context, point, sample);
    case Flat: return shadeFlat(context, point, sample);
    case Diffuse: return shadeDiffuse(context, point, sample);
    case ViewNormals: return shadeViewNormals(context, point, sample);
    // Any value without a case of its own is shaded as Pbr.
    default: return shadePbr(context, point, sample);
    }
}

bool shadeWireframe(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    if (!context.scene) return false;
    const auto t = std::uint32_t(point.triangle);
    // The weights (1, 0), (0, 1) and (0, 0) yield the triangle's three corners in world space, so
    // the distances below share the unit of the line width.
    const Vec c0 = interpolateWorldPoint(*context.scene, t, 1, 0);
    const Vec c1 = interpolateWorldPoint(*context.scene, t, 0, 1);
    const Vec c2 = interpolateWorldPoint(*context.scene, t, 0, 0);
    const double d = std::min({distanceToSegment(point.position, c0, c1), distanceToSegment(point.position, c1, c2),
                               distanceToSegment(point.position, c2, c0)});
    const double lineWidth = context.camera.lineWidthFactor;
    // Distance measured in line widths. With a width of 0, only a point exactly on an edge is
    // drawn.
    const double x = lineWidth > 0.0 ? d / lineWidth : (d > 0.0 ? INFINITY : 0.0);
    // The line fades smoothly: alpha is 1 on the edge, about 0.71 at half a line width and 0.25 at
    // a full one.
    const double alpha = std::min(std::exp2(-2.0 * x * x), 1.0);
    // Cuts the line off at about 2.2 line widths. The negated test also rejects a NaN alpha, and
    // the sample is left untouched.
    if (!(alpha > 0.001)) return false;
    const double* line = context.camera.lineColor;
    sample.r = line[0];
    sample.g = line[1];
    sample.b = line[2];
    sample.a = alpha * line[3];
    return true;
}

bool shadeFlat(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    const Color base = materialBaseColor(context, point);
    sample.r = base.r;
    sample.g = base.g;
    sample.b = base.b;
    sample.a = base.a;
    return true;
}

bool shadeDiffuse(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    const Color base = materialBaseColor(context, point);
    const Color emissive = materialEmissive(context, point);
    // The view vector needs no normalising, because shadingNormals uses only the sign of its dot
    // product with the normal.
    const Vec view = sub(cameraPosition(context), point.position);
    const Vec n = shadingNormals(context, point, &view, true, false).shading;
    const Vec light = normalised({context.camera.lightDirection[0], context.camera.lightDirection[1],
                                  context.camera.lightDirection[2]});
    const double c = std::max(dot(n, light), 0.0);
    // The sum is capped at 1 before encoding: c = 0.5, b = 0.8 and e = 0.1 give 0.5, stored as
    // about 0.73.
    auto encode = [&](double b, double e) { return std::pow(std::min(c * b + e, 1.0), kEncode); };
    sample.r = encode(base.r, emissive.r);
    sample.g = encode(base.g, emissive.g);
    sample.b = encode(base.b, emissive.b);
    sample.a = base.a;
    return true;
}

bool shadeViewNormals(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    // With no view vector the normal is not turned towards the camera, so a surface facing away
    // shows a blue value below 0.5. One facing the camera squarely gives (0.5, 0.5, 1).
    const Vec n = shadingNormals(context, point, nullptr, true, false).shading;
    const Vec up = {context.camera.up[0], context.camera.up[1], context.camera.up[2]};
    const Vec back = {-context.camera.direction[0], -context.camera.direction[1], -context.camera.direction[2]};
    const Vec right = cross(up, back);
    sample.r = 0.5 * dot(n, right) + 0.5;
    sample.g = 0.5 * dot(n, up) + 0.5;
    sample.b = 0.5 * dot(n, back) + 0.5;
    sample.a = 1.0;
    return true;
}

// Adds up diffuse and specular environment light, sheen, emission and transmitted light, then lays
// the clearcoat over the sum. The view vector is normalised here because its cosine with the
// normal indexes the BRDF table.
bool shadePbr(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    const Vec v = normalised(sub(cameraPosition(context), point.position));
    const Color base = materialBaseColor(context, point);
    const Vec em = rgb(materialEmissive(context, point));
    const SurfaceNormals normals = shadingNormals(context, point, &v, true, true);
    const Vec& n = normals.shading;
    const Vec& ncc = normals.clearcoat;
    const double rough = materialRoughness(context, point);
    const double metal = materialMetallic(context, point);
    const double occl = materialOcclusion(context, point);
    double cc = 0.0, ccRough = 0.0;
    materialClearcoat(context, point, cc, ccRough);
    const double w = point.transmissionWeight;

    const double nv = clamp01(dot(n, v));
    // The table's red channel scales the reflectance f0 and its green channel is added to it; blue
    // serves the sheen below.
    const Color ab = sampleBilinear(context.brdfTable, nv, rough);
    const Vec r = mirror(v, n);
    const double specularWeight = materialSpecular(context, point);
    const Vec specColor = rgb(materialSpecularColor(context, point));
    const Vec irr = scale(rgb(sampleCubeMap(context.irradianceEnvironment, n.data(), 0.0, true)), 1.5);
    const Vec pre = scale(rgb(sampleCubeMap(context.specularEnvironment, r.data(), 7.0 * rough, true)), 1.5);
    Vec f0, cdiff;
    for (int k = 0; k < 3; ++k) {
        const double b = k == 0 ? base.r : (k == 1 ? base.g : base.b);
        // Non-metals reflect 4 percent tinted by the specular colour, metals reflect their base
        // colour and have no diffuse part. With metal = 0.5, b = 0.8 and a white specular colour,
        // f0 is 0.42 and cdiff is 0.4.
        f0[k] = (1 - metal) * 0.04 * specColor[k] + metal * b;
        cdiff[k] = (1 - metal) * b;
    }
    Vec diffuse, specular;
    for (int k = 0; k < 3; ++k) {
        diffuse[k] = irr[k] * cdiff[k];
        specular[k] = specularWeight * pre[k] * (f0[k] * ab.r + ab.g);
    }

    // Without a clearcoat layer (and with a finite occlusion, so that the
    // layer's weight is an exact zero) the layer adds +-0 and leaves the base
    // layer's weight at exactly 1: its lookups are skipped.
    Vec clearcoat = {0, 0, 0};
    double fcc = 0.0;
    if (cc != 0.0 || !std::isfinite(occl)) {
        const double ccNv = clamp01(dot(ncc, v));
        const Vec rcc = mirror(v, ncc);
        const Vec ccEnv =
            scale(rgb(sampleCubeMap(context.specularEnvironment, rcc.data(), 7.0 * ccRough, false)), 3.0);
        const Color abcc = sampleBilinear(context.brdfTable, ccNv, ccRough);
        // Schlick's approximation: the layer reflects 0.04 seen head-on and rises to 1 at grazing
        // angles.
        fcc = 0.04 + 0.96 * std::pow(1 - ccNv, 5.0);
        clearcoat = scale(ccEnv, occl * cc * cc * (0.04 * abcc.r + abcc.g));
    }

    Vec sheen = rgb(materialSheenColor(context, point));
    if (sheen[0] + sheen[1] + sheen[2] > 0) {
        const double sheenRough = materialSheenRoughness(context, point);
        const double cs = sampleBilinear(context.brdfTable, nv, sheenRough).b;
        const Vec env = scale(rgb(sampleCubeMap(context.sheenEnvironment, r.data(), 7.0 * sheenRough, true)), 1.5);
        // Occlusion is applied here already, which is why the final sum adds sheen outside the
        // occluded term.
        for (int k = 0; k < 3; ++k) sheen[k] = occl * cs * sheen[k] * env[k];
    }

    double coverage = 1.0;
    if (w > 0) {
        const double e0 = 0.04 * ab.r + ab.g;
        // Transmitted colour arrives display-encoded and is brought back to linear light.
        Vec t = {std::pow(clamp01(point.transmitted[0]), 2.2), std::pow(clamp01(point.transmitted[1]), 2.2),
                 std::pow(clamp01(point.transmitted[2]), 2.2)};
        const double ta = clamp01(point.transmitted[3]);
        const double thickness = materialThickness(context, point);
        const double distance = materialAttenuationDistance(context, point);
        if (thickness > 0 && distance > 0) {
            const Color k = materialAttenuationColor(context, point);
            const double ks[3] = {k.r, k.g, k.b};
            // Equals the attenuation colour raised to thickness / distance: 0.25 with thickness 1
            // and distance 2 leaves 0.5. A zero component absorbs everything and is handled apart,
            // as its logarithm is not finite.
            for (int c = 0; c < 3; ++c) t[c] = ks[c] > 0 ? t[c] * std::exp(thickness * std::log(ks[c]) / distance) : 0.0;
        }
        for (int c = 0; c < 3; ++c) diffuse[c] = (1 - w) * diffuse[c] + w * w * (1 - e0) * cdiff[c] * t[c];
        // Coverage drops only where the light behind is itself not opaque: w = 1, e0 = 0.04 and ta
        // = 0 give 0.52, while ta = 1 keeps 1.
        coverage = 1 - 0.5 * w * (1 - e0) * (1 - ta);
    }

    // What the clearcoat reflects is withheld from the layers below: a full coat seen head-on
    // leaves them 0.96.
    const double layer = 1 - cc * fcc;
    const double outRgb[3] = {layer * (em[0] + occl * (diffuse[0] + specular[0]) + sheen[0]) + clearcoat[0],
                              layer * (em[1] + occl * (diffuse[1] + specular[1]) + sheen[1]) + clearcoat[1],
                              layer * (em[2] + occl * (diffuse[2] + specular[2]) + sheen[2]) + clearcoat[2]};
    // Clamping comes first, since a negative base would make pow return NaN.
    sample.r = std::pow(clamp01(outRgb[0]), kEncode);
    sample.g = std::pow(clamp01(outRgb[1]), kEncode);
    sample.b = std::pow(clamp01(outRgb[2]), kEncode);
    sample.a = base.a;
    sample.coverage = coverage;
    return true;
}

void shadeShadowCatcher(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample) {
    sample = {0, 0, 0, 0, 1};
    const auto& sets = context.shadowDirectionSets;
    if (sets.empty() || !context.scene) return;
    // The choice depends only on pixel and sample, so it does not vary with thread timing. Samples
    // of one pixel step through neighbouring sets: pixel 1, sample 2 takes set 35 % 30 = 5 of the
    // 30.
    const auto& set = sets[std::size_t((point.sampleId.pixel * 33 + point.sampleId.sample) % sets.size())];
    if (set.empty()) return;
    int blocked = 0;
    for (const auto& d : set) {
        CasterRay ray;
        ray.origin[0] = point.position[0];
        // Lifting the origin and excluding the hit triangle keep the ground from shadowing itself.
        ray.origin[1] = point.position[1] + context.scene->epsilon();
        ray.origin[2] = point.position[2];
        for (int k = 0; k < 3; ++k) ray.direction[k] = d[std::size_t(k)];
        ray.excluded = std::uint32_t(point.triangle);
        if (context.scene->occluded(ray)) ++blocked;
    }
    // The sample stays black and only alpha carries the shadow: 8 blocked rays of 16 give 0.15,
    // and 0.3 is the maximum.
    sample.a = blocked ? 0.3 * double(blocked) / double(set.size()) : 0.0;
}

} // namespace tsn
