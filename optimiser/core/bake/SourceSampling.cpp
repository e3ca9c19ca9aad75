/*
 * Turns the ray hit found for one texel into the numbers a bake map stores. makeSurfaceSample
 * first gathers what depends only on the hit: weights, source UVs, a footprint per UV set and the
 * material. sampleSource then switches on the map's kind and evaluates that sample, through
 * material textures and vertex colours or through normals moved into the target's tangent frame.
 * The footprint set in the first step picks the mip level in the second. Lookups that leave their
 * tables fall back to defaults instead of reading out of range.
 */
#include "bake/SourceSampling.h"

#include "bake/AmbientOcclusion.h"
#include "raycast/SurfaceInterpolation.h"

#include <algorithm>
#include <cmath>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

double get(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a; }
void put(Color& c, int k, double v) { (k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a) = v; }

// A zero vector, or one whose squared length is NaN, comes back unchanged, so callers can receive
// a result that is not of unit length.
Vector3 normalised(const Vector3& v) {
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(l2 > 0.0)) return v;
    const double l = std::sqrt(l2);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Components of a per-corner attribute blended at the weights; false when
// the view, an index or a value lies outside its arrays.
bool blend(const UIntVector* indices, const DoubleVector* values, std::uint64_t components,
           const SceneTriangleCorners& corners, double w0, double w1, double* out, std::uint64_t count) {
    // An attribute may have more components than asked for, never fewer; the surplus ones are
    // skipped.
    if (!indices || !values || components < count) return false;
    const double w[3] = {w0, w1, 1.0 - w0 - w1};
    for (std::uint64_t j = 0; j < count; ++j) out[j] = 0.0;
    for (int c = 0; c < 3; ++c) {
        // A failure at the second or third corner leaves a partial sum in out, so callers must
        // reset or ignore it. With 3 components, index 5 starts at 15 and needs at least 18
        // values.
        if (corners.entries[c] >= indices->size()) return false;
        const std::uint64_t base = std::uint64_t((*indices)[corners.entries[c]]) * components;
        if (base + count > values->size()) return false;
        for (std::uint64_t j = 0; j < count; ++j) out[j] += w[c] * (*values)[base + j];
    }
    return true;
}

// Fills corners and returns the mesh view they index into, or null. The range test precedes the
// narrowing cast; otherwise triangle 2^32 + 5 would be read as triangle 5.
const MeshView* viewOf(const RayCasterEmbree& caster, std::uint64_t triangle, SceneTriangleCorners& corners) {
    if (triangle >= kNone || !readSceneTriangle(caster, std::uint32_t(triangle), corners)) return nullptr;
    if (corners.mesh >= caster.meshViews().size()) return nullptr;
    return &caster.meshViews()[corners.mesh];
}

const TextureBinding* bindingOf(const BakeMap& map, const SurfaceSample& sample) {
    if (!map.textureBindings || sample.material >= map.textureBindings->size()) return nullptr;
    return &map.textureBindings->at(sample.material);
}

std::int64_t reduce(std::int64_t i, std::int64_t size, std::int32_t mode) {
    if (mode == WrapClamp) return std::clamp<std::int64_t>(i, 0, size - 1);
    // Every mode but WrapClamp repeats. The remainder keeps the sign of i, so -1 in a row of 4
    // gives -1 and is lifted to 3. size must be positive.
    const std::int64_t r = i % size;
    return r < 0 ? r + size : r;
}

struct FramePoint {
    std::uint32_t triangle;
    double w0, w1;
};
// Picks the target point whose tangent frame the normal is expressed in: the chart triangle when
// the sample has one, otherwise the target triangle itself.
FramePoint framePoint(const SurfaceSample& sample) {
    if (sample.chartTriangle == kNone) {
        return {std::uint32_t(sample.targetTriangle), sample.targetWeights[0], sample.targetWeights[1]};
    }
    return {sample.chartTriangle, sample.chartWeights[0], sample.chartWeights[1]};
}

void writeNormal(const Vector3& n, double out[4]) {
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
    out[3] = 0.0;
}

} // namespace

