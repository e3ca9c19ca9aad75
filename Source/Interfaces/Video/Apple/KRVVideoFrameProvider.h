#pragma once

// Installs itself as a capture session's per-frame callback and forwards every
// frame to its receiver, which it neither owns nor keeps alive; a provider
// without a receiver drops the frames. The session's stop() ends all
// deliveries, so the owner stops the session before the receiver goes.

#include "ApplicationFramework/KRVCaptureSession.h"
#include "Apple/KRVVideoAppleImageInterface.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT VideoFrameProvider {
 public:
  explicit VideoFrameProvider(VideoAppleImageInterface* receiver) : receiver_(receiver) {}

  /// Makes this provider the session's frame callback (set before start).
  void attach(CaptureSession& session);
  /// What the capture thread calls for each frame.
  void captureOutput(const CaptureFrame& frame);

 private:
  VideoAppleImageInterface* receiver_;
};

}  // namespace KRV
