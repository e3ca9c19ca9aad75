#pragma once

// Abstract base of camera video sources: objects that open a capture device
// described by a camera URL, start and stop capturing and deliver frames as SDK
// images. Concrete sources register with the type factory in the category
// "VideoBase" and are created by name (`create`); the video manager owns one
// per video-source action.
//
// The class also carries the static kernels sources use to turn raw camera
// buffers (packed/planar YUV, Bayer mosaics) into 8-bit RGB, RGBA or grey
// pixels. They work on caller-owned memory with integer arithmetic (vector
// loops where the processor has SSSE3 or AVX2, chosen at run time, lookup
// tables otherwise) and allocate nothing per call; large frames are split
// into row bands that resident worker threads convert in parallel, with
// results identical to one thread.

#include <cstdint>
#include <memory>
#include <string>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVBase.h"
#include "Base/KRVExport.h"

namespace KRV {

class Image;
class URLParser;

/// Order of the 2x2 colour tile at the top-left corner of a mosaic, row by row.
enum class BayerPattern : int { BGGR = 0, GRBG = 1, RGGB = 2, GBRG = 3 };

class KW_EXPORT VideoBase : public Base {
 public:
  VideoBase();
  ~VideoBase() override;

  /// A new source of the registered type `typeName`, or null. "ds" gives the
  /// platform's default source; deprecated aliases are mapped with a warning.
  static std::unique_ptr<VideoBase> create(const std::string& typeName);
  /// The platform's default camera source: on Linux the V4L2 source
  /// ("VideoV4L2"); null with an ERROR line when it is not available.
  static std::unique_ptr<VideoBase> createDefault();

  static std::string autoAttributeName(const std::string& property) { return "Auto" + property; }
  static std::string valueAttributeName(const std::string& property) { return property + "Value"; }

  /// Called once right after creation.
  virtual void prepare() = 0;
  /// Opens the device with the URL's parameters; sets `opened` on success.
  virtual void open(const URLParser& url) = 0;
  virtual void close() = 0;
  /// Fills `image` with the newest frame; true when it did.
  virtual bool getImage(const std::shared_ptr<Image>& image) = 0;
  /// Starts capturing and sets `running`.
  virtual void start() {}
  virtual void stop() {}
  virtual void displayProperties();
  virtual std::shared_ptr<Image> getImageInternal();

  /// The source's named properties ("ActionConfig"), in pairs made with
  /// autoAttributeName and valueAttributeName.
  AttributeManager& getAttributes() { return attributes; }
  const AttributeManager& getAttributes() const { return attributes; }

  bool isRunning() const { return running; }
  bool isOpened() const { return opened; }

  const std::string& getDeviceName() const { return deviceName; }
  void setDeviceName(const std::string& name) { deviceName = name; }
  const std::string& getDeviceMode() const { return deviceMode; }
  void setDeviceMode(const std::string& mode) { deviceMode = mode; }
  uint32_t getWidth() const { return width; }
  void setWidth(uint32_t value) { width = value; }
  uint32_t getHeight() const { return height; }
  void setHeight(uint32_t value) { height = value; }
  uint32_t getFrameRate() const { return frameRate; }
  void setFrameRate(uint32_t value) { frameRate = value; }

  // ---- YUV kernels -------------------------------------------------------
  // Arguments: width, height, input pointers, output channel pointers. The
  // output channels point into one interleaved buffer, so the caller picks the
  // channel order. Rows are back to back; when the width is not a multiple of
  // the unit the remaining pixels of a row are skipped and the next row starts
  // right after the converted units.

  /// Packed 4:1:1 (U Y0 Y1 V Y2 Y3): pass buffer+1, buffer+0, buffer+3. Width >= 4.
  static void convertYUV411ToRGB(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                 uint8_t* r, uint8_t* g, uint8_t* b);
  static void convertYUV411ToGrey(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  uint8_t* grey);
  /// Packed 4:2:2 (U Y0 V Y1): pass buffer+1, buffer+0, buffer+2. Pixel step
  /// 3 + extraBytes; the extra bytes are not written. Width >= 2.
  static void convertYUV422ToRGB(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                 uint8_t* r, uint8_t* g, uint8_t* b, int extraBytes = 0);
  static void convertYUV422ToGrey(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  uint8_t* grey);
  /// Planar 4:2:0: Y plane, U and V planes of width/2 per row, one chroma row per two luma rows.
  static void convertYUV420ToRGB(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                 uint8_t* r, uint8_t* g, uint8_t* b);
  static void convertYUV420ToRGBA(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
  /// Semi-planar 4:2:0 with interleaved V,U pairs (NV21). The width must be even.
  static void convertYVU420SPToRGBA(int width, int height, const uint8_t* y, const uint8_t* vu, uint8_t* r,
                                    uint8_t* g, uint8_t* b, uint8_t* a);

  // ---- Bayer kernels -----------------------------------------------------
  // Source mosaic and destination of width x height pixels; both even. The
  // 3-byte kernels write R, G, B in bytes 0, 1, 2 of each pixel.

  static void bayerNearestNeighbour(const uint8_t* src, uint8_t* dst, int width, int height, BayerPattern pattern);
  /// 4 bytes per pixel: 0, R, G, B.
  static void bayerNearestNeighbourXRGB(const uint8_t* src, uint8_t* dst, int width, int height,
                                        BayerPattern pattern);
  /// Gradient-directed green and colour-difference interpolation. Channels no
  /// step reaches near the border keep the destination's previous bytes.
  static void bayerEdgeSense(const uint8_t* src, uint8_t* dst, int width, int height, BayerPattern pattern);
  static void bayerToGrey(const uint8_t* src, uint8_t* dst, int width, int height, BayerPattern pattern);
  static void bayerToGreyAverage(const uint8_t* src, uint8_t* dst, int width, int height);
  /// RGGB mosaic, 2x2 window per pixel; last column and last row are 0.
  static void bayerSimple(const uint8_t* src, uint8_t* dst, int width, int height);

 protected:
  bool running = false;
  std::string deviceName;
  std::string deviceMode;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameRate = 0;
  bool opened = false;
  AttributeManager attributes{"ActionConfig"};
};

}  // namespace KRV
