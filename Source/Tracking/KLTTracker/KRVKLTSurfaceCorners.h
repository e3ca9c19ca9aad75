#pragma once

// Where new KLT features go on a textured object: the Shi-Tomasi corners of
// the image whose whole patch window shows one smooth piece of the tracked
// surface. Corners on the object's outline (half of the patch background)
// or on an occlusion edge are left out, since their patches change with
// whatever lies behind or in front of the object.

#include <array>
#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVSurfaceRaster.h"

namespace KRV {

struct SurfaceCorner {
  std::array<double, 2> pixel;  // the corner in the image (the raster's pixel grid)
  std::array<double, 3> point;  // the model point seen there
  float response;               // the corner strength
};

struct SurfaceCornerSettings {
  /// At most this many corners, strongest first.
  uint32_t maxCorners = 80;
  /// Half the side of the window that must lie on smooth surface: the
  /// feature patch (10 pixels) and a pixel of margin.
  uint32_t windowRadius = 6;
  /// Least distance between two corners, in pixels.
  uint32_t minDistance = 6;
  /// Least corner strength (the detector's scaled smaller eigenvalue).
  float responseThreshold = 0.005f;
  /// Largest depth step between neighbouring pixels of one smooth surface,
  /// relative to their depth.
  float maxRelativeDepthStep = 0.02f;
};

/// The image must have the raster's size; a different size gives no corner.
/// Marks the raster's smooth surface for the settings' depth step.
KW_EXPORT std::vector<SurfaceCorner> findSurfaceCorners(const ImageGREY& image, SurfaceRaster& surface,
                                                        const SurfaceCornerSettings& settings);

}  // namespace KRV