SurfaceSample makeSurfaceSample(const BakeContext& context, const TexelSample& t, bool textureCoordinates) {
    SurfaceSample s;
    s.sourceTriangle = t.sourceTriangle;
    s.w0 = t.sourceW0;
    s.w1 = t.sourceW1;
    for (int k = 0; k < 3; ++k) s.position[k] = t.hitPoint[k];
    s.signedDistance = t.signedDistance;
    s.targetTriangle = t.targetTriangle;
    s.targetWeights[0] = t.w0;
    s.targetWeights[1] = t.w1;
    s.chartWeights[0] = t.chartW0;
    s.chartWeights[1] = t.chartW1;
    s.chartTriangle = t.chartTriangle;
    // From here on only texture lookups benefit; a sample returned here keeps the default UVs,
    // footprints and material.
    if (!context.source || !textureCoordinates) return s;
    const RayCasterEmbree& source = *context.source;
    SceneTriangleCorners corners;
    const MeshView* view = viewOf(source, t.sourceTriangle, corners);
    // A triangle without a ratio gets 0, which makes the footprint 0 and so leads to the finest
    // mip level.
    const double targetRatio =
        t.targetTriangle < context.targetTexelRatio.size() ? context.targetTexelRatio[t.targetTriangle] : 0.0;
    // A requested count of 0 still casts one sample.
    const double perSample = double(context.width) * double(context.height) *
                             double(std::max<std::uint64_t>(context.sampleCount, 1));
    // The limit of 8 matches the uvSet < 8 tests made before these arrays are read.
    const auto sets = std::size_t(std::clamp<std::int64_t>(source.uvSetCount(), 0, 8));
    for (std::size_t i = 0; i < sets; ++i) {
        if (view && i < view->uvSets.size()) {
            const AttributeView& uv = view->uvSets[i];
            s.uvPresent[i] = blend(uv.indices, uv.values, uv.components, corners, s.w0, s.w1, s.uvs[i], 2);
            // Clears the partial sum a failed blend may have left.
            if (!s.uvPresent[i]) s.uvs[i][0] = s.uvs[i][1] = 0.0;
        }
        const double sourceRatio = i < context.sourceTexelRatio.size() &&
                                           t.sourceTriangle < context.sourceTexelRatio[i].size()
                                       ? context.sourceTexelRatio[i][t.sourceTriangle]
                                       : 0.0;
        // Behaves as an area: four times the samples divide it by four, which lowers the level
        // chosen in sampleMaterialValue by one.
        s.footprint[i] = sourceRatio * targetRatio / perSample;
    }
    if (view) {
        // The index is local to the mesh, not the scene-wide triangle number.
        if (view->materialIndices && corners.local < view->materialIndices->size()) {
            s.material = (*view->materialIndices)[corners.local];
        } else {
            s.material = std::uint32_t(view->defaultMaterial);
        }
    }
    return s;
}

