#pragma once

// The tracked models' visible surface in one view, rasterised on the CPU:
// for every pixel the depth of the nearest surface and whether that surface
// belongs to a tracked model, to an occluder or to nothing. The pixel grid
// is the camera's own (pixel (i, j) is sampled at the projection coordinates
// (i, j)), so that a pixel's surface point is the camera's unprojection of
// (i, j) at the stored depth.
//
// Meant for small views (the KLT pyramid's level 0, at most a few hundred
// pixels a side): the buffers are width x height entries each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"

namespace KRV {

class ModelMap;

class KW_EXPORT SurfaceRaster {
 public:
  enum Owner : uint8_t { Nothing = 0, Tracked = 1, Occluder = 2 };

  /// Rasterises the enabled models of `models` (occluders hide what lies
  /// behind them but are not surface) as `camera` sees them, into a
  /// width x height grid. Triangles that reach behind the camera's near
  /// limit are left out. Throws InternalError for an invalid camera.
  void render(const ModelMap& models, Camera& camera, uint32_t width, uint32_t height);

  uint32_t getWidth() const { return width_; }
  uint32_t getHeight() const { return height_; }
  Owner ownerAt(uint32_t x, uint32_t y) const { return Owner(owner_[index(x, y)]); }
  /// The camera depth (third row of the projection) of the nearest surface;
  /// infinite where there is none.
  float depthAt(uint32_t x, uint32_t y) const { return depth_[index(x, y)]; }

  /// Whether every pixel of the (2 radius + 1)^2 window round (x, y) lies
  /// inside the grid on tracked surface without a depth step between
  /// neighbours larger than `maxRelativeStep` times their depth: the window
  /// shows one smooth piece of the object, no outline and no occlusion.
  /// Valid after `markSmoothSurface`.
  bool windowOnSmoothSurface(uint32_t x, uint32_t y, uint32_t radius) const;
  /// Prepares `windowOnSmoothSurface` for the given depth-step limit.
  void markSmoothSurface(float maxRelativeStep);

  /// The smallest pixel rectangle holding every smooth surface pixel, as
  /// first and last column and row; empty when there is none. Valid after
  /// `markSmoothSurface`.
  struct Bounds {
    uint32_t x0, y0, x1, y1;
  };
  const std::optional<Bounds>& getSmoothBounds() const { return smoothBounds_; }

  /// The model point seen at pixel (x, y) of tracked surface, else empty.
  std::optional<std::array<double, 3>> modelPointAt(uint32_t x, uint32_t y) const;

 private:
  std::size_t index(uint32_t x, uint32_t y) const { return std::size_t(y) * width_ + x; }

  Camera camera_;
  uint32_t width_ = 0, height_ = 0;
  std::vector<float> depth_;
  std::vector<uint8_t> owner_;
  /// Summed-area table of the pixels that are not smooth tracked surface
  /// over the drawn rectangle, one row and column more than it.
  std::vector<uint32_t> roughSums_;
  /// Whether each pixel of the row being summed is smooth (markSmoothSurface's
  /// work row, kept between the calls).
  std::vector<uint8_t> smoothRow_;
  uint32_t sumsWidth_ = 0, sumsHeight_ = 0;
  std::optional<Bounds> smoothBounds_;
  /// The rectangle of the pixels that tracked surface was drawn into.
  std::optional<Bounds> drawnBounds_;
  /// The rectangle of every pixel the last render stored (tracked surface
  /// or occluder): the buffers are empty outside it.
  std::optional<Bounds> writtenBounds_;
};

}  // namespace KRV
