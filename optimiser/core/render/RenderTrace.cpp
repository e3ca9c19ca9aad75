/*
 * Follows one ray into the scene and writes one sample per render target. A miss takes the
 * target's own texel at the sample's pixel; a hit becomes a shading point that is shaded for each
 * target and blended with what lies behind. Whatever lies further along comes from calling the
 * tracer again: into a transmissive surface, past a surface while inside, or behind a partly
 * transparent one. TransmissionState carries what these calls must know, and its passCount points
 * at one counter shared by the whole tree of calls.
 */
#include "render/RenderTrace.h"

#include "image/TexelAccess.h"
#include "raycast/SurfaceInterpolation.h"
#include "render/MaterialSampling.h"
#include "render/ShadingNormals.h"
#include "render/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tsn {

using namespace rendermath;

namespace {

// Limits the re-casts made while inside, which keep depth unchanged and so escape the depth
// limits. The counter is shared, so all rays below one outermost call draw on the same 64.
constexpr std::uint32_t kMaxPasses = 64;

std::uint64_t materialOf(const RayCasterEmbree& scene, std::uint64_t triangle) {
    SceneTriangleCorners corners;
    if (!readSceneTriangle(scene, std::uint32_t(triangle), corners)) return 0;
    const MeshView& mesh = scene.meshViews()[corners.mesh];
    if (mesh.materialIndices && corners.local < mesh.materialIndices->size()) {
        return (*mesh.materialIndices)[corners.local];
    }
    // A default of -1 becomes 4294967295 here, an index that flagsOf answers with default flags
    // and the slots with no binding, as long as they are smaller.
    return std::uint64_t(std::uint32_t(mesh.defaultMaterial));
}

MaterialFlags flagsOf(const RenderMaterialSet* set, std::uint64_t material) {
    if (!set || material >= set->flags.size()) return {};
    return set->flags.at(std::size_t(material));
}

// A generator of its own per traced ray, seeded from where the ray belongs,
// so that the spread of glossy rays is the same for every run and thread count.
double spreadAngle(const SampleId& id, std::int32_t depth, std::size_t target) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t v : {id.pixel, id.sample, std::uint64_t(std::uint32_t(depth)), std::uint64_t(target)}) {
        h ^= v;
        h *= 1099511628211ull;
    }
    // The remainder plus 1 lies in 1 to 2147483646, the valid states of this generator, which
    // exclude 0. Its output has the same range, so the angle lies strictly between 0 and a full
    // turn.
    std::minstd_rand generator(std::uint32_t(h % 2147483646u) + 1u);
    const double r = double(generator());
    return r / 2147483647.0 * 2.0 * 3.141592653589793;
}

Vec along(const Vec& p, const Vec& d, double distance) { return add(p, scale(d, distance)); }

// Moves a re-cast origin far enough along the ray that single precision
// cannot put it back onto the surface just passed.
double passOffset(const Vec& p) {
    const double largest = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    // At a largest coordinate of 1000 this gives about 0.00095, some sixteen steps of a float
    // there; below about 10.5 the fixed minimum takes over.
    return std::max(0.00001, std::ldexp(largest, -20));
}

} // namespace

void fetchTargetSample(std::uint64_t pixel, const TextureView& view, ShadedSample& sample) {
    const Color c = fetchTexel(view, pixel);
    sample = {c.r, c.g, c.b, c.a, c.a};
}

