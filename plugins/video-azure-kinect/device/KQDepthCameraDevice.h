#pragma once

// The depth camera's device layer: exactly the operations the plug-in's
// action and camera-info provider use, by their roles, so that neither is
// written against a vendor library. A backend offers the devices: the
// simulated one (folders named by KW_SIMULATED_DEPTH_CAMERAS, or synthetic
// frames), or, when built, the one over the vendor's C library.
//
// The enumeration values (frame rate, colour resolution, depth mode, colour
// format) are the vendor's ids, handed through unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace KQ::DepthCamera {

/// Results of the operations, as the vendor library reports them.
enum Result : int { Succeeded = 0, Failed = 1, BufferTooSmall = 2 };
/// Results of waiting for a capture.
enum WaitResult : int { Captured = 0, CaptureFailed = 1, TimedOut = 2 };

enum FrameRate : int { Fps5 = 0, Fps15 = 1, Fps30 = 2 };
enum ColourResolution : int { ResOff = 0, Res720P = 1, Res1080P = 2, Res1440P = 3, Res1536P = 4, Res2160P = 5, Res3072P = 6 };
enum DepthMode : int { DepthOff = 0, NfovBinned = 1, NfovUnbinned = 2, WfovBinned = 3, WfovUnbinned = 4, PassiveIr = 5 };
enum ColourFormat : int { FormatMjpg = 0, FormatNv12 = 1, FormatYuy2 = 2, FormatBgra32 = 3 };
enum WiredSyncMode : int { Standalone = 0, Master = 1, Subordinate = 2 };

/// The nine-field configuration the cameras are started with.
struct Configuration {
  int colourFormat = FormatMjpg;
  int colourResolution = ResOff;
  int depthMode = DepthOff;
  int frameRate = Fps30;
  bool synchronizedImagesOnly = false;
  int32_t depthDelayOffColourUs = 0;
  int wiredSyncMode = Standalone;
  uint32_t subordinateDelayOffMasterUs = 0;
  bool disableStreamingIndicator = false;
};
/// The configuration with every camera off (the vendor's preset).
inline Configuration disableAllConfiguration() { return Configuration(); }

/// One camera's factory calibration, in pixels.
struct CameraCalibration {
  int width = 0, height = 0;
  float cx = 0, cy = 0, fx = 0, fy = 0;
  float k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, k6 = 0, p1 = 0, p2 = 0;
};

/// A rigid transform p_target = R p_source + t (R row-major, t in mm).
struct Extrinsics {
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float translation[3] = {0, 0, 0};
};

/// Sensor indices of the extrinsics table.
enum Sensor : int { SensorDepth = 0, SensorColour = 1, SensorCount = 2 };

struct Calibration {
  CameraCalibration depth;
  CameraCalibration colour;
  Extrinsics extrinsics[SensorCount][SensorCount];  // [source][target]
};

/// One image of a capture; the buffer belongs to the image.
class Image {
 public:
  virtual ~Image() = default;
  virtual const uint8_t* buffer() const = 0;
  virtual size_t size() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int stride() const = 0;
};

/// The images of one capture; each is absent when the capture has none.
class Capture {
 public:
  virtual ~Capture() = default;
  virtual std::unique_ptr<Image> colourImage() = 0;
  virtual std::unique_ptr<Image> depthImage() = 0;
  virtual std::unique_ptr<Image> infraredImage() = 0;
};

/// An opened device; destroying it closes the device.
class Device {
 public:
  virtual ~Device() = default;
  /// The serial number into `buffer` of `*size` bytes (terminator
  /// included); BufferTooSmall with the needed size in `*size`.
  virtual Result serialNumber(char* buffer, size_t* size) = 0;
  virtual Result startCameras(const Configuration& configuration) = 0;
  virtual void stopCameras() = 0;
  virtual Result calibration(int depthMode, int colourResolution, Calibration* out) = 0;
  virtual WaitResult capture(int32_t timeoutMs, std::unique_ptr<Capture>* out) = 0;
};

/// Levels of the debug messages (the vendor's).
enum MessageLevel : int { LevelCritical = 0, LevelError = 1, LevelWarning = 2, LevelInfo = 3, LevelTrace = 4 };
using DebugMessageHandler = void (*)(void* context, int level, const char* file, int line, const char* message);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual uint32_t deviceCount() = 0;
  virtual Result open(uint32_t index, std::unique_ptr<Device>* out) = 0;
  /// Installs the handler (none: null) for messages of `minimumLevel` and
  /// more severe. The handler is process-wide, as the vendor's is.
  virtual void setDebugMessageHandler(DebugMessageHandler handler, void* context, int minimumLevel);
  /// Hands a message to the installed handler when its level passes; the
  /// backends report through this, and tests use it as the handler's hook.
  static void emitDebugMessage(int level, const char* file, int line, const char* message);
};

/// The backend in use: the simulated one when KW_SIMULATED_DEPTH_CAMERAS is
/// set, else the vendor's when it was built, else one without devices. The
/// choice is made anew when the variable's value changes.
Backend& backend();

}  // namespace KQ::DepthCamera
