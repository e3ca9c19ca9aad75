#pragma once

// Lets a host render the tracked object itself: the host hands over one
// callback that reports the object's bounding box and one that renders a
// depth image for a camera. The providers keep the host's callback records
// (referenced, not copied: a record must stay valid while it is set), prepare
// what the host needs to render and call it. Each provider holds its own
// mutex while the host's function runs, so a host function must not set a
// callback of the same provider.

#include <array>
#include <cstdint>
#include <mutex>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Rendering/KRVEdgeRenderParameters.h"

namespace KRV::ExternalRendering {

/// Status a host function returns for "no result"; every other value is success.
constexpr int32_t kFailure = 1;

struct BoundingBoxCallback {
  /// Fills minimum x, y, z then maximum x, y, z, in model coordinates.
  int32_t (*function)(float* box, void* userData);
  void* userData;
};

struct ImageCallback {
  /// `depth`: width × height floats, row after row, null for an empty image;
  /// `projection` and `view`: 4 × 4, column-major.
  int32_t (*function)(float laplaceThreshold, float normalThreshold, float colorEdgeThreshold, float* depth,
                      const float* projection, const float* view, uint32_t width, uint32_t height, void* userData);
  void* userData;
};

struct BoundingBoxResult {
  int32_t status;
  std::array<float, 6> box;
};

class KW_EXPORT BoundingBoxProvider {
 public:
  /// Null clears it.
  void setCallback(const BoundingBoxCallback* record);
  /// Throws InternalError when no callback is set.
  BoundingBoxResult getBoundingBox();

 private:
  std::mutex mutex;
  const BoundingBoxCallback* callback = nullptr;
};

class KW_EXPORT ImageProvider {
 public:
  /// Null clears it.
  void setCallback(const ImageCallback* record);
  /// Sizes `depth` to the camera's image, gives it the camera, the near and
  /// far distances that enclose `box` and LINEAR_DEPTH, and has the host fill
  /// it. Returns the host's status; throws InternalError when no callback is set.
  int32_t renderDepth(const Camera& camera, const std::array<float, 6>& box, const EdgeRenderParameters& parameters,
                      ImageZBuffer& depth);

 private:
  std::mutex mutex;
  const ImageCallback* callback = nullptr;
};

}  // namespace KRV::ExternalRendering
