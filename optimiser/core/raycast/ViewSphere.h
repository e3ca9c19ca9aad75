#pragma once
// The sphere of cameras from which triangle visibility and the depth and
// silhouette comparison look at a scene.
#include "raycast/HitImage.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct ViewSphereParams {
    std::uint32_t azimuthSteps = 16;   // views per ring, around the y axis
    std::uint32_t elevationSteps = 8;  // rings
    std::uint32_t imageWidth = 256;
    std::uint32_t imageHeight = 256;
    bool diffuse = false;  // also mark the edge neighbours of visible triangles
    bool useViews = true;  // run the rendered views before the ray phase
};

// The cameras, ring by ring (elevation from +span/2 down to -span/2, span =
// pi (1 - 1 / rings); 0 for one ring), azimuth growing by 2 pi / azimuthSteps
// after every view without reset. Each looks at the box centre from
// r / (a tan 0.4) + r sin 0.4 with a vertical field of view of 0.8, r half
// the box diagonal and a = width / height when the image is taller than
// wide, else 1. box is minimum, then maximum.
void viewSphereCameras(const ViewSphereParams& params, const double box[6], std::vector<RayCamera>& cameras);
// The same cameras about a given centre and radius.
void viewSphereCameras(const ViewSphereParams& params, const double centre[3], double radius,
                       std::vector<RayCamera>& cameras);

} // namespace tsn
