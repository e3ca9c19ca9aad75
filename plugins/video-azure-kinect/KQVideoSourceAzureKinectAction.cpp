/*
 * Turns the attribute values into a running camera and each capture into images in the data set.
 * apply drives the rest: it compares the attributes with the values kept from the last successful
 * init and runs init again when they differ or when no init has succeeded. init opens the device
 * once and keeps it, then checks the configuration, restarts the cameras and converts the
 * calibration. The converted calibration stays in members, so apply can write it into whichever
 * data set it is given. Device buffers pass bufferFits before OpenCV or memcpy reads them.
 */
#include "KQVideoSourceAzureKinectAction.h"

#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Math/KRVRotationFunctions.h"

namespace KQ {

using namespace DepthCamera;

namespace {

constexpr const char* kLogSource = "plugins/video-azure-kinect/KQVideoSourceAzureKinectAction";

// A buffer the device handed out, checked before it is wrapped: rows of at
// least width x bytes per pixel, and room for every row.
bool bufferFits(const Image& image, int bytesPerPixel, size_t rows, const char* part) {
  const int width = image.width(), height = image.height(), stride = image.stride();
  // The sign checks come first because a negative stride cast to size_t would become huge.
  // Widening to 64 bits keeps width x bytes per pixel from overflowing int. For a 1280 x 720 NV12
  // image with stride 1280, rows is 1080, so at least 1,382,400 bytes are required.
  const bool fits = image.buffer() && width > 0 && height > 0 && stride > 0 &&
                    static_cast<int64_t>(stride) >= static_cast<int64_t>(width) * bytesPerPixel &&
                    image.size() >= static_cast<size_t>(stride) * rows;
  if (!fits)
    KRV_LOG(KRV::LOG_ERROR, kLogSource,
            "VideoSourceAzureKinectAction::apply: The %s image's buffer does not hold its pixels (%d x %d, stride %d, "
            "%zu bytes); the frame part is skipped\n",
            part, width, height, stride, image.size());
  return fits;
}

}  // namespace

// The enum ids go straight to the device layer, so the names must be added in the order of the
// device enumerators: "30FPS" is third and Fps30 is 2, "720P" is second and Res720P is 1.
// Inserting or reordering a name would shift the ids after it.
VideoSourceAzureKinectAction::VideoSourceAzureKinectAction() {
  for (const char* name : {"5FPS", "15FPS", "30FPS"}) frameRate_.add(name, "FPS");
  frameRate_.set(Fps30);
  for (const char* name : {"OFF", "720P", "1080P", "1440P", "1536P", "2160P", "3072P"})
    colourResolution_.add(name, "Color Resolution");
  colourResolution_.set(Res720P);
  for (const char* name : {"OFF", "NFOV_binned", "NFOV_unbinned", "WFOV_binned", "WFOV_unbinned", "Passiv"})
    depthMode_.add(name, "Depth Mode");
  depthMode_.set(NfovUnbinned);
  // These two pass their ids explicitly, because the offered formats are not consecutive: NV12 is
  // 1 and BGRA is 3.
  colourFormat_.add(FormatNv12, "NV12 (native format but only 720P)", "Color Format");
  colourFormat_.add(FormatBgra32, "BGRA", "Color Format");
  colourFormat_.set(FormatNv12);

  // The attributes point at the members themselves, so a new value reaches the camera only when
  // the next apply notices it through configurationChanged.
  KRV::AttributeManager& attributes = getAttributes();
  attributes.addPointerAttribute<uint32_t>("Unit", &unit_, "Camera unit to use");
  attributes.addPointerAttribute<bool>("Synchronize_images", &synchronise_, "Synchronize output of color and depth images");
  attributes.addPointerAttribute<KRV::Enum>("Framerate", &frameRate_, "FPS");
  attributes.addPointerAttribute<KRV::Enum>("Color_resolution", &colourResolution_, "Resolution of the color camera");
  attributes.addPointerAttribute<KRV::Enum>("Depth_mode", &depthMode_, "Operation mode of the depth camera");
  attributes.addPointerAttribute<KRV::Enum>("Color_format", &colourFormat_, "Format of color image");

  // init and apply address these keys by number through getKey, so an index changed here must
  // change there too.
  initKey(0, "CurrentImageRGB", "color image RGB, out", KeyOut, "");
  initKey(1, "CurrentImageDepth", "depth data, out", KeyOut, "");
  initKey(2, "CurrentImageInfrared", "depth data intensity as greyscale, out", KeyOut, "");
  initKey(3, "IntrinsicData", "color camera intrinsics, out", KeyOut, "");
  initKey(4, "IntrinsicDataDepth", "depth camera intrinsics, out", KeyOut, "");
  initKey(5, "ExtrinsicDepthFromColor", "Extrinsics from device to depth camera, out", KeyOut, "");
}

VideoSourceAzureKinectAction::~VideoSourceAzureKinectAction() {
  if (device_) device_->stopCameras();
  device_.reset();
}

// Fields not set here keep the values of the all-off preset, such as standalone sync and zero
// delays. The constructor's defaults give NV12, 720P, NFOV unbinned and 30 FPS with synchronised
// images.
Configuration VideoSourceAzureKinectAction::makeConfiguration() const {
  Configuration configuration = disableAllConfiguration();
  configuration.colourFormat = colourFormat_.getId();
  configuration.colourResolution = colourResolution_.getId();
  configuration.depthMode = depthMode_.getId();
  configuration.frameRate = frameRate_.getId();
  configuration.synchronizedImagesOnly = synchronise_;
  return configuration;
}

// Checks every rule before returning, so one call logs all conflicts: NV12 with 3072P at 30 FPS
// breaks the first two and logs two errors.
bool VideoSourceAzureKinectAction::validateConfiguration(const Configuration& c) const {
  bool valid = true;
  if (c.colourFormat == FormatNv12 && c.colourResolution != Res720P) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource,
            "VideoSourceAzureKinectAction::validateConfiguration: Color format NV12 only works with color resolution "
            "720P.\n");
    valid = false;
  }
  if (c.colourResolution == Res3072P && c.frameRate == Fps30) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource,
            "VideoSourceAzureKinectAction::validateConfiguration: Color resolution 3072P does need a framerate less "
            "than 30FPS.\n");
    valid = false;
  }
  if (c.depthMode == WfovUnbinned && c.frameRate == Fps30) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource,
            "VideoSourceAzureKinectAction::validateConfiguration: Depth mode WFOV_unbinned does need a framerate less "
            "than 30FPS.\n");
    valid = false;
  }
  return valid;
}

