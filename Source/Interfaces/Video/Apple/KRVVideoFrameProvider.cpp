/*
 * Routes session frames to the receiver through a callback holding this, so the provider must
 * outlive all deliveries.
 */
#include "Apple/KRVVideoFrameProvider.h"

namespace KRV {

void VideoFrameProvider::attach(CaptureSession& session) {
  session.setFrameCallback([this](const CaptureFrame& frame) { captureOutput(frame); });
}

void VideoFrameProvider::captureOutput(const CaptureFrame& frame) {
  if (receiver_ != nullptr) receiver_->processSampleBuffer(frame);
}

}  // namespace KRV
