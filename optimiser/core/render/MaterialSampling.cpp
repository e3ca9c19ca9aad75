/*
 * Resolves material parameters at a shading point. A call looks up the slot's binding by the
 * point's material index, checks that its texture and UV set can be read, and multiplies the
 * binding's factor by the texel; a missing texture or UV set leaves the factor alone. The scalar
 * getters then limit the range, while the colour getters preset their default and let the sampling
 * overwrite it. The base colour goes further and multiplies in the vertex colours of the hit
 * triangle. The context must carry a material set, as its pointer is dereferenced directly.
 */
#include "render/MaterialSampling.h"

#include "image/TexelAccess.h"
#include "raycast/SurfaceInterpolation.h"

#include <algorithm>

namespace tsn {
namespace {

const TextureBinding* bindingOf(const TextureBindingArray& slot, const ShadingPoint& point) {
    return point.material < slot.size() ? &slot.at(std::size_t(point.material)) : nullptr;
}

// Must hold before texelOf is called, which indexes the UV list directly. The flag matters as well
// as the index: fillShadingPoint leaves a set that it could not read at (0, 0) with its flag
// false.
bool uvReady(const TextureBinding& binding, const ShadingPoint& point) {
    return binding.view.data && binding.uvSet < point.uvs.size() && binding.uvSet < point.uvAvailable.size() &&
           point.uvAvailable[std::size_t(binding.uvSet)];
}

Color texelOf(const TextureBinding& binding, const ShadingPoint& point) {
    const auto& uv = point.uvs[std::size_t(binding.uvSet)];
    return sampleBilinear(binding.view, uv[0], uv[1]);
}

// value[0] times the texel's red, or value[0] alone; the default without a binding.
double scalar(const TextureBindingArray& slot, const ShadingPoint& point, double fallback) {
    const TextureBinding* binding = bindingOf(slot, point);
    if (!binding) return fallback;
    if (!uvReady(*binding, point)) return binding->value[0];
    return binding->value[0] * texelOf(*binding, point).r;
}

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

const RenderMaterialSet& materials(const ShadingContext& context) { return *context.materials; }

} // namespace

bool sampleMaterialColor(const TextureBindingArray& slot, const ShadingPoint& point, Color& color, bool gamma) {
    const TextureBinding* binding = bindingOf(slot, point);
    if (!binding) return false;
    color = {binding->value[0], binding->value[1], binding->value[2], binding->value[3]};
    if (!uvReady(*binding, point)) return true;
    Color t = texelOf(*binding, point);
    if (gamma) gammaToLinear(t.r, t.g, t.b);
    color = {color.r * t.r, color.g * t.g, color.b * t.b, color.a * t.a};
    return true;
}

bool sampleMaterialTexture(const TextureBindingArray& slot, const ShadingPoint& point, Color& texel) {
    const TextureBinding* binding = bindingOf(slot, point);
    if (!binding || !uvReady(*binding, point)) return false;
    texel = texelOf(*binding, point);
    return true;
}

bool isOpaqueMaterial(const ShadingContext& context, const ShadingPoint& point) {
    const TextureBinding* binding = bindingOf(materials(context).baseColor, point);
    // Here -1 in the alpha factor is a marker and not an alpha; it is read from the binding, so a
    // texture has no say in it.
    return binding && binding->value[3] == -1.0;
}

double materialMetallic(const ShadingContext& c, const ShadingPoint& p) { return unit(scalar(materials(c).metallic, p, 0.0)); }
double materialRoughness(const ShadingContext& c, const ShadingPoint& p) {
    return unit(scalar(materials(c).roughness, p, 0.8));
}
void materialClearcoat(const ShadingContext& c, const ShadingPoint& p, double& clearcoat, double& roughness) {
    clearcoat = unit(scalar(materials(c).clearcoat, p, 0.0));
    roughness = unit(scalar(materials(c).clearcoatRoughness, p, 0.0));
}
double materialSheenRoughness(const ShadingContext& c, const ShadingPoint& p) {
    return unit(scalar(materials(c).sheenRoughness, p, 0.0));
}
double materialSpecular(const ShadingContext& c, const ShadingPoint& p) { return unit(scalar(materials(c).specular, p, 1.0)); }
double materialTransmission(const ShadingContext& c, const ShadingPoint& p, bool& hasTransmission) {
    // The fallback -1 lies outside the valid range, so a missing binding can be told from a given
    // 0: -1 yields false and 0, while a given 0 yields true and 0.
    const double v = scalar(materials(c).transmission, p, -1.0);
    hasTransmission = v >= 0.0;
    return unit(v);
}
double materialThickness(const ShadingContext& c, const ShadingPoint& p) {
    // Stays 1 without a scene or a readable triangle, so the thickness is then the unscaled value.
    double scale = 1.0;
    SceneTriangleCorners corners;
    if (c.scene && readSceneTriangle(*c.scene, std::uint32_t(p.triangle), corners)) {
        scale = c.scene->instanceTransforms()[corners.instance].largestScale;
    }
    return std::max(scalar(materials(c).thickness, p, 0.0) * scale, 0.0);
}
double materialAttenuationDistance(const ShadingContext& c, const ShadingPoint& p) {
    return std::max(scalar(materials(c).attenuationDistance, p, 0.0), 0.0);
}
double materialIor(const ShadingContext& c, const ShadingPoint& p) { return std::max(scalar(materials(c).ior, p, 1.5), 0.0); }

Color materialEmissive(const ShadingContext& c, const ShadingPoint& p) {
    Color color{0, 0, 0, 0};
    // The result can be ignored: without a binding the preset colour stays, which is black here.
    sampleMaterialColor(materials(c).emissive, p, color, true);
    return color;
}
double materialOcclusion(const ShadingContext& c, const ShadingPoint& p) {
    Color color{1, 1, 1, 1};
    sampleMaterialColor(materials(c).occlusion, p, color, true);
    return color.r;
}
Color materialSheenColor(const ShadingContext& c, const ShadingPoint& p) {
    Color color{0, 0, 0, 0};
    sampleMaterialColor(materials(c).sheenColor, p, color, true);
    return color;
}
Color materialSpecularColor(const ShadingContext& c, const ShadingPoint& p) {
    Color color{1, 1, 1, 1};
    sampleMaterialColor(materials(c).specularColor, p, color, true);
    return color;
}
Color materialAttenuationColor(const ShadingContext& c, const ShadingPoint& p) {
    Color color{0, 0, 0, 0};
    sampleMaterialColor(materials(c).attenuationColor, p, color, false);
    return color;
}

Color materialBaseColor(const ShadingContext& context, const ShadingPoint& point) {
    Color color{0, 0, 0, 0};
    const bool hasBase = sampleMaterialColor(materials(context).baseColor, point, color, true);
    // For an opaque material color.a holds the marker -1 times any texel's alpha at this point, so
    // the answer is kept and alpha is replaced at the very end, after the vertex colours.
    const bool opaque = isOpaqueMaterial(context, point);
    const std::int32_t set = materials(context).vertexColorSet;
    SceneTriangleCorners corners;
    if (context.scene && set >= 0 && set < context.scene->channelCount() &&
        readSceneTriangle(*context.scene, std::uint32_t(point.triangle), corners)) {
        const MeshView& mesh = context.scene->meshViews()[corners.mesh];
        // The mesh's colour sets are its data channels marked as colours.
        const ChannelView* colours = nullptr;
        std::int32_t seen = 0;
        for (const ChannelView& channel : mesh.channels) {
            if (channel.kind != 1) continue;
            // Counts colour channels only: with kinds 1, 0, 1 and set 1 the third channel is
            // chosen.
            if (seen++ == set) {
                colours = &channel;
                break;
            }
        }
        if (colours && colours->positionIndices && colours->values && colours->components > 0) {
            const double weights[3] = {point.w0, point.w1, 1.0 - point.w0 - point.w1};
            double vc[4] = {0, 0, 0, 0};
            bool complete = true;
            for (int c = 0; c < 3 && complete; ++c) {
                if (corners.entries[c] >= colours->positionIndices->size()) {
                    complete = false;
                    break;
                }
                const std::size_t base =
                    std::size_t((*colours->positionIndices)[corners.entries[c]]) * colours->components;
                for (std::uint32_t k = 0; k < 4; ++k) {
                    // Components that the channel lacks read as 0, alpha as 1. With three
                    // components the alpha sum is the sum of the weights, which is 1, so the base
                    // alpha is kept.
                    double value = k == 3 ? 1.0 : 0.0;
                    if (k < colours->components) {
                        if (base + k >= colours->values->size()) {
                            complete = false;
                            break;
                        }
                        value = (*colours->values)[base + k];
                    }
                    vc[k] += weights[c] * value;
                }
            }
            // One index or value out of range drops the vertex colours as a whole, since a partial
            // sum would falsify the result.
            if (complete) {
                // Without a base binding color is still all 0 and a product would be black, so the
                // vertex colours stand alone.
                color = hasBase ? Color{color.r * vc[0], color.g * vc[1], color.b * vc[2], color.a * vc[3]}
                                : Color{vc[0], vc[1], vc[2], vc[3]};
            }
        }
    }
    if (opaque) color.a = 1.0;
    return color;
}

} // namespace tsn
