/*
 * Runs a camera session whose thread fills a triple buffer, and copies the newest frame out when
 * the action is applied. init binds the outputs, picks the device and size, starts the session and
 * waits for a first frame; from then on processSampleBuffer fills and publishes slots while apply
 * reads them. The two sides share frames_ and the atomic videoCodec_, so the codec is set before
 * the session starts. stopCapture must end the deliveries before the provider or the buffers go.
 */
#include "Apple/KRVVideoSourceAppleAction.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureFrameConversion.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Interfaces/Video/Apple/KRVVideoSourceAppleAction";
constexpr uint32_t kCodecRGBA = fourCharCode("RGBA");

// Shared by all instances and atomic, so a test can change the waits while another thread reads
// them.
std::atomic<uint64_t> firstFrameWaitMs{10000};
std::atomic<uint64_t> frameWaitMs{1000};

std::mutex sessionFactoryMutex;
VideoSourceAppleAction::SessionFactory sessionFactory;

// The factory runs under the lock, so it must not call setSessionFactoryForTesting itself: the
// mutex is not recursive.
std::unique_ptr<CaptureSession> newCaptureSession(const std::string& device) {
  std::lock_guard<std::mutex> lock(sessionFactoryMutex);
  return sessionFactory ? sessionFactory(device) : makeCaptureSession(device);
}

// An empty key means the output is not wanted: nothing is created in the set, and the null pointer
// records that.
template <typename T>
std::shared_ptr<T> bindIfSet(DataSet& set, const std::string& key) {
  return key.empty() ? nullptr : set.getOrCreate<T>(key);
}

}  // namespace

VideoSourceAppleAction::VideoSourceAppleAction() {
  // The indices are the ones init passes to getKey, so both places change together.
  initKey(0, "VideoSourceImage", "image live, Image*, out", KeyOut, "");
  initKey(1, "", "intrinsic parameters to be modified, out", KeyInOut, "");
  initKey(2, "", "Extrinsics", KeyOut, "");
  initKey(3, "", "Slam geo container", KeyOut, "");
  initKey(4, "", "Depth map, optional out", KeyOutOptional, "");
  initKey(5, "", "Confidence in the accuracy of the depth map data, optional out", KeyOutOptional, "");
  initKey(6, "", "Smoothed depth map, optional out", KeyOutOptional, "");
  initKey(7, "", "Confidence in the accuracy of the smoothed depth map data, optional out", KeyOutOptional, "");
  AttributeManager& attributes = getAttributes();
  // deviceID_ and mode_ are read in setupCaptureSession only, so a new value takes effect at the
  // next init.
  attributes.addPointerAttribute<std::string>("deviceID", &deviceID_, "device id...");
  attributes.addPointerAttribute<std::string>("mode", &mode_, "may be auto or some certain resolution");
  attributes.addPointerAttribute<bool>("skipCameraAuthorization", &skipCameraAuthorization_,
                                       "Skip the camera authorization");
  attributes.addPointerAttribute<bool>("tryARKit", &tryARKit_, "Try using ARKit if availale");
  attributes.addPointerAttribute<bool>("MaintainARKitSession", &maintainARKitSession_, "Maintain ARKit session");
  attributes.addPointerAttribute<bool>("enableTorch", &enableTorch_, "Enable light if available");
  attributes.addPointerAttribute<std::string>("SLAMWorldMapURI", &slamWorldMapURI_,
                                              "URI to worldmap for initialization with ARKit");
  attributes.addPointerAttribute<int>("SLAMPlaneDetect", &slamPlaneDetect_, "0=No Planes, 1=Hori,2=Verti, 3=both");
  attributes.addPointerAttribute<bool>("DrawSLAMPoints", &drawSLAMPoints_, "0=No Drawing");
}

VideoSourceAppleAction::~VideoSourceAppleAction() {
  // The capture thread stops (and is joined) before anything it uses goes.
  stopCapture();
  provider_.reset();
}

// Does nothing without a session, so init can call it before any capture has started and the
// destructor after a failed one.
void VideoSourceAppleAction::stopCapture() {
  if (!session_) return;
  session_->stop();
  session_->close();
  session_.reset();
}

std::vector<CaptureDeviceDescription> VideoSourceAppleAction::getVideoDevices() { return queryVideoCaptureDevices(); }
bool VideoSourceAppleAction::supportsDepthData() { return backCameraSupportsDepthData(); }
bool VideoSourceAppleAction::supportsSmoothedDepthData() { return backCameraSupportsSmoothedDepthData(); }

// Turns monotonic capture times into wall-clock ones: with the wall clock at 1000.5 s and the
// monotonic clock at 400.25 s the offset is 600.25, and a frame captured at 401.0 is stamped
// 1001.25. As the offset is fixed at the first call, later wall-clock changes do not disturb the
// spacing of the frames.
double VideoSourceAppleAction::computeUptimeOffset() {
  static std::once_flag once;
  static double offset = 0.0;
  std::call_once(once, [] {
    timespec realtime{};
    clock_gettime(CLOCK_REALTIME, &realtime);
    const double wall = static_cast<double>(realtime.tv_sec) + static_cast<double>(realtime.tv_nsec) * 1e-9;
    offset = wall - monotonicSeconds();
  });
  return offset;
}

void VideoSourceAppleAction::setWaitsForTesting(uint64_t firstFrameMs, uint64_t frameMs) {
  firstFrameWaitMs = firstFrameMs;
  frameWaitMs = frameMs;
}

void VideoSourceAppleAction::setSessionFactoryForTesting(SessionFactory factory) {
  std::lock_guard<std::mutex> lock(sessionFactoryMutex);
  sessionFactory = std::move(factory);
}