// The applied values are written only at the end of a successful init, so a rejected change still
// counts as a change on the next apply.
bool VideoSourceAzureKinectAction::configurationChanged() const {
  return frameRate_.getId() != appliedFrameRate_ || colourResolution_.getId() != appliedColourResolution_ ||
         depthMode_.getId() != appliedDepthMode_ || colourFormat_.getId() != appliedColourFormat_ ||
         synchronise_ != appliedSynchronise_;
}

// Focal lengths and principal point are divided by the image size, making them independent of
// resolution: at width 1280, an fx of 640 becomes 0.5.
KRV::IntrinsicData VideoSourceAzureKinectAction::makeAzureKinectIntrinsics(const CameraCalibration& camera) {
  const float width = static_cast<float>(camera.width), height = static_cast<float>(camera.height);
  KRV::IntrinsicData intrinsics(KRV::Resolution(static_cast<uint64_t>(camera.width), static_cast<uint64_t>(camera.height)), static_cast<double>(camera.fx / width),
                                static_cast<double>(camera.fy / height), static_cast<double>(camera.cx / width),
                                static_cast<double>(camera.cy / height), 0.0);
  // p1 and p2 go between k2 and k3, unlike the field order in CameraCalibration; all are
  // floating-point values, so a swap would compile unnoticed.
  intrinsics.setDistortionParameters(
      KRV::LensDistortionPerspective(camera.k1, camera.k2, camera.p1, camera.p2, camera.k3, camera.k4, camera.k5, camera.k6));
  intrinsics.calibrated(true);
  return intrinsics;
}

