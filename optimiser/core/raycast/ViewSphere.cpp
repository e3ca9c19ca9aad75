/*
 * Places inward-looking cameras on a sphere around a scene. The box overload reduces the box to
 * its centre and half its diagonal and hands both to the second overload, which clears the list
 * and fills it ring by ring. Each camera's light direction is the reverse of its view direction.
 */
#include "raycast/ViewSphere.h"

#include <cmath>

namespace tsn {

void viewSphereCameras(const ViewSphereParams& params, const double box[6], std::vector<RayCamera>& cameras) {
    double centre[3];
    double diagonal = 0.0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = 0.5 * (box[k] + box[3 + k]);
        diagonal += (box[3 + k] - box[k]) * (box[3 + k] - box[k]);
    }
    viewSphereCameras(params, centre, 0.5 * std::sqrt(diagonal), cameras);
}

void viewSphereCameras(const ViewSphereParams& params, const double centre[3], double r,
                       std::vector<RayCamera>& cameras) {
    constexpr double pi = 3.141592653589793;
    constexpr double tan04 = 0.4227932187381618;
    constexpr double sin04 = 0.3894183423086505;
    cameras.clear();
    const double a = params.imageWidth < params.imageHeight ? double(params.imageWidth) / double(params.imageHeight) : 1.0;
    // A tall image has a narrower horizontal angle, so dividing by a moves the camera back: r = 1
    // gives 2.75 for a square image and 5.12 for 256 x 512.
    const double distance = r / (a * tan04) + r * sin04;
    const std::uint32_t rings = params.elevationSteps;
    const double span = rings ? pi * (1.0 - 1.0 / double(rings)) : 0.0;
    double azimuth = 0.0;
    cameras.reserve(std::size_t(rings) * params.azimuthSteps);
    for (std::uint32_t i = 0; i < rings; ++i) {
        // With 8 rings e runs from 78.75 to -78.75 degrees in steps of 22.5, so no camera sits on
        // a pole.
        const double e = rings > 1 ? span / 2.0 + double(i) * (-span / double(rings - 1)) : 0.0;
        for (std::uint32_t j = 0; j < params.azimuthSteps; ++j) {
            RayCamera camera;
            const double f[3] = {-std::cos(e) * std::sin(azimuth), -std::sin(e), -std::cos(e) * std::cos(azimuth)};
            for (int k = 0; k < 3; ++k) {
                camera.direction[k] = f[k];
                camera.position[k] = centre[k] - distance * f[k];
                camera.lightDirection[k] = -f[k];
            }
            // Unit length and perpendicular to f at every elevation and azimuth.
            camera.up[0] = -std::sin(azimuth) * std::sin(e);
            camera.up[1] = std::cos(e);
            camera.up[2] = -std::cos(azimuth) * std::sin(e);
            camera.fieldOfView = 0.8;
            camera.lineWidthFactor = 1.0;
            camera.sampleCount = 1;
            cameras.push_back(camera);
            azimuth += 2.0 * pi / double(params.azimuthSteps);
        }
    }
}

} // namespace tsn
