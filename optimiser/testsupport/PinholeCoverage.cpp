/*
 * Builds an Embree scene from the mesh and casts one occlusion ray per pixel from the camera's
 * eye, recording hits in a byte mask. Degenerate input, with no full triangle or a zero image
 * side, returns before any scene is built.
 */
#include "testsupport/PinholeCoverage.h"

#include <embree3/rtcore.h>

#include "testsupport/EmbreeMeshScene.h"

#include <cmath>
#include <limits>

namespace tsntest {

std::vector<std::uint8_t> pinholeCoverage(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                          const PinholeCamera& camera, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> mask(std::size_t(width) * height, 0);
    if (indices.size() < 3 || width == 0 || height == 0) return mask;
    const EmbreeMeshScene mesh(positions, indices);
    const RTCScene scene = mesh.scene();

    const auto& d = camera.direction;
    const auto& u = camera.up;
    // Direction cross up: (0, 0, -1) and (0, 1, 0) give (1, 0, 0). It has unit length only because
    // the two are unit and perpendicular.
    const std::array<double, 3> right{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const double halfHeight = std::tan(camera.verticalFieldOfView / 2), halfWidth = halfHeight * width / height;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The half steps to the pixel centre: with width 4, column 0 lies at -0.75 of the half
            // width and column 3 at +0.75.
            const double sx = halfWidth * (2.0 * (x + 0.5) / width - 1.0);
            const double sy = halfHeight * (2.0 * (y + 0.5) / height - 1.0);
            RTCRay ray{};
            ray.org_x = float(camera.eye[0]);
            ray.org_y = float(camera.eye[1]);
            ray.org_z = float(camera.eye[2]);
            // Left unnormalised, which does not matter here: the ray has no far limit and only
            // whether it hits is used.
            ray.dir_x = float(d[0] + sx * right[0] + sy * u[0]);
            ray.dir_y = float(d[1] + sx * right[1] + sy * u[1]);
            ray.dir_z = float(d[2] + sx * right[2] + sy * u[2]);
            ray.tnear = 0.0f;
            ray.tfar = std::numeric_limits<float>::infinity();
            ray.mask = 0xFFFFFFFFu;
            // An any-hit query is enough, since the mask needs neither the nearest triangle nor
            // its distance.
            rtcOccluded1(scene, &context, &ray);
            if (ray.tfar < 0.0f) mask[std::size_t(y) * width + x] = 1; // occluded rays get tfar = -inf
        }
    return mask;
}

} // namespace tsntest
