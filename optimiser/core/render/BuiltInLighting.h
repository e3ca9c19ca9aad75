#pragma once
// The built-in lighting environment of the physically based preview
// shading: cube maps and the BRDF table as views of constant program data
// (RGB8, made at build time by tools/LightingEnvironmentGenerator).
#include "image/CubeMap.h"

namespace tsn {

// 8 levels of 128 ... 1 texels per face: GGX pre-filtered, level k for roughness k / 7.
void loadSpecularEnvironment(CubeMap& cube);
// 8 levels, pre-filtered for the sheen lobe; level 0 is black.
void loadSheenEnvironment(CubeMap& cube);
// 1 level of 64 texels per face: the cosine-weighted irradiance.
void loadIrradianceEnvironment(CubeMap& cube);
// 512 x 512, direct rows: red scale and green bias of the split sum, blue
// the sheen albedo; columns N.V, rows roughness.
TextureView builtInBrdfTable();

} // namespace tsn
