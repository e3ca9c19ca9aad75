#pragma once

// The box demo seen by a simulated depth camera: a device folder with the
// colour camera at 1280 x 720 ("720P"), the depth camera at 640 x 576
// ("NFOV_unbinned") 32 mm beside it and turned by 6 degrees, the depth as
// 16-bit millimetres along the depth camera's optical axis, and
// "device.json" with both calibrations and the depth-from-colour extrinsic.
// The colour frames carry a camera's optical blur.

#include <filesystem>
#include <string>
#include <vector>

#include "DemoTrajectory.h"

namespace KRV::Demo {

/// Renders the first `frames` poses (camera-from-model of the colour camera,
/// translation in mm) of the model (vertices in mm) into `out`. Gives an
/// empty text when done, else what failed.
std::string writeDepthDeviceFolder(const std::string& objUri, const std::vector<Pose>& poses, std::size_t frames,
                                   const std::filesystem::path& out);

}  // namespace KRV::Demo