// The rotation is row-major, so row 1, column 2 is element 5. Translations go from millimetres to
// metres: -32 becomes -0.032.
KRV::ExtrinsicData VideoSourceAzureKinectAction::makeAzureKinectTransform(const Extrinsics& extrinsics) {
  OXM::Math::MatrixF<double, 3, 3> rotation;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation(r, c) = static_cast<double>(extrinsics.rotation[3 * r + c]);
  KRV::ExtrinsicData::Quaternion q = KRV::rotationMatrixToQuaternion(rotation);
  // The matrix comes in single precision, so the quaternion may be slightly off unit length;
  // dividing by the norm corrects that.
  const double length = q.norm();
  if (length != 1.0 || std::isnan(length)) {
    q.w /= length;
    q.x /= length;
    q.y /= length;
    q.z /= length;
  }
  const KRV::ExtrinsicData::Vector3 t(static_cast<double>(extrinsics.translation[0] * 0.001f),
                                      static_cast<double>(extrinsics.translation[1] * 0.001f),
                                      static_cast<double>(extrinsics.translation[2] * 0.001f));
  return KRV::ExtrinsicData(t, q);
}

// Matches a fragment of the message text, so whatever surrounds it does not matter. Static,
// because the device layer takes a plain function pointer.
void VideoSourceAzureKinectAction::azureKinectDebugMessageHandler(void*, int, const char*, int, const char* message) {
  if (message && std::strstr(message, "Failed to load DLL depthengine_2_0"))
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "Can not load depthengine_2_0.dll! Ensure it is located next to k4a.dll.\n");
}

bool VideoSourceAzureKinectAction::init(const KRV::ActionScope& scope) {
  // Cleared first, so that any early return below makes the next apply try init again.
  initialised_ = false;
  Backend& devices = backend();
  // A device that is already open is kept, so a changed configuration restarts its cameras without
  // reopening it.
  if (!device_) {
    if (devices.deviceCount() == 0) {
      KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::init: No K4A devices found\n");
      return false;
    }
    if (devices.open(unit_, &device_) != Succeeded || !device_) {
      device_.reset();
      KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::init: Failed to open device\n");
      return false;
    }
  }
  // Checked before the cameras are stopped: an invalid configuration returns here without touching
  // a running stream.
  const Configuration configuration = makeConfiguration();
  if (!validateConfiguration(configuration)) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::init: Configuration invalid.\n");
    return false;
  }
  // On a repeated init the cameras still run with the former configuration, so they are stopped
  // before the new start.
  device_->stopCameras();
  devices.setDebugMessageHandler(azureKinectDebugMessageHandler, nullptr, LevelError);
  if (device_->startCameras(configuration) != Succeeded) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::init: Failed to start device\n");
    return false;
  }
  devices.setDebugMessageHandler(nullptr, nullptr, LevelError);

  // The calibration is requested for this depth mode and colour resolution, so it has to be
  // fetched again whenever either changes.
  Calibration calibration;
  if (device_->calibration(configuration.depthMode, configuration.colourResolution, &calibration) != Succeeded) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::init: Failed to retriev calibration from device\n");
    return false;
  }
  KRV::DataSet& set = *scope.dataSet;
  colourIntrinsics_ = makeAzureKinectIntrinsics(calibration.colour);
  *set.getOrCreate<KRV::IntrinsicDataPerspective>(getKey(3)) = colourIntrinsics_;
  depthIntrinsics_ = makeAzureKinectIntrinsics(calibration.depth);
  *set.getOrCreate<KRV::IntrinsicDataPerspective>(getKey(4)) = depthIntrinsics_;
  // The table is indexed [source][target], so this entry maps colour camera points into the depth
  // camera's frame; swapping the indices would give the opposite direction.
  depthFromColour_ = makeAzureKinectTransform(calibration.extrinsics[SensorColour][SensorDepth]);
  *set.getOrCreate<KRV::ExtrinsicData>(getKey(5)) = depthFromColour_;
  set.getOrCreate<KRV::ImageRGB>(getKey(0));
  set.getOrCreate<KRV::ImageZBuffer>(getKey(1));
  set.getOrCreate<KRV::ImageGREY16>(getKey(2));

  appliedFrameRate_ = configuration.frameRate;
  appliedColourResolution_ = configuration.colourResolution;
  appliedDepthMode_ = configuration.depthMode;
  appliedColourFormat_ = configuration.colourFormat;
  appliedSynchronise_ = configuration.synchronizedImagesOnly;
  initialised_ = true;
  return true;
}