void fillShadingPoint(ShadingPoint& point, std::uint64_t material, const SurfaceHit& hit, const RayCasterEmbree& scene) {
    point.triangle = hit.triangle;
    point.material = material;
    point.w0 = hit.w0;
    point.w1 = hit.w1;
    point.position = hit.position;
    const auto sets = std::size_t(std::max<std::int64_t>(scene.uvSetCount(), 0));
    // Every set starts as unavailable, so the early return below for an unreadable triangle leaves
    // a point whose textures fall back to their factors.
    point.uvs.assign(sets, {0.0, 0.0});
    point.uvAvailable.assign(sets, false);
    const std::size_t stored = point.uvs.size();
    point.transmitted = {0, 0, 0, 1};
    point.transmissionWeight = 0.0;
    SceneTriangleCorners corners;
    if (!readSceneTriangle(scene, std::uint32_t(hit.triangle), corners)) return;
    const MeshView& mesh = scene.meshViews()[corners.mesh];
    const double weights[3] = {hit.w0, hit.w1, 1.0 - hit.w0 - hit.w1};
    for (std::size_t s = 0; s < stored && s < mesh.uvSets.size(); ++s) {
        const AttributeView& uv = mesh.uvSets[s];
        if (!uv.indices || !uv.values) continue;
        std::array<double, 2> value = {0, 0};
        bool complete = true;
        for (int c = 0; c < 3 && complete; ++c) {
            if (corners.entries[c] >= uv.indices->size()) {
                complete = false;
                break;
            }
            const std::size_t base = std::size_t((*uv.indices)[corners.entries[c]]) * 2;
            if (base + 2 > uv.values->size()) {
                complete = false;
                break;
            }
            value[0] += weights[c] * (*uv.values)[base];
            value[1] += weights[c] * (*uv.values)[base + 1];
        }
        if (!complete) continue;
        point.uvs[s] = value;
        point.uvAvailable[s] = true;
    }
}