bool VideoSourceAppleAction::init(const ActionScope& scope) {
  // A second init must not leave the first capture running.
  stopCapture();
  DataSet& set = *scope.dataSet;
  image_ = set.getOrCreate<ImageRGBA>(getKey(0));
  depth_ = bindIfSet<ImageZBuffer>(set, getKey(4));
  depthConfidence_ = bindIfSet<ImageGREY>(set, getKey(5));
  smoothedDepth_ = bindIfSet<ImageZBuffer>(set, getKey(6));
  smoothedDepthConfidence_ = bindIfSet<ImageGREY>(set, getKey(7));
  // Either the map or its confidence counts as a request; setupCaptureSession then throws before
  // it opens a camera.
  depthRequested_ = depth_ || depthConfidence_;
  smoothedDepthRequested_ = smoothedDepth_ || smoothedDepthConfidence_;
  setupCaptureSession();
  // The capture thread is already running here; processSampleBuffer touches neither image_ nor
  // intrinsic_, so binding this one late is no race.
  intrinsic_ = set.getOrCreate<IntrinsicDataPerspective>(getKey(1));
  if (!frames_.waitForNewData(firstFrameWaitMs)) {
    stopCapture();  // a camera that delivers nothing is not kept streaming
    throw IssueException(5, "Timeout while waiting for first frame.", "");
  }
  return true;
}

void VideoSourceAppleAction::setupCaptureSession() {
  // No consent framework here: a camera that may not be opened fails at open.
  if (!skipCameraAuthorization_)
    KRV_LOG(LOG_DEBUG, kLogSource,
            "VideoSourceAppleAction: Not requesting camera authorization due to missing system support\n");
  tryARKit_ = false;
  if (depthRequested_ || smoothedDepthRequested_)
    throw IssueException(200, "Depth data generation was requested, but device doesn't support ARKit", "ARKit");

  std::string device;
  // An identifier that matches no camera leaves device empty and the init fails; no other camera
  // is taken instead.
  for (const CaptureDeviceDescription& candidate : getVideoDevices())
    if (candidate.uniqueID == deviceID_) device = candidate.uniqueID;  // the last match wins
  if (device.empty()) throw IssueException(4, "No devices found", "");

  // Held locally until start succeeds: an exception on the way destroys the session and leaves
  // session_ null.
  std::unique_ptr<CaptureSession> session = newCaptureSession(device);
  CaptureRequest request;  // 640 × 480 first, as the session preset
  if (!session->open(device, request)) throw IssueException(5, "Could not create camera capture", "");
  // The formats are asked of an open session, hence the first open at the preset size. A choice of
  // 640 × 480 keeps that session; 1280 × 720, say, closes it and opens it again.
  const CaptureSize size = chooseCaptureSize(mode_, session->availableFormats(), machineScore());
  if (size.width != request.width || size.height != request.height) {
    request.width = size.width;
    request.height = size.height;
    session->close();
    if (!session->open(device, request)) throw IssueException(5, "Could not create camera capture", "");
  }
  // Codec, provider and callback are in place before start, since processSampleBuffer drops a
  // frame that finds the codec still 0.
  videoCodec_ = kCodecRGBA;
  provider_ = std::make_unique<VideoFrameProvider>(this);
  provider_->attach(*session);
  if (!session->start()) throw IssueException(5, "Could not create camera capture", "");
  session_ = std::move(session);
}

// Runs on the capture thread. False means the frame was dropped before publishing, so apply does
// not see it; VideoFrameProvider ignores the result.
bool VideoSourceAppleAction::processSampleBuffer(const CaptureFrame& frame) {
  if (frame.bytes.empty()) {
    KRV_LOG(LOG_WARNING, kLogSource, "VideoSourceAppleAction: Failed to get image buffer from received sample buffer\n");
    return false;
  }
  // Read once, so that the check and the branch below use the same value.
  const uint32_t codec = videoCodec_;
  if (codec == 0) {
    KRV_LOG(LOG_WARNING, kLogSource,
            "VideoSourceAppleAction: Received frame while video codec is not defined, ignoring current frame\n");
    return false;
  }
  FrameData& slot = frames_.getWriteBuffer();
  slot.timeStamp = frame.captureTime + computeUptimeOffset();
  if (codec == kCodecRGBA) {
    // Returning before the publish keeps the slot, time stamp included, with the writer.
    if (!convertCaptureFrame(frame, slot.image, scratch_)) return false;
  } else {
    const bool packed = frame.format.pixelFormat == CapturePixelFormat::YUYV;
    const uint8_t* plane0 = frame.bytes.data();
    const uint8_t* plane1 = packed ? nullptr : plane0 + std::size_t(frame.format.bytesPerLine) * frame.format.height;
    slot.yuv.setData(frame.format.width, frame.format.height, plane0, plane1, frame.format.bytesPerLine,
                     frame.format.bytesPerLine, packed ? kVideoCodecYuvs : kVideoCodec420f);
  }
  frames_.publishWriteBuffer();
  return true;
}

bool VideoSourceAppleAction::apply(const ActionScope& scope) {
  // An apply without a prior init starts the capture itself, and so may also block for the
  // first-frame wait.
  if (!image_ && !init(scope)) return false;
  // On a timeout getReadBuffer throws, so the image and both time stamps stay as they were.
  FrameData& frame = frames_.getReadBuffer(frameWaitMs);
  if (videoCodec_ == kCodecRGBA) {
    if (frame.image.getWidth() != 0 && frame.image.getHeight() != 0) image_->copyPixelsFrom(frame.image);
  } else {
    frame.yuv.convertToImage(*image_);
  }
  image_->setTimeStamp(frame.timeStamp);
  intrinsic_->setTimeStamp(frame.timeStamp);
  return true;
}

}  // namespace KRV
