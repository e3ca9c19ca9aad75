// The vendor backend. Its header is included for the types of the records
// and functions only; each function is resolved with dlsym by its name and
// cast to the type the header declares for it.
#include "KQVendorDepthCamera.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <k4a/k4a.h>

#include "Base/KRVLog.h"

namespace KQ::DepthCamera {

namespace {

constexpr const char* kLogSource = "plugins/video-azure-kinect/device/KQVendorDepthCamera";
// The name holds no slash, so dlopen looks it up in the dynamic linker's search path.
constexpr const char* kDefaultLibrary = "libk4a.so.1.4";

// The vendor functions the device layer calls, as the header declares them.
struct Functions {
// Declares one pointer member named after the vendor function. The :: is needed because the member
// hides the global function of the same name, and decltype only reads the declared type, so
// nothing is linked. A name added to this list must be added to resolve() too, or its pointer
// stays null while callers go through it.
#define KQ_VENDOR_FUNCTION(name) decltype(&::name) name = nullptr;
  KQ_VENDOR_FUNCTION(k4a_device_get_installed_count)
  KQ_VENDOR_FUNCTION(k4a_device_open)
  KQ_VENDOR_FUNCTION(k4a_device_close)
  KQ_VENDOR_FUNCTION(k4a_device_get_serialnum)
  KQ_VENDOR_FUNCTION(k4a_device_start_cameras)
  KQ_VENDOR_FUNCTION(k4a_device_stop_cameras)
  KQ_VENDOR_FUNCTION(k4a_set_debug_message_handler)
  KQ_VENDOR_FUNCTION(k4a_device_get_calibration)
  KQ_VENDOR_FUNCTION(k4a_device_get_capture)
  KQ_VENDOR_FUNCTION(k4a_capture_get_color_image)
  KQ_VENDOR_FUNCTION(k4a_capture_get_depth_image)
  KQ_VENDOR_FUNCTION(k4a_capture_get_ir_image)
  KQ_VENDOR_FUNCTION(k4a_capture_release)
  KQ_VENDOR_FUNCTION(k4a_image_get_buffer)
  KQ_VENDOR_FUNCTION(k4a_image_get_size)
  KQ_VENDOR_FUNCTION(k4a_image_get_width_pixels)
  KQ_VENDOR_FUNCTION(k4a_image_get_height_pixels)
  KQ_VENDOR_FUNCTION(k4a_image_get_stride_bytes)
  KQ_VENDOR_FUNCTION(k4a_image_release)
#undef KQ_VENDOR_FUNCTION
};

// Opens the library and resolves every function; false after one ERROR
// naming what is missing.
bool resolve(Functions& f) {
  const char* configured = std::getenv("KW_DEPTH_CAMERA_VENDOR_LIBRARY");
  // A variable that is set but empty counts as unset, so it falls back to the default name rather
  // than passing "" to dlopen. A value with a slash is opened as a path.
  const std::string library = configured && *configured ? configured : kDefaultLibrary;
  // RTLD_NOW binds the library's own symbols here, so a broken installation fails at this call and
  // not at a later first use. RTLD_LOCAL keeps its symbols out of the lookup of other libraries.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "Depth camera: cannot open the vendor library %s: %s\n", library.c_str(),
            dlerror());
    return false;
  }
// Returns at the first missing function, which keeps the log to one line. The table may then be
// partly filled, so a false result means that none of it may be used.
#define KQ_RESOLVE(name)                                                                                    \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                       \
  if (!f.name) {                                                                                            \
    KRV_LOG(KRV::LOG_ERROR, kLogSource, "Depth camera: the vendor library %s has no function %s\n",          \
            library.c_str(), #name);                                                                        \
    return false;                                                                                           \
  }
  KQ_RESOLVE(k4a_device_get_installed_count)
  KQ_RESOLVE(k4a_device_open)
  KQ_RESOLVE(k4a_device_close)
  KQ_RESOLVE(k4a_device_get_serialnum)
  KQ_RESOLVE(k4a_device_start_cameras)
  KQ_RESOLVE(k4a_device_stop_cameras)
  KQ_RESOLVE(k4a_set_debug_message_handler)
  KQ_RESOLVE(k4a_device_get_calibration)
  KQ_RESOLVE(k4a_device_get_capture)
  KQ_RESOLVE(k4a_capture_get_color_image)
  KQ_RESOLVE(k4a_capture_get_depth_image)
  KQ_RESOLVE(k4a_capture_get_ir_image)
  KQ_RESOLVE(k4a_capture_release)
  KQ_RESOLVE(k4a_image_get_buffer)
  KQ_RESOLVE(k4a_image_get_size)
  KQ_RESOLVE(k4a_image_get_width_pixels)
  KQ_RESOLVE(k4a_image_get_height_pixels)
  KQ_RESOLVE(k4a_image_get_stride_bytes)
  KQ_RESOLVE(k4a_image_release)
#undef KQ_RESOLVE
  return true;  // the library stays loaded for the process
}

// Owns one reference to a vendor image and gives it back on destruction. The pointer from buffer()
// belongs to that image, so it must not be used after this object is gone. The handle is never
// null, because wrap() filters that case.
class VendorImage : public Image {
 public:
  VendorImage(const Functions& f, k4a_image_t image) : f_(f), image_(image) {}
  ~VendorImage() override { f_.k4a_image_release(image_); }
  const uint8_t* buffer() const override { return f_.k4a_image_get_buffer(image_); }
  size_t size() const override { return f_.k4a_image_get_size(image_); }
  int width() const override { return f_.k4a_image_get_width_pixels(image_); }
  int height() const override { return f_.k4a_image_get_height_pixels(image_); }
  int stride() const override { return f_.k4a_image_get_stride_bytes(image_); }

