/*
 * Estimates per-vertex occlusion by Monte Carlo: rays start just off each vertex, spread over a
 * cap around its normal, and the share that hits the mesh within a set distance is the result. The
 * vertices share one scene and one random stream, so the directions a vertex gets depend on the
 * vertices handled before it.
 */
#include "testsupport/RayOcclusion.h"

#include <embree3/rtcore.h>

#include "testsupport/EmbreeMeshScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace tsntest {

std::vector<double> rayOcclusion(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                 const std::vector<double>& normals, const OcclusionRays& rays) {
    const std::uint32_t samples = rays.samples;
    const double distance = rays.distance, offset = rays.offset;
    const std::size_t n = positions.size() / 3, f = indices.size() / 3;
    std::vector<double> occlusion(n, 0.0);
    if (f == 0 || samples == 0) return occlusion;
    const EmbreeMeshScene mesh(positions, indices);
    const RTCScene scene = mesh.scene();

    // A fixed seed makes the generator's sequence the same on every call.
    std::mt19937 random(5);
    // Uniform over the spherical cap: cos(angle) uniform in [cos(max), 1].
    std::uniform_real_distribution<double> cosine(std::cos(rays.maxAngleDegrees * std::numbers::pi / 180.0), 1.0);
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // Vertices beyond the end of a short normal array keep occlusion 0.
    for (std::size_t i = 0; i < n && 3 * i + 2 < normals.size(); ++i) {
        const double* p = &positions[3 * i];
        double normal[3] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // Written as a negation so that a NaN length is skipped too, along with zero normals;
        // neither draws random numbers.
        if (!(length > 0.0)) continue;
        for (double& c : normal) c /= length;
        // An orthonormal frame (a, b, normal).
        double a[3];
        // The normal is crossed with the x axis, or with the y axis when it lies close to x. The
        // cross product thus stays well away from zero length, and the division below is well
        // conditioned.
        if (std::fabs(normal[0]) < 0.9) {
            a[0] = 0.0, a[1] = normal[2], a[2] = -normal[1];
        } else {
            a[0] = -normal[2], a[1] = 0.0, a[2] = normal[0];
        }
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& c : a) c /= la;
        const double b[3] = {normal[1] * a[2] - normal[2] * a[1], normal[2] * a[0] - normal[0] * a[2],
                             normal[0] * a[1] - normal[1] * a[0]};
        std::uint32_t hits = 0;
        for (std::uint32_t s = 0; s < samples; ++s) {
            // The max keeps rounding from putting a negative number under the root when c is close
            // to 1.
            const double c = cosine(random), sine = std::sqrt(std::max(0.0, 1.0 - c * c)), phi = turn(random);
            double d[3];
            for (int k = 0; k < 3; ++k) d[k] = sine * std::cos(phi) * a[k] + sine * std::sin(phi) * b[k] + c * normal[k];
            RTCRay ray{};
            // Starting a little along the normal keeps the ray from hitting the triangles that
            // meet at the vertex itself.
            ray.org_x = float(p[0] + offset * normal[0]);
            ray.org_y = float(p[1] + offset * normal[1]);
            ray.org_z = float(p[2] + offset * normal[2]);
            ray.dir_x = float(d[0]);
            ray.dir_y = float(d[1]);
            ray.dir_z = float(d[2]);
            ray.tnear = 0.0f;
            // The direction has unit length, being built from an orthonormal frame, so tfar is a
            // true distance in mesh units.
            ray.tfar = float(distance);
            ray.mask = 0xFFFFFFFFu;
            ray.flags = 0;
            rtcOccluded1(scene, &context, &ray);
            if (ray.tfar < 0.0f) ++hits; // Embree marks an occluded ray with tfar = -inf
        }
        const double share = double(hits) / double(samples);
        // Squaring lowers partial occlusion and leaves 0 and 1 alone: 16 hits of 64 give 0.25, or
        // 0.0625 squared.
        occlusion[i] = rays.squared ? share * share : share;
    }
    return occlusion;
}

} // namespace tsntest
