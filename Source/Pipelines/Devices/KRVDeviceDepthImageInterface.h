#pragma once

// Implemented beside DevicePipelineInterface by device nodes that can deliver
// depth: the worker asks each node for its current calibrated depth image.

#include <memory>

#include "Base/KRVExport.h"

namespace KRV {

class CalibratedImage;

class KW_EXPORT DeviceDepthImageInterface {
 public:
  virtual ~DeviceDepthImageInterface() = default;
  /// The current depth image with its intrinsics and transform; empty when there is none.
  virtual std::shared_ptr<CalibratedImage> getCalibratedDepthImage() = 0;
};

}  // namespace KRV
