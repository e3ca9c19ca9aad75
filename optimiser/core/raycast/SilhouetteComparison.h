#pragma once
// How much the outline and the depth of a scene change against a reference
// scene seen from the same sphere of cameras.
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "raycast/ViewSphere.h"

#include <cstdint>

namespace tsn {

// Accumulated by the comparison: the caller zeroes it first; a record that
// was not zeroed carries its old sums and maxima into the result.
struct SilhouetteMetrics {
    double meanChangedPixels = 0.0;
    std::uint64_t maxChangedPixels = 0;
    double meanSilhouetteChange = 0.0; // changed pixels / pixels the first scene covers
    double maxSilhouetteChange = 0.0;
    double meanDepthError = 0.0; // per view the mean over pixels hit in both
    double maxDepthError = 0.0;
};

// Renders both scenes (the first is the reference) from the views of the
// triangle visibility, centred on the first scene's box with half the
// larger box diagonal as radius, and compares the hit images. A view where
// the first scene covers nothing changes its silhouette by 1 when the second
// covers something there, else by 0. An empty scene takes the other's box
// for the cameras; with both empty nothing is added. Code 1 without a
// message for a zero image size, an unknown handle, or an empty or
// uncommitted scene. Progress runs 0..100 over the views.
Status compareDepthAndSilhouettes(const std::uint32_t* firstScene, const std::uint32_t* secondScene,
                                  const ViewSphereParams& params, SilhouetteMetrics& metrics,
                                  CommonProgressUpdate* progress);

} // namespace tsn