// Bilinear lookup in one level. Level 0 has the view's own size; higher levels halve the
// power-of-two size down to at least 1. The shift is capped at 63 because shifting a 64-bit value
// by 64 or more is undefined.
Color sampleShaderLevel(const ShaderTexture& texture, std::uint64_t level, double s, double t) {
    const TextureView& view = texture.view;
    std::uint64_t W = view.width, H = view.height;
    if (level >= 1) {
        W = std::max<std::uint64_t>(1, texture.pow2Width >> std::min<std::uint64_t>(level, 63));
        H = std::max<std::uint64_t>(1, texture.pow2Height >> std::min<std::uint64_t>(level, 63));
    }
    if (W == 0 || H == 0) return {};
    // Converting NaN or infinity to an integer below would be undefined.
    if (!std::isfinite(s)) s = 0.0;
    if (!std::isfinite(t)) t = 0.0;
    // Texel centres lie at half-integers. With W = 4 and s = 0, x is -0.5, so x0 is -1 and fx 0.5:
    // repeating blends columns 3 and 0 equally, clamping reads column 0 twice. The clamp to -1..2
    // bounds the integer cast but does not wrap, so sampleShaderTexture applies the texture's own
    // wrap functions beforehand.
    const double x = double(W) * std::clamp(s, -1.0, 2.0) - 0.5;
    const double y = double(H) * std::clamp(t, -1.0, 2.0) - 0.5;
    const double xf = std::floor(x), yf = std::floor(y);
    const auto x0 = std::int64_t(xf), y0 = std::int64_t(yf);
    const double fx = x - xf, fy = y - yf;
    const auto w = std::int64_t(W), h = std::int64_t(H);
    const std::int64_t cx[2] = {reduce(x0, w, view.wrapS), reduce(x0 + 1, w, view.wrapS)};
    const std::int64_t cy[2] = {reduce(y0, h, view.wrapT), reduce(y0 + 1, h, view.wrapT)};
    Color taps[4];
    // Taps run along the row first: 0 and 1 share cy[0], 2 and 3 share cy[1]. The blend below
    // relies on this order.
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t logical = std::uint64_t(cy[k / 2]) * W + std::uint64_t(cx[k % 2]);
        const std::uint64_t index =
            level == 0 && texture.levelZeroIndex ? texture.levelZeroIndex(logical, W, H) : logical;
        taps[k] = texture.fetchTexel(index, level);
    }
    Color out;
    for (int c = 0; c < 4; ++c) {
        put(out, c,
            (get(taps[0], c) * (1 - fx) + get(taps[1], c) * fx) * (1 - fy) +
                (get(taps[2], c) * (1 - fx) + get(taps[3], c) * fx) * fy);
    }
    return out;
}

Color sampleShaderTexture(const ShaderTexture& texture, double u, double v, double lod) {
    const TextureView& view = texture.view;
    if (view.width == 0 || view.height == 0) return {};
    const double levels = double(texture.levelCount);
    // levelCount is itself a valid level here, the coarsest one. A NaN lod selects it, and
    // negative values end at 0.
    double l = std::isnan(lod) ? levels : std::min(lod, levels);
    if (!(l > 0.0)) l = 0.0;
    const double* m = view.uvMatrix;
    // The matrix is stored by columns: m[0] and m[1] multiply u, m[2] and m[3] multiply v.
    const double uu = m[0] * u + m[2] * v + view.uvOffset[0];
    const double vv = m[1] * u + m[3] * v + view.uvOffset[1];
    const double s = texture.wrapS ? texture.wrapS(uu) : uu;
    const double t = texture.wrapT ? texture.wrapT(vv) : vv;
    // A lod of 1.25 blends 0.75 of level 1 with 0.25 of level 2; a whole lod needs just one level.
    const auto l0 = std::uint64_t(std::floor(l)), l1 = std::uint64_t(std::ceil(l));
    if (l0 == l1) return sampleShaderLevel(texture, l0, s, t);
    const double f = l - double(l0);
    const Color a = sampleShaderLevel(texture, l0, s, t), b = sampleShaderLevel(texture, l1, s, t);
    return {f * b.r + (1 - f) * a.r, f * b.g + (1 - f) * a.g, f * b.b + (1 - f) * a.b, f * b.a + (1 - f) * a.a};
}