 private:
  // Refers to the process-wide table of vendorFunctions(), not to a copy in the backend, so an
  // image, capture or device can still release its handle after the backend that led to it is
  // destroyed.
  const Functions& f_;
  k4a_image_t image_;
};

// Owns one reference to a vendor capture. The images it hands out carry references of their own,
// so they stay usable after the capture is released.
class VendorCapture : public Capture {
 public:
  VendorCapture(const Functions& f, k4a_capture_t capture) : f_(f), capture_(capture) {}
  ~VendorCapture() override { f_.k4a_capture_release(capture_); }
  std::unique_ptr<Image> colourImage() override { return wrap(f_.k4a_capture_get_color_image(capture_)); }
  std::unique_ptr<Image> depthImage() override { return wrap(f_.k4a_capture_get_depth_image(capture_)); }
  std::unique_ptr<Image> infraredImage() override { return wrap(f_.k4a_capture_get_ir_image(capture_)); }

 private:
  // A capture may lack a part, for instance when that camera is off, and the vendor then returns a
  // null handle. That becomes a null pointer here, so callers must test each image before using
  // it.
  std::unique_ptr<Image> wrap(k4a_image_t image) {
    return image ? std::make_unique<VendorImage>(f_, image) : nullptr;
  }
  const Functions& f_;
  k4a_capture_t capture_;
};

// Copies field by field, by name, so p1 and p2 cannot change places whatever their order in the
// vendor's record. Focal lengths and centres stay in pixels; dividing them by the image sides is
// left to the user of the record.
void copyCamera(const k4a_calibration_camera_t& in, CameraCalibration& out) {
  const auto& p = in.intrinsics.parameters.param;
  out.width = in.resolution_width;
  out.height = in.resolution_height;
  out.cx = p.cx;
  out.cy = p.cy;
  out.fx = p.fx;
  out.fy = p.fy;
  out.k1 = p.k1;
  out.k2 = p.k2;
  out.k3 = p.k3;
  out.k4 = p.k4;
  out.k5 = p.k5;
  out.k6 = p.k6;
  out.p1 = p.p1;
  out.p2 = p.p2;
}

// Owns the open device handle and closes it on destruction. The vendor's result codes are mapped
// to the device layer's own, so callers need no vendor header.
class VendorDevice : public Device {
 public:
  VendorDevice(const Functions& f, k4a_device_t device) : f_(f), device_(device) {}
  ~VendorDevice() override { f_.k4a_device_close(device_); }

  // size is read and written: it brings the capacity of buffer and takes back the length needed,
  // terminating null included. After BufferTooSmall a caller can therefore allocate *size bytes
  // and ask again.
  Result serialNumber(char* buffer, size_t* size) override {
    switch (f_.k4a_device_get_serialnum(device_, buffer, size)) {
      case K4A_BUFFER_RESULT_SUCCEEDED: return Succeeded;
      case K4A_BUFFER_RESULT_TOO_SMALL: return BufferTooSmall;
      default: return Failed;
    }
  }

  Result startCameras(const Configuration& c) override {
    // The enumerations below are cast, not translated, so the numbers in Configuration must equal
    // the vendor's values for the same format, resolution, mode, rate and sync role.
    k4a_device_configuration_t configuration = K4A_DEVICE_CONFIG_INIT_DISABLE_ALL;
    configuration.color_format = static_cast<k4a_image_format_t>(c.colourFormat);
    configuration.color_resolution = static_cast<k4a_color_resolution_t>(c.colourResolution);
    configuration.depth_mode = static_cast<k4a_depth_mode_t>(c.depthMode);
    configuration.camera_fps = static_cast<k4a_fps_t>(c.frameRate);
    configuration.synchronized_images_only = c.synchronizedImagesOnly;
    configuration.depth_delay_off_color_usec = c.depthDelayOffColourUs;
    configuration.wired_sync_mode = static_cast<k4a_wired_sync_mode_t>(c.wiredSyncMode);
    configuration.subordinate_delay_off_master_usec = c.subordinateDelayOffMasterUs;
    configuration.disable_streaming_indicator = c.disableStreamingIndicator;
    return f_.k4a_device_start_cameras(device_, &configuration) == K4A_RESULT_SUCCEEDED ? Succeeded : Failed;
  }

