#pragma once
// Primary-ray hit images: for every pixel of a pinhole camera's view of a
// ray-casting scene, whether its ray hits, the first triangle hit and, on
// request, the hit distance. Rays are cast sixteen at a time over 4 x 4
// pixel tiles, the tiles spread over the OpenMP threads.
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "geometry/EmbreeScene.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct RayCamera {
    double fieldOfView = 0.8; // vertical, radians
    double position[3] = {0, 0, 0};
    double direction[3] = {0, 0, -1}; // unit
    double up[3] = {0, 1, 0};         // unit, perpendicular to the direction; taken as given
    double lightDirection[3] = {0, 0, 1}; // toward the light
    double lineWidthFactor = 1.0;
    double lineColor[4] = {0, 0, 0, 1};
    std::uint32_t sampleCount = 1;
};

// The frame of one render. Camera space looks down its negative z axis.
struct RayView {
    double up[3];
    double forward[3];
    double position[3];
    double right[3];         // forward x up, not normalised
    double cameraToWorld[16]; // column-major: right, up, -forward, position
    double cameraBox[6];     // the scene box in camera space: minimum, maximum
    double nearDistance;     // -(largest camera-space z of the box)
    double halfHeight;
    double halfWidth;
    std::uint64_t width;
    std::uint64_t height;
};

// Pixel (x, y) is stored at x + width * y; row 0 is the bottom of the view.
struct HitImage {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool wantDepth = false;
    std::vector<std::uint8_t> mask;        // 1 hit, 0 miss
    std::vector<std::uint32_t> triangles;  // the scene triangle hit (where the mask is 1)
    std::vector<float> depth;              // hit distance, -1 on a miss (when wanted)
};

// The axis-aligned box of the eight corners of box (minimum, maximum) under
// a column-major 4 x 4 matrix, each corner divided by its own w.
void transformBoundingBox(const double box[6], const double matrix[16], double out[6]);
void setupRayView(RayView& view, const RayCamera& camera, std::uint64_t width, std::uint64_t height,
                  const double sceneBox[6]);

// Renders the image at the width, height and depth choice the caller set.
// The buffers are resized (kept when the size is unchanged). A camera whose
// near distance is not positive (inside the scene's box, or with part of
// the box behind it) casts nothing: the mask becomes 0 everywhere and the
// depth -1. Code 1 when the scene is not committed (buffers cleared the same
// way) or the image has 2^31 pixels or more (buffers untouched).
Status renderHitImage(const EmbreeData& scene, const RayCamera& camera, HitImage& image,
                      CommonProgressUpdate* progress);

} // namespace tsn