bool VideoSourceAzureKinectAction::apply(const KRV::ActionScope& scope) {
  if ((configurationChanged() || !initialised_) && !init(scope)) return false;
  // The calibration is written on each call, so a data set other than the one init saw receives it
  // too.
  KRV::DataSet& set = *scope.dataSet;
  *set.getOrCreate<KRV::IntrinsicDataPerspective>(getKey(3)) = colourIntrinsics_;
  *set.getOrCreate<KRV::IntrinsicDataPerspective>(getKey(4)) = depthIntrinsics_;
  *set.getOrCreate<KRV::ExtrinsicData>(getKey(5)) = depthFromColour_;

  std::unique_ptr<Capture> capture;
  // Blocks for up to 1000 ms. On a failed wait the images in the data set stay as they were.
  const WaitResult waited = device_->capture(1000, &capture);
  if (waited == TimedOut) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::apply: Timeout\n");
    return false;
  }
  if (waited == CaptureFailed) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::apply: Failed to get capture\n");
    return false;
  }
  if (waited != Captured || !capture) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "VideoSourceAzureKinectAction::apply: Capture did not succeed\n");
    return false;
  }

  // The three images are handled independently: one that is absent or fails bufferFits leaves its
  // data set entry unchanged, and apply still returns true.
  if (std::unique_ptr<Image> colour = capture->colourImage()) {
    const int width = colour->width(), height = colour->height();
    // Uses the format the cameras were started with, which decides how the buffer is laid out.
    const bool nv12 = appliedColourFormat_ == FormatNv12, bgra = appliedColourFormat_ == FormatBgra32;
    // NV12 holds a full-height brightness plane followed by a half-height colour plane: 720 + 360
    // = 1080 rows of one byte per pixel.
    const size_t rows = nv12 ? static_cast<size_t>(height) + height / 2 : static_cast<size_t>(height);
    if (!(nv12 || bgra) || bufferFits(*colour, nv12 ? 1 : 4, rows, "colour")) {
      auto image = set.getOrCreate<KRV::ImageRGB>(getKey(0));
      image->allocate(width, height);
      // Wraps the image's own memory. Size and type must match the conversion's result, otherwise
      // OpenCV would allocate a new buffer and the image would stay unfilled.
      cv::Mat target(height, width, CV_8UC3, image->getData());
      void* source = const_cast<uint8_t*>(colour->buffer());
      if (nv12) {
        cv::cvtColor(cv::Mat(static_cast<int>(rows), width, CV_8UC1, source, colour->stride()), target,
                     cv::COLOR_YUV2RGB_NV12);
      } else if (bgra) {
        cv::cvtColor(cv::Mat(height, width, CV_8UC4, source, colour->stride()), target, cv::COLOR_BGRA2RGB);
      }
    }
  }
  if (std::unique_ptr<Image> depth = capture->depthImage()) {
    if (bufferFits(*depth, 2, static_cast<size_t>(depth->height()), "depth")) {
      const int width = depth->width(), height = depth->height();
      auto image = set.getOrCreate<KRV::ImageZBuffer>(getKey(1));
      // The values are depths in metres, not depth-buffer values: readers
      // take them as they stand only when the image says so (an image made
      // by type name starts as depth-buffer values).
      image->setFormat(KRV::LINEAR_DEPTH);
      image->allocate(width, height);
      // Also wraps the image's memory. The scale 0.001 turns 1500 mm into 1.5 m, and a 0 stays 0.
      cv::Mat target(height, width, CV_32FC1, image->getData());
      cv::Mat(height, width, CV_16UC1, const_cast<uint8_t*>(depth->buffer()), depth->stride())
          .convertTo(target, CV_32F, 0.001, 0.0);
    }
  }
  if (std::unique_ptr<Image> infrared = capture->infraredImage()) {
    if (bufferFits(*infrared, 2, static_cast<size_t>(infrared->height()), "infrared")) {
      const int width = infrared->width(), height = infrared->height();
      auto image = set.getOrCreate<KRV::ImageGREY16>(getKey(2));
      image->allocate(width, height);
      // Row by row: the device's rows may be wider than the pixels.
      uint8_t* target = static_cast<uint8_t*>(image->getData());
      // With width 640 and stride 1344, row 1 is read at byte 1344 and written at byte 1280.
      for (int r = 0; r < height; ++r)
        std::memcpy(target + static_cast<size_t>(r) * width * 2, infrared->buffer() + static_cast<size_t>(r) * infrared->stride(),
                    static_cast<size_t>(width) * 2);
    }
  }
  return true;
}

}  // namespace KQ