// Multiplies whichever factors exist: the binding's constant, its texture and the vertex colour.
// The map's default is used only when there is neither a binding nor a vertex colour. Writes the
// first n entries of out, at most 4, and leaves the rest alone.
void sampleMaterialValue(const BakeMap& map, const SurfaceSample& sample, int n, const RayCasterEmbree& source,
                         double* out) {
    Color value;
    bool have = false;
    if (const TextureBinding* b = bindingOf(map, sample)) {
        value = {b->value[0], b->value[1], b->value[2], b->value[3]};
        have = true;
        const auto found = map.textures.find({b->view.data, sample.material});
        if (found != map.textures.end() && found->second && b->uvSet < 8) {
            const ShaderTexture& x = *found->second;
            // Half the log2 turns an area into a level: a product of 16 gives level 2. A product
            // of 0 gives minus infinity, which the next line raises to 0.
            double lod = 0.5 * std::log2(x.texelScale * sample.footprint[b->uvSet]);
            lod = std::isnan(lod) ? 0.0 : std::max(0.0, lod);
            const Color texel = sampleShaderTexture(x, sample.uvs[b->uvSet][0], sample.uvs[b->uvSet][1], lod);
            value = {value.r * texel.r, value.g * texel.g, value.b * texel.b, value.a * texel.a};
        }
    }
    // All bits set means the map uses no vertex attribute.
    if (map.vertexAttribute != ~std::uint64_t(0)) {
        SceneTriangleCorners corners;
        const MeshView* view = viewOf(source, sample.sourceTriangle, corners);
        if (view && map.vertexAttribute < view->channels.size()) {
            const ChannelView& channel = view->channels[map.vertexAttribute];
            double c[4];
            if (channel.kind == 1 && blend(channel.positionIndices, channel.values, channel.components, corners,
                                           sample.w0, sample.w1, c, 4)) {
                // The exponent is 1/2.2, applied after blending: 0.5 becomes about 0.73. Alpha
                // stays as blended.
                for (int k = 0; k < 3; ++k) c[k] = std::pow(c[k], 0.45454545454545453);
                const Color colour{c[0], c[1], c[2], c[3]};
                value = have ? Color{value.r * colour.r, value.g * colour.g, value.b * colour.b, value.a * colour.a}
                             : colour;
                have = true;
            }
        }
    }
    if (!have) value = map.defaultValue;
    for (int k = 0; k < n && k < 4; ++k) out[k] = get(value, k);
}

// Returns the source normal with its normal map applied. With a reference, that normal replaces
// the interpolated one as the base and is returned untouched when there is no usable map, which
// sampleTangentNormal detects by exact comparison.
Vector3 sourceShadingNormal(const RayCasterEmbree& source, const BakeMap& map, const SurfaceSample& sample,
                            const Vector3* reference) {
    const auto triangle = std::uint32_t(std::min<std::uint64_t>(sample.sourceTriangle, kNone));
    const TextureBinding* b = bindingOf(map, sample);
    if (!b || !b->view.data || b->uvSet >= 8 || !sample.uvPresent[b->uvSet]) {
        if (reference) return *reference;
        return normalised(interpolateNormal(source, triangle, sample.w0, sample.w1));
    }
    double c[3] = {0, 0, 0};
    sampleMaterialValue(map, sample, 3, source, c);
    Vector3 n{2 * c[0] - 1, 2 * c[1] - 1, 2 * c[2] - 1};
    // Eight bits cannot store 0.5: 128/255 decodes to about 0.0039, just under the limit, so a
    // flat texel becomes exactly flat.
    if (reference && n[2] == 1.0 && std::fabs(n[0]) < 0.004 && std::fabs(n[1]) < 0.004) n = {0, 0, 1};
    // Scaling x and y alone, before normalising, changes the tilt rather than the length.
    if (b->normalScale != 1.0) {
        n[0] *= b->normalScale;
        n[1] *= b->normalScale;
    }
    n = normalised(n);
    const Vector3 T = interpolateTangent(source, triangle, sample.w0, sample.w1);
    const Vector3 B = interpolateBitangent(source, triangle, sample.w0, sample.w1);
    Vector3 N = interpolateNormal(source, triangle, sample.w0, sample.w1);
    if (reference) {
        const Vector3& r = *reference;
        // For unit normals 0.85 is about 32 degrees. Where the source turns further away than
        // that, or the dot product is NaN, the map is ignored.
        if (!(N[0] * r[0] + N[1] * r[1] + N[2] * r[2] > 0.85)) return r;
        N = r;
    }
    return normalised({n[0] * T[0] + n[1] * B[0] + n[2] * N[0], n[0] * T[1] + n[1] * B[1] + n[2] * N[1],
                       n[0] * T[2] + n[1] * B[2] + n[2] * N[2]});
}

