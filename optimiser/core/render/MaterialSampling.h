#pragma once
// Reading material parameters at a shading point: the slot's factor times
// its texture (colour slots gamma-decoded), clamped, with the slot defaults
// where the asset gives no value. A material index beyond a slot's bindings
// reads as a material without a binding in that slot.
#include "base/RenderMaterials.h"
#include "image/Color.h"
#include "render/ShadingContext.h"
#include "render/ShadingPoint.h"

namespace tsn {

// False when the slot has no binding for the point's material (colour
// untouched); else true with colour = value x texel (the factor alone when
// there is no texture or its UV set is missing at the point).
bool sampleMaterialColor(const TextureBindingArray& slot, const ShadingPoint& point, Color& color, bool gamma);
// The bilinear texel of the slot without the factor; false when there is no
// binding, texture or UV set.
bool sampleMaterialTexture(const TextureBindingArray& slot, const ShadingPoint& point, Color& texel);
// The base-colour binding marks an opaque material (alpha forced to 1).
bool isOpaqueMaterial(const ShadingContext& context, const ShadingPoint& point);

double materialMetallic(const ShadingContext& context, const ShadingPoint& point);
double materialRoughness(const ShadingContext& context, const ShadingPoint& point);
void materialClearcoat(const ShadingContext& context, const ShadingPoint& point, double& clearcoat,
                       double& clearcoatRoughness);
double materialSheenRoughness(const ShadingContext& context, const ShadingPoint& point);
double materialSpecular(const ShadingContext& context, const ShadingPoint& point);
// hasTransmission is false when the material gives no transmission value.
double materialTransmission(const ShadingContext& context, const ShadingPoint& point, bool& hasTransmission);
// In world units: the value times the instance's largest scale.
double materialThickness(const ShadingContext& context, const ShadingPoint& point);
double materialAttenuationDistance(const ShadingContext& context, const ShadingPoint& point);
double materialIor(const ShadingContext& context, const ShadingPoint& point);
Color materialEmissive(const ShadingContext& context, const ShadingPoint& point);
double materialOcclusion(const ShadingContext& context, const ShadingPoint& point);
Color materialSheenColor(const ShadingContext& context, const ShadingPoint& point);
Color materialSpecularColor(const ShadingContext& context, const ShadingPoint& point);
Color materialAttenuationColor(const ShadingContext& context, const ShadingPoint& point);

// Base colour (gamma-decoded) times the interpolated vertex colours of the
// material set's colour set, alpha 1 for opaque materials.
Color materialBaseColor(const ShadingContext& context, const ShadingPoint& point);

} // namespace tsn
