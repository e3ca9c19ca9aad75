#pragma once
// The value of each baked map at a transferred sample: material values with
// trilinear texture lookups whose level follows the sample's footprint,
// vertex colours, normals in world, object or tangent space, ambient
// occlusion and the transfer distance. Reentrant: everything read stays
// unchanged during a bake and each call writes only its own output.
#include "bake/BakeContext.h"
#include "bake/BakeMaps.h"

#include <array>

namespace tsn {

using Vector3 = std::array<double, 3>;

// The sample record of a transferred texel sample on the context's source.
// Without texture coordinates the UV sets, footprints and material are left
// as a default record has them: only texture bindings read them, so maps
// without bindings sample the same either way.
SurfaceSample makeSurfaceSample(const BakeContext& context, const TexelSample& sample,
                                bool textureCoordinates = true);

// Writes the map's value for the sample into out (zeroed by the caller);
// false for the kinds without a value (1, 4, 5 and unknown codes).
bool sampleSource(const BakeSources& sources, const SurfaceSample& sample, const BakeMap& map, double out[4]);

// The first n channels of factor x trilinear texel x vertex colour^(1/2.2),
// or of whichever of them applies, or of the map's default value.
void sampleMaterialValue(const BakeMap& map, const SurfaceSample& sample, int n, const RayCasterEmbree& source,
                         double* out);
Color sampleShaderTexture(const ShaderTexture& texture, double u, double v, double lod);
// Bilinear on one level; s and t are wrapped coordinates in [0, 1].
Color sampleShaderLevel(const ShaderTexture& texture, std::uint64_t level, double s, double t);

// The source's shading normal in world space: the normal texture in the
// source's tangent frame when the sample's material has one on a present UV
// set, else the interpolated normal. A reference normal replaces the
// source's normal (or the result, when they differ by more than the angle
// of cosine 0.85).
Vector3 sourceShadingNormal(const RayCasterEmbree& source, const BakeMap& map, const SurfaceSample& sample,
                            const Vector3* reference);
// n in the tangent frame (tangent, bitangent, normal) of a point of the
// target, normalised; a frame with a determinant below 1e-12 in magnitude
// gives (0, 0, 1).
Vector3 toTangentSpace(const Vector3& n, const RayCasterEmbree& target, std::uint32_t triangle, double w0,
                       double w1);
void sampleTangentNormal(const BakeSources& sources, const BakeMap& map, const SurfaceSample& sample, double out[4]);
void sampleTangentGeometricNormal(const BakeSources& sources, const BakeMap& map, const SurfaceSample& sample,
                                  double out[4]);

} // namespace tsn
