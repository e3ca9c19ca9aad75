#pragma once

// The camera action of the camera template that captures on its own thread:
// it opens a capture session on the camera whose identifier is "deviceID",
// at the size "mode" chooses from the camera's formats, converts every frame
// to RGBA on the capture thread into a triple buffer, and each apply writes
// the newest frame under key 0 and stamps it and the intrinsics of key 1
// with the frame's capture time (seconds since 1970).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureSession.h"
#include "Apple/KRVTripleBuffer.h"
#include "Apple/KRVVideoAppleImageInterface.h"
#include "Apple/KRVVideoFrameProvider.h"
#include "Apple/KRVYUV420ImageBuffer.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"

namespace KRV {

class KW_EXPORT VideoSourceAppleAction : public Action, public VideoAppleImageInterface {
 public:
  struct FrameData {
    double timeStamp = 0.0;
    ImageRGBA image;
    YUV420ImageBuffer yuv;
  };

  VideoSourceAppleAction();
  ~VideoSourceAppleAction() override;

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;
  bool processSampleBuffer(const CaptureFrame& frame) override;

  /// The cameras of the capture layer, in its order.
  static std::vector<CaptureDeviceDescription> getVideoDevices();
  static bool supportsDepthData();
  static bool supportsSmoothedDepthData();
  /// CLOCK_REALTIME − CLOCK_MONOTONIC in seconds, computed once per process.
  static double computeUptimeOffset();

  /// The waits for the first frame (10000 ms) and for each later one (1000 ms).
  static void setWaitsForTesting(uint64_t firstFrameMs, uint64_t frameMs);
  /// Makes the capture sessions of later inits (tests: a simulated device);
  /// an empty function restores the capture layer's makeCaptureSession.
  using SessionFactory = std::function<std::unique_ptr<CaptureSession>(const std::string& device)>;
  static void setSessionFactoryForTesting(SessionFactory factory);

 private:
  void setupCaptureSession();
  void stopCapture();

  std::string deviceID_ = "0";
  std::string mode_ = "auto";
  bool skipCameraAuthorization_ = false;
  bool tryARKit_ = false;
  bool maintainARKitSession_ = false;
  bool enableTorch_ = false;
  std::string slamWorldMapURI_;
  int slamPlaneDetect_ = 0;
  bool drawSLAMPoints_ = false;

  std::shared_ptr<ImageRGBA> image_;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic_;
  std::shared_ptr<ImageZBuffer> depth_;
  std::shared_ptr<ImageGREY> depthConfidence_;
  std::shared_ptr<ImageZBuffer> smoothedDepth_;
  std::shared_ptr<ImageGREY> smoothedDepthConfidence_;
  std::atomic<bool> depthRequested_{false};
  std::atomic<bool> smoothedDepthRequested_{false};
  std::atomic<uint32_t> videoCodec_{0};

  std::vector<uint8_t> scratch_;  // used by the capture thread only
  TripleBuffer<FrameData> frames_;
  std::unique_ptr<VideoFrameProvider> provider_;
  std::unique_ptr<CaptureSession> session_;
};

}  // namespace KRV