// Solves n = x T + y B + z N rather than taking dot products, so a skewed frame still works: with
// T = (1, 0, 0), B = (0.6, 0.8, 0) and n = B the result is (0, 1, 0), where a dot product with T
// would give x = 0.6.
Vector3 toTangentSpace(const Vector3& n, const RayCasterEmbree& target, std::uint32_t triangle, double w0,
                       double w1) {
    const Vector3 T = interpolateTangent(target, triangle, w0, w1);
    const Vector3 B = interpolateBitangent(target, triangle, w0, w1);
    const Vector3 N = interpolateNormal(target, triangle, w0, w1);
    // Columns T, B, N; Cramer's rule.
    const auto det3 = [](const Vector3& a, const Vector3& b, const Vector3& c) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
               c[0] * (a[1] * b[2] - a[2] * b[1]);
    };
    const double det = det3(T, B, N);
    // Written negated so that a NaN determinant also yields the flat normal, as a collapsed frame
    // does.
    if (!(std::fabs(det) >= 1e-12)) return {0, 0, 1};
    return normalised({det3(n, B, N) / det, det3(T, n, N) / det, det3(T, B, n) / det});
}

void sampleTangentNormal(const BakeSources& sources, const BakeMap& map, const SurfaceSample& sample, double out[4]) {
    if (!sources.source || !sources.target) return writeNormal({0, 0, 1}, out);
    const FramePoint f = framePoint(sample);
    const TextureBinding* b = bindingOf(map, sample);
    Vector3 ref{};
    const bool withRef = b && b->skipSourceNormals;
    if (withRef) ref = interpolateNormal(*sources.target, f.triangle, f.w0, f.w1);
    const Vector3 n = sourceShadingNormal(*sources.source, map, sample, withRef ? &ref : nullptr);
    // The reference came back untouched, so the answer is exactly flat; solving for it would add
    // rounding.
    if (withRef && n == ref) return writeNormal({0, 0, 1}, out);
    writeNormal(toTangentSpace(n, *sources.target, f.triangle, f.w0, f.w1), out);
}

void sampleTangentGeometricNormal(const BakeSources& sources, const BakeMap& map, const SurfaceSample& sample,
                                  double out[4]) {
    const TextureBinding* b = bindingOf(map, sample);
    // When source normals are skipped the target's own normal stands in, and that is flat in its
    // own frame.
    if ((b && b->skipSourceNormals) || !sources.source || !sources.target) return writeNormal({0, 0, 1}, out);
    const auto triangle = std::uint32_t(std::min<std::uint64_t>(sample.sourceTriangle, kNone));
    const Vector3 n = normalised(interpolateNormal(*sources.source, triangle, sample.w0, sample.w1));
    const FramePoint f = framePoint(sample);
    writeNormal(toTangentSpace(n, *sources.target, f.triangle, f.w0, f.w1), out);
}

// False means the kind is unknown or needs a source that is absent, and out is then unwritten.
// Kinds 7 and 8 instead report success with a flat normal. Kinds 0 and 11 set out[0] only.
bool sampleSource(const BakeSources& sources, const SurfaceSample& sample, const BakeMap& map, double out[4]) {
    switch (map.kind) {
    case 0:
    case 2:
    case 3:
        if (!sources.source) return false;
        sampleMaterialValue(map, sample, map.kind == 0 ? 1 : map.kind == 2 ? 3 : 4, *sources.source, out);
        return true;
    case 6:
        if (!sources.source) return false;
        writeNormal(sourceShadingNormal(*sources.source, map, sample, nullptr), out);
        return true;
    case 7: sampleTangentNormal(sources, map, sample, out); return true;
    case 8: sampleTangentGeometricNormal(sources, map, sample, out); return true;
    case 9: {
        Vector3 n{0, 0, 0};
        SceneTriangleCorners corners;
        const MeshView* view = sources.source ? viewOf(*sources.source, sample.sourceTriangle, corners) : nullptr;
        if (view) {
            const AttributeView& normals = view->normals;
            if (!blend(normals.indices, normals.values, normals.components, corners, sample.w0, sample.w1, n.data(), 3)) {
                // A failed blend may have left a partial sum; the zero vector passes through
                // normalised unchanged and is written as zeros.
                n = {0, 0, 0};
            }
        }
        writeNormal(normalised(n), out);
        return true;
    }
    case 10: {
        Color value;
        sampleAmbientOcclusion(sources, sample, value);
        out[0] = value.r;
        out[1] = value.g;
        out[2] = value.b;
        out[3] = value.a;
        return true;
    }
    case 11: out[0] = sample.signedDistance; return true;
    default: return false;
    }
}

} // namespace tsn
