#pragma once
// World-space surface attributes at a point of a ray caster's scene: a scene
// triangle and the weights of its corners 0 and 1 (corner 2 takes the rest).
// A hit's (u, v) give the weights 1 - u - v and u. Safe to call from any
// number of threads on a built caster.
#include "raycast/RayCasterEmbree.h"

#include <array>
#include <cstdint>

namespace tsn {

// A scene triangle read back through the caster: its instance, the mesh
// the instance shows, and for each corner the position in the mesh's index
// buffers (corners 1 and 2 swapped under a mirroring instance).
struct SceneTriangleCorners {
    std::uint32_t instance = 0;
    std::uint32_t mesh = 0;
    std::uint32_t local = 0;
    std::size_t entries[3] = {0, 1, 2};
};

// False when the triangle, its instance or its mesh is not part of the
// caster (the interpolations then return the zero vector). An empty
// triangle map reads as instance 0 with the scene triangle as local index.
bool readSceneTriangle(const RayCasterEmbree& caster, std::uint32_t triangle, SceneTriangleCorners& out);

// Positions blended and taken through the instance transform.
std::array<double, 3> interpolateWorldPoint(const RayCasterEmbree& caster, std::uint32_t triangle, double w0,
                                            double w1);
// Normals through the instance's normal matrix, normalised. A mesh without
// normals gives the triangle's unit geometric normal in world space.
std::array<double, 3> interpolateNormal(const RayCasterEmbree& caster, std::uint32_t triangle, double w0, double w1);
// Tangents and bitangents (the latter addressed by the tangent indices)
// through the transform's upper-left 3 x 3 block, normalised; the zero
// vector when the mesh has none.
std::array<double, 3> interpolateTangent(const RayCasterEmbree& caster, std::uint32_t triangle, double w0, double w1);
std::array<double, 3> interpolateBitangent(const RayCasterEmbree& caster, std::uint32_t triangle, double w0,
                                           double w1);

} // namespace tsn