  void stopCameras() override { f_.k4a_device_stop_cameras(device_); }

  Result calibration(int depthMode, int colourResolution, Calibration* out) override {
    // Filled locally first, so *out is untouched when the vendor call fails.
    k4a_calibration_t calibration;
    if (f_.k4a_device_get_calibration(device_, static_cast<k4a_depth_mode_t>(depthMode),
                                      static_cast<k4a_color_resolution_t>(colourResolution),
                                      &calibration) != K4A_RESULT_SUCCEEDED)
      return Failed;
    copyCamera(calibration.depth_camera_calibration, out->depth);
    copyCamera(calibration.color_camera_calibration, out->colour);
    // Both indices go straight into the vendor's array, so the device layer must number its
    // sensors as the vendor does and SensorCount must not exceed the array's sides. Each entry
    // takes coordinates of source to those of target: nine rotation values row by row, then three
    // translations in millimetres.
    for (int source = 0; source < SensorCount; ++source)
      for (int target = 0; target < SensorCount; ++target) {
        const k4a_calibration_extrinsics_t& e = calibration.extrinsics[source][target];
        for (int i = 0; i < 9; ++i) out->extrinsics[source][target].rotation[i] = e.rotation[i];
        for (int i = 0; i < 3; ++i) out->extrinsics[source][target].translation[i] = e.translation[i];
      }
    return Succeeded;
  }

  // A timeout of 0 asks without waiting, and the vendor takes a negative one as an endless wait.
  // *out is set only with Captured; after TimedOut or CaptureFailed it keeps what it held.
  WaitResult capture(int32_t timeoutMs, std::unique_ptr<Capture>* out) override {
    k4a_capture_t capture = nullptr;
    switch (f_.k4a_device_get_capture(device_, &capture, timeoutMs)) {
      case K4A_WAIT_RESULT_SUCCEEDED:
        *out = std::make_unique<VendorCapture>(f_, capture);
        return Captured;
      case K4A_WAIT_RESULT_TIMEOUT: return TimedOut;
      default: return CaptureFailed;
    }
  }

 private:
  const Functions& f_;
  k4a_device_t device_;
};

// Forwards the vendor's messages to the device layer's handler.
void forwardMessage(void*, k4a_log_level_t level, const char* file, const int line, const char* message) {
  // The call needs no backend object, which is why the vendor's context argument is ignored and
  // registered as null.
  Backend::emitDebugMessage(static_cast<int>(level), file, line, message);
}

// Resolved once for the process: the devices of a replaced backend still use them.
const Functions* vendorFunctions() {
  static Functions functions;
  // Both statics are initialised once, even with several threads calling. A failure is remembered
  // as well: later backends get null without another attempt or another ERROR line, until the
  // process is restarted.
  static const bool usable = resolve(functions);
  return usable ? &functions : nullptr;
}

class VendorBackend : public Backend {
 public:
  // Members are initialised in the order of their declaration, so functions_ and usable_ must stay
  // declared before f_, which reads both. A reference needs a target even without the library; it
  // then binds to unused_, whose pointers are all null, so the methods below test usable_ before
  // calling through f_.
  VendorBackend() : functions_(vendorFunctions()), usable_(functions_ != nullptr), f_(usable_ ? *functions_ : unused_) {}
  uint32_t deviceCount() override { return usable_ ? f_.k4a_device_get_installed_count() : 0; }
  Result open(uint32_t index, std::unique_ptr<Device>* out) override {
    k4a_device_t device = nullptr;
    // usable_ is tested first, since without the library k4a_device_open is a null pointer.
    if (!usable_ || f_.k4a_device_open(index, &device) != K4A_RESULT_SUCCEEDED) return Failed;
    *out = std::make_unique<VendorDevice>(f_, device);
    return Succeeded;
  }
  void setDebugMessageHandler(DebugMessageHandler handler, void* context, int minimumLevel) override {
    // The handler and its context go to the base class, while the vendor is given forwardMessage,
    // which leads back there through emitDebugMessage. The base call is made without the library
    // too. A null handler also removes the vendor's callback.
    Backend::setDebugMessageHandler(handler, context, minimumLevel);
    if (usable_)
      f_.k4a_set_debug_message_handler(handler ? forwardMessage : nullptr, nullptr,
                                       static_cast<k4a_log_level_t>(minimumLevel));
  }

 private:
  const Functions* functions_;
  bool usable_;
  Functions unused_;
  const Functions& f_;
};

}  // namespace

// Never returns null: a library that cannot be used shows as a device count of 0 and as Failed
// from open().
std::unique_ptr<Backend> makeVendorBackend() { return std::make_unique<VendorBackend>(); }

}  // namespace KQ::DepthCamera
