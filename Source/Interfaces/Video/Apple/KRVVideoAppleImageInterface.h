#pragma once

// The receiver of every captured frame of a capture session: the frame
// provider hands each frame to it on the capture thread.

#include "ApplicationFramework/KRVCaptureSession.h"

class VideoAppleImageInterface {
 public:
  /// True when the frame was handed over.
  virtual bool processSampleBuffer(const KRV::CaptureFrame& frame) = 0;

 protected:
  ~VideoAppleImageInterface() = default;
};
