#pragma once
// Shading normals at a shading point (interpolated, normal-mapped through
// the tangent frame or as object-space normals) and refraction at a surface.
#include "render/ShadingContext.h"
#include "render/ShadingPoint.h"

#include <array>

namespace tsn {

struct SurfaceNormals {
    std::array<double, 3> shading = {0, 0, 0};
    std::array<double, 3> clearcoat = {0, 0, 0};
};

// Both normals start as the interpolated normal; with useNormalMap the
// material's normal texture (and, when wanted, its clearcoat-normal
// texture) bends them. Both are negated when a view vector is given and
// lies behind the interpolated normal.
SurfaceNormals shadingNormals(const ShadingContext& context, const ShadingPoint& point,
                              const std::array<double, 3>* view, bool useNormalMap, bool wantClearcoat);

// d refracted at the unit normal n with eta = n1 / n2; the zero vector under
// total internal reflection.
std::array<double, 3> refractDirection(const std::array<double, 3>& d, const std::array<double, 3>& n, double eta);
// The same with the index of refraction (eta = 1 / ior), scaled to length.
std::array<double, 3> refractScaled(const std::array<double, 3>& d, const std::array<double, 3>& n, double ior,
                                    double length);
// I points back along the incoming ray; the shading normal (normal map on)
// and the material's index of refraction refract -I; the result has the
// given length, or is the zero vector under total internal reflection.
std::array<double, 3> refractAtSurface(const ShadingContext& context, const ShadingPoint& point,
                                       const std::array<double, 3>& incoming, double length);

} // namespace tsn