void traceRenderRay(const std::vector<RenderTarget>& targets, const SampleId& sampleId, const Vec& origin,
                    const Vec& direction, const RenderContext& context, std::int32_t mode,
                    std::int32_t excludedTriangle, std::int32_t depth, TransmissionState& state,
                    std::vector<ShadedSample>& samples) {
    // The outermost call lends its own counter to the state. It lives on this stack frame, so each
    // way out must clear the pointer, directly or through finish; nested calls find it set and
    // leave it.
    std::uint32_t ownCount = 0;
    if (!state.passCount) state.passCount = &ownCount;
    const RayCasterEmbree& scene = *context.scene;
    const ShadingContext& shading = *context.shading;

    CasterRay ray;
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = origin[std::size_t(k)];
        ray.direction[k] = direction[std::size_t(k)];
    }
    ray.excluded = std::uint32_t(excludedTriangle);
    RayHitInfo info;
    const int faceMode = mode == 1 ? 1 : (mode == 2 ? 2 : 3);
    if (!scene.intersect(faceMode, ray, info)) {
        for (std::size_t k = 0; k < targets.size(); ++k) fetchTargetSample(sampleId.pixel, *targets[k].view, samples[k]);
        if (state.passCount == &ownCount) state.passCount = nullptr;
        return;
    }

    SurfaceHit hit;
    hit.triangle = info.triangle;
    if (faceMode == 1) {
        hit.backFace = false;
    } else if (faceMode == 2) {
        hit.backFace = true;
    } else {
        hit.backFace = dot(direction, {info.normal[0], info.normal[1], info.normal[2]}) > 0.0;
    }
    hit.position = along(origin, direction, info.distance);
    hit.normal = normalised({info.normal[0], info.normal[1], info.normal[2]});
    // The caster's u and v weigh the second and third corner. With u 0.25 and v 0.5, w0 is 0.25
    // and w1 is 0.25, which leaves 0.5 for the last corner as 1 - w0 - w1.
    hit.w0 = double(1.0f - (float(info.u) + float(info.v)));
    hit.w1 = info.u;

    const std::uint64_t material = materialOf(scene, hit.triangle);
    const MaterialFlags flags = flagsOf(shading.materials, material);
    const auto tri = std::int32_t(hit.triangle);

    auto finish = [&] {
        if (state.passCount == &ownCount) state.passCount = nullptr;
    };

    if (hit.backFace && faceMode == 3 && !context.showBackFaces && !flags.doubleSided) {
        // A hidden back face is skipped by casting again from the same origin in mode 1. That
        // makes faceMode 1, so this branch cannot be taken twice in a row; the copy keeps later
        // changes out of the caller's state.
        TransmissionState copy = state;
        traceRenderRay(targets, sampleId, origin, direction, context, 1, tri, depth, copy, samples);
        finish();
        return;
    }
    const std::int32_t effective = context.showBackFaces ? 3 : mode;

    ShadingPoint point;
    point.sampleId = sampleId;
    fillShadingPoint(point, material, hit, scene);
    const Vec unitDirection = normalised(direction);
    const bool shadowCatcher = flags.shading != 0;

    for (std::size_t k = 0; k < targets.size(); ++k) {
        const std::int32_t m = targets[k].shadingMode;
        point.transmissionWeight = 0.0;
        if (depth <= 5 && m == Pbr) {
            bool hasTransmission = false;
            const double w = materialTransmission(shading, point, hasTransmission);
            point.transmissionWeight = w;
            bool pass = false;
            bool insideHandling = false;
            if (w > 0 && !shadowCatcher) {
                if (state.inside) {
                    pass = true;
                    insideHandling = true;
                } else {
                    const int glossyCount = int(context.glossyDirections.size());
                    // Rougher surfaces spread more rays: with 16 directions roughness 0 gives 1,
                    // 0.5 gives 7 and 1 gives 13.
                    const int nRays =
                        state.noSpread ? 1 : int(std::floor(materialRoughness(shading, point) * (glossyCount - 4))) + 1;
                    const double thickness = materialThickness(shading, point);
                    Vec r;
                    if (thickness > 0) {
                        r = normalised(refractAtSurface(shading, point, scale(unitDirection, -1.0), thickness));
                    } else {
                        r = direction;
                    }
                    // Put as a negation so that a NaN direction is caught along with a zero one;
                    // the surface is then shaded without transmission.
                    if (!(dot(r, r) > 0.0)) {
                        point.transmissionWeight = 0.0;
                    } else {
                        const double ax = std::fabs(r[0]), ay = std::fabs(r[1]), az = std::fabs(r[2]);
                        Vec e = {0, 0, 1};
                        // Takes the axis on which r is smallest, as the cross product with an axis
                        // parallel to r would vanish.
                        if (ax <= ay && ax <= az) {
                            e = {1, 0, 0};
                        } else if (ay <= az) {
                            e = {0, 1, 0};
                        }
                        Vec t = cross(r, e);
                        Vec b = cross(r, t);
                        if (nRays >= 2) {
                            // Turns the pattern about r by an angle of this sample's own, so that
                            // neighbouring pixels do not repeat the same few directions.
                            const double theta = spreadAngle(sampleId, depth, k);
                            const double c = std::cos(theta), s = std::sin(theta);
                            const Vec t2 = add(scale(t, c), scale(b, s));
                            const Vec b2 = sub(scale(b, c), scale(t, s));
                            t = t2;
                            b = b2;
                        }
                        state.noSpread = true;
                        std::array<double, 4> gathered = {0, 0, 0, 0};
                        const std::vector<RenderTarget> one = {targets[k]};
                        const int rays = std::min(nRays, glossyCount);
                        for (int i = 0; i < rays; ++i) {
                            const auto& g = context.glossyDirections[std::size_t(i)];
                            const Vec dir = add(add(scale(t, g[0]), scale(b, g[1])), scale(r, g[2]));
                            // Each ray gets a state of its own, because nested calls change it;
                            // only the pass counter is shared.
                            TransmissionState inner;
                            inner.inside = true;
                            inner.noSpread = true;
                            inner.slab = true;
                            inner.thickness = thickness;
                            inner.entryPoint = hit.position;
                            inner.entryDirection = direction;
                            inner.passCount = state.passCount;
                            std::vector<ShadedSample> out = {ShadedSample{0, 0, 0, 0, 1}};
                            traceRenderRay(one, sampleId, along(hit.position, r, scene.epsilon()), dir, context,
                                           effective, tri, depth + 1, inner, out);
                            gathered[0] += out[0].r;
                            gathered[1] += out[0].g;
                            gathered[2] += out[0].b;
                            gathered[3] += out[0].a;
                        }
                        for (int c = 0; c < 4; ++c) point.transmitted[std::size_t(c)] = gathered[std::size_t(c)] / rays;
                    }
                }
            } else {
                // While inside, any given transmission value lets the ray through, even 0; a
                // material without one is shaded instead.
                pass = hasTransmission;
                insideHandling = state.inside;
            }
            // With the passes used up neither re-cast is made and the surface is shaded below.
            if (insideHandling && *state.passCount < kMaxPasses) {
                if (state.slab && state.thickness > 0) {
                    const Vec gap = sub(hit.position, state.entryPoint);
                    // A hit farther from the entry than the thickness lies outside the slab. With
                    // thickness 2, a hit at distance 5 and a direction of length 1, the ray
                    // restarts 2 from the entry, in the direction it had before entering. Clearing
                    // slab keeps this from happening twice.
                    if (std::sqrt(dot(gap, gap)) > state.thickness) {
                        ++*state.passCount;
                        state.slab = false;
                        TransmissionState copy = state;
                        traceRenderRay(targets, sampleId, along(state.entryPoint, direction, state.thickness),
                                       state.entryDirection, context, effective, -1, depth, copy, samples);
                        finish();
                        return;
                    }
                }
                if (pass) {
                    ++*state.passCount;
                    TransmissionState copy = state;
                    // The offset is a length, but along multiplies by the direction, which need
                    // not have length 1; hence the division. The call answers for the whole target
                    // list, which loses none: a state set to inside above goes with a single
                    // target.
                    traceRenderRay(targets, sampleId, along(hit.position, direction, passOffset(hit.position) /
                                                                                         std::max(std::sqrt(dot(direction, direction)), 1e-300)),
                                   direction, context, effective, -1, depth, copy, samples);
                    finish();
                    return;
                }
            }
        }

        ShadedSample s{0, 0, 0, 0, 1};
        if (shadowCatcher) {
            if (m == Pbr) {
                shadeShadowCatcher(shading, point, s);
            } else {
                fetchTargetSample(sampleId.pixel, *targets[k].view, s);
            }
        } else if (!shadeSample(shading, point, m, s)) {
            fetchTargetSample(sampleId.pixel, *targets[k].view, samples[k]);
            continue;
        }
        const double alpha = s.a * s.coverage;
        if (alpha >= 1.0) {
            samples[k] = {s.r, s.g, s.b, alpha, alpha};
            continue;
        }
        ShadedSample behind{0, 0, 0, 0, 1};
        // Only transparency of the material sends a ray on; when s.a is 1 and just the coverage is
        // below 1, the target's texel fills the gap. The depth limit ends stacks of transparent
        // layers the same way.
        if (m == Pbr && depth <= 49 && s.a < 1.0) {
            // Points to the far side of the surface, whichever face was hit, so the next ray
            // starts beyond it.
            const Vec n = hit.backFace ? hit.normal : scale(hit.normal, -1.0);
            TransmissionState fresh;
            fresh.passCount = state.passCount;
            std::vector<ShadedSample> out = {ShadedSample{0, 0, 0, 0, 1}};
            const std::vector<RenderTarget> one = {targets[k]};
            traceRenderRay(one, sampleId, along(hit.position, n, scene.epsilon()), direction, context, effective, tri,
                           depth + 1, fresh, out);
            behind = out[0];
        } else {
            fetchTargetSample(sampleId.pixel, *targets[k].view, behind);
        }
        // With alpha 0.5 over a behind of alpha 0.5 the result is 0.75; red 0.8 over 0.4 gives
        // 0.6.
        const double a = alpha + (1 - alpha) * behind.a;
        samples[k] = {alpha * s.r + (1 - alpha) * behind.r, alpha * s.g + (1 - alpha) * behind.g,
                      alpha * s.b + (1 - alpha) * behind.b, a, a};
    }
    finish();
}

} // namespace tsn
