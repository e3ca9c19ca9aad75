#pragma once

// Lets a host render the tracked object itself: the host registers one
// callback that reports the object's bounding box and one that renders a
// depth image for a camera (see KRVExternalCallbackTable.h), and hands the
// handles to the model tracker. A provider keeps its handle, looks the
// callback up for every call, prepares what the host needs to render and
// calls it. Each provider holds its own mutex while the host's function runs,
// so a host function must not set the handle of the same provider.

#include <array>
#include <cstdint>
#include <mutex>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Rendering/KRVEdgeRenderParameters.h"
#include "Rendering/KRVExternalCallbackTable.h"

namespace KRV::ExternalRendering {

/// Status a host function returns for "no result"; every other value is success.
constexpr int32_t kFailure = 1;

struct BoundingBoxResult {
  int32_t status;
  std::array<float, 6> box;
};

class KW_EXPORT BoundingBoxProvider {
 public:
  /// The registered bounding-box callback to call from now on; 0 clears it.
  void setHandle(CallbackHandle handle);
  CallbackHandle getHandle() const;
  /// Throws InternalError when the handle is not (or no longer) registered.
  BoundingBoxResult getBoundingBox();

 private:
  mutable std::mutex mutex;
  CallbackHandle handle = 0;
};

class KW_EXPORT ImageProvider {
 public:
  /// The registered image callback to call from now on; 0 clears it.
  void setHandle(CallbackHandle handle);
  CallbackHandle getHandle() const;
  /// Sizes `depth` to the camera's image, gives it the camera, the near and
  /// far distances that enclose `box` and LINEAR_DEPTH, and has the host fill
  /// it. Returns the host's status; throws InternalError when the handle is
  /// not (or no longer) registered.
  int32_t renderDepth(const Camera& camera, const std::array<float, 6>& box, const EdgeRenderParameters& parameters,
                      ImageZBuffer& depth);

 private:
  mutable std::mutex mutex;
  CallbackHandle handle = 0;
};

}  // namespace KRV::ExternalRendering
