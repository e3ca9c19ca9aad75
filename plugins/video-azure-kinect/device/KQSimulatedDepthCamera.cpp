/*
 * Plays back simulated depth cameras behind the Backend, Device and Capture interfaces. A list
 * string is turned into sources, each either generated in memory or read from a folder's
 * device.json and PNG files. Opening a device shares its source read-only, while the frame
 * position, cache and started state belong to that device. A capture call paces itself, then takes
 * the frame from the cache or fills a new one: images are loaded or drawn as matrices, then packed
 * into padded buffers. Cameras must be started before a capture succeeds.
 */
#include "KQSimulatedDepthCamera.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include <json/reader.h>
#include <json/value.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KQFrameHeader.h"

namespace KQ::DepthCamera {

// The id is the row index of the table, so the rows must stay in the order of the ids. Both
// outputs are written in every case and must not be null; an id such as -1 gives 0 x 0.
void colourResolutionSize(int colourResolution, int* width, int* height) {
  static const int sizes[][2] = {{0, 0}, {1280, 720}, {1920, 1080}, {2560, 1440}, {2048, 1536}, {3840, 2160}, {4096, 3072}};
  const bool known = colourResolution >= 0 && colourResolution <= Res3072P;
  *width = known ? sizes[colourResolution][0] : 0;
  *height = known ? sizes[colourResolution][1] : 0;
}

// Works as colourResolutionSize does, with PassiveIr as the last id that has a row.
void depthModeSize(int depthMode, int* width, int* height) {
  static const int sizes[][2] = {{0, 0}, {320, 288}, {640, 576}, {512, 512}, {1024, 1024}, {1024, 1024}};
  const bool known = depthMode >= 0 && depthMode <= PassiveIr;
  *width = known ? sizes[depthMode][0] : 0;
  *height = known ? sizes[depthMode][1] : 0;
}

// ---------------------------------------------------------------------------
// device.json

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A missing or null key counts as success and leaves *out alone, so the caller's default stands.
// Values that are not finite are refused here, which spares the later arithmetic from them.
bool readFloat(const Json::Value& object, const char* key, float* out, std::string* error) {
  const Json::Value& value = object[key];
  if (value.isNull()) return true;
  if (!value.isNumeric() || !std::isfinite(value.asDouble())) return fail(error, std::string("\"") + key + "\" is no number");
  *out = static_cast<float>(value.asDouble());
  return true;
}

// Fills the camera in place, so a failure can leave it half written; the parser only does this on
// a local description that it then drops.
bool readCamera(const Json::Value& object, CameraCalibration* out, std::string* error) {
  if (!object.isObject()) return fail(error, "a camera calibration is no object");
  const Json::Value& width = object["width"];
  const Json::Value& height = object["height"];
  if (!width.isInt() || !height.isInt() || width.asInt() < 1 || height.asInt() < 1 || width.asInt() > kMaxImageSide ||
      height.asInt() > kMaxImageSide)
    return fail(error, "a camera's \"width\" and \"height\" must be integers from 1 to 16384");
  out->width = width.asInt();
  out->height = height.asInt();
  struct Field {
    const char* key;
    float* value;
  } fields[] = {{"cx", &out->cx}, {"cy", &out->cy}, {"fx", &out->fx}, {"fy", &out->fy}, {"k1", &out->k1},
                {"k2", &out->k2}, {"k3", &out->k3}, {"k4", &out->k4}, {"k5", &out->k5}, {"k6", &out->k6},
                {"p1", &out->p1}, {"p2", &out->p2}};
  for (const Field& f : fields)
    if (!readFloat(object, f.key, f.value, error)) return false;
  // Tested after the conversion to float: a value such as 1e-60 is positive as a double but
  // becomes 0 here and is refused.
  if (!(out->fx > 0) || !(out->fy > 0)) return fail(error, "a camera's \"fx\" and \"fy\" must be positive");
  return true;
}

// Unlike readFloat and readFlag this accepts no missing value: null is no array, and the length
// must match exactly because `out` has room for just `count` floats.
bool readNumbers(const Json::Value& array, float* out, unsigned count, const char* what, std::string* error) {
  if (!array.isArray() || array.size() != count) return fail(error, std::string(what) + " must be an array of " + std::to_string(count) + " numbers");
  for (unsigned i = 0; i < count; ++i) {
    if (!array[i].isNumeric() || !std::isfinite(array[i].asDouble())) return fail(error, std::string(what) + " holds no number");
    out[i] = static_cast<float>(array[i].asDouble());
  }
  return true;
}

bool readFlag(const Json::Value& object, const char* key, bool* out, std::string* error) {
  const Json::Value& value = object[key];
  if (value.isNull()) return true;
  if (!value.isBool()) return fail(error, std::string("\"") + key + "\" is no boolean");
  *out = value.asBool();
  return true;
}

// The inverse of a rigid transform (R row-major, t in mm).
Extrinsics inverse(const Extrinsics& e) {
  Extrinsics out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.rotation[3 * r + c] = e.rotation[3 * c + r];
  for (int r = 0; r < 3; ++r) {
    float sum = 0;
    for (int c = 0; c < 3; ++c) sum += out.rotation[3 * r + c] * e.translation[c];
    out.translation[r] = -sum;
  }
  return out;
}

// The second direction is computed from the first, so the two cannot contradict each other. A
// sensor paired with itself gets the default Extrinsics.
void fillExtrinsics(Calibration& calibration, const Extrinsics& depthFromColour) {
  calibration.extrinsics[SensorColour][SensorDepth] = depthFromColour;
  calibration.extrinsics[SensorDepth][SensorColour] = inverse(depthFromColour);
  calibration.extrinsics[SensorDepth][SensorDepth] = Extrinsics();
  calibration.extrinsics[SensorColour][SensorColour] = Extrinsics();
}

}  // namespace

// Everything is gathered in a local description and moved to *out at the very end, so a failed
// parse leaves the caller's object unchanged. `out` must not be null, while `error` may be.
bool parseSimulatedDescription(const std::string& text, SimulatedDescription* out, std::string* error) {
  if (text.size() > kMaxDescriptionBytes) return fail(error, "device.json is larger than 1 MiB");
  Json::CharReaderBuilder builder;
  // The parser recurses for each nesting level, so a low limit bounds its stack use. A description
  // itself needs only a few levels: root, calibrations, entry, camera, number.
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string parseErrors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors))
      return fail(error, "device.json does not parse: " + parseErrors);
  } catch (const std::exception& e) {  // nesting deeper than the stack limit
    return fail(error, std::string("device.json does not parse: ") + e.what());
  }
  if (!root.isObject()) return fail(error, "device.json holds no object");
  SimulatedDescription d;
  const Json::Value& serial = root["serialNumber"];
  if (!serial.isNull()) {
    if (!serial.isString() || serial.asString().size() > 256) return fail(error, "\"serialNumber\" must be a text of at most 256 bytes");
    d.serialNumber = serial.asString();
  }
  // Read before the calibrations because each mode stores its own copy of the transform. When the
  // object is there, both of its arrays are required; when it is not, the default transform is
  // used.
  const Json::Value& extrinsic = root["depthFromColour"];
  if (!extrinsic.isNull()) {
    if (!extrinsic.isObject()) return fail(error, "\"depthFromColour\" is no object");
    if (!readNumbers(extrinsic["rotation"], d.depthFromColour.rotation, 9, "\"rotation\"", error) ||
        !readNumbers(extrinsic["translation"], d.depthFromColour.translation, 3, "\"translation\"", error))
      return false;
  }
  const Json::Value& modes = root["calibrations"];
  if (!modes.isArray() || modes.empty() || modes.size() > kMaxModes)
    return fail(error, "\"calibrations\" must be an array of 1 to 64 entries");
  d.modes.reserve(modes.size());
  for (const Json::Value& entry : modes) {
    // The object test has to come first: looking up a key in a value that is neither an object nor
    // null is an error in the JSON library.
    if (!entry.isObject() || !entry["depthMode"].isInt() || !entry["colourResolution"].isInt())
      return fail(error, "a calibration entry needs the integers \"depthMode\" and \"colourResolution\"");
    SimulatedDescription::Mode mode;
    mode.depthMode = entry["depthMode"].asInt();
    mode.colourResolution = entry["colourResolution"].asInt();
    if (!readCamera(entry["colour"], &mode.calibration.colour, error) ||
        !readCamera(entry["depth"], &mode.calibration.depth, error))
      return false;
    fillExtrinsics(mode.calibration, d.depthFromColour);
    d.modes.push_back(mode);
  }
  if (!readFlag(root, "loop", &d.loop, error)) return false;
  const Json::Value& interval = root["frameIntervalMs"];
  if (!interval.isNull()) {
    if (!interval.isInt() || interval.asInt() < 0 || interval.asInt() > 10000)
      return fail(error, "\"frameIntervalMs\" must be an integer from 0 to 10000");
    d.frameIntervalMs = interval.asInt();
  }
  // Both groups are checked before a key is looked up in them. An absent group is null, in which
  // each lookup gives null again, so its switches keep their defaults.
  for (const char* group : {"fail", "defects"}) {
    const Json::Value& switches = root[group];
    if (!switches.isNull() && !switches.isObject()) return fail(error, std::string("\"") + group + "\" is no object");
  }
  const Json::Value& f = root["fail"];
  const Json::Value& defects = root["defects"];
  // An integer sets the number of failing starts and anything else must be a boolean or absent. So
  // 2 sets failedStarts to 2, true sets failStart, and 2.5 is refused as no boolean.
  if (const Json::Value& starts = f["start"]; starts.isInt()) {
    if (starts.asInt() < 0 || starts.asInt() > 1000)
      return fail(error, "\"start\" must be a boolean or a count from 0 to 1000");
    d.failedStarts = starts.asInt();
  } else if (!readFlag(f, "start", &d.failStart, error)) {
    return false;
  }
  if (!readFlag(f, "open", &d.failOpen, error) || !readFlag(f, "serialNumber", &d.failSerialNumber, error) ||
      !readFlag(f, "calibration", &d.failCalibration, error) || !readFlag(f, "capture", &d.failCapture, error) ||
      !readFlag(defects, "colourStride", &d.defectColourStride, error) || !readFlag(defects, "depthSize", &d.defectDepthSize, error) ||
      !readFlag(defects, "infraredSize", &d.defectInfraredSize, error))
    return false;
  *out = std::move(d);
  return true;
}

// ---------------------------------------------------------------------------
// Devices

namespace {

constexpr const char* kSyntheticPrefix = "synthetic:";

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Index 7 of kind "colour" gives folder/colour/frame00007.png. Indices stay below kMaxFrames, so
// five digits are enough.
std::string framePath(const std::string& folder, const char* kind, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05d.png", index);
  return folder + "/" + kind + name;
}

// One simulated device as listed: its description and where its frames are.
struct Source {
  std::string folder;  // empty for a synthetic device
  SimulatedDescription description;
  // The number of consecutive colour frames in a folder, or negative for a source that never runs
  // out.
  int frames = 0;
  bool hasInfrared = false;
  std::string error;  // why a folder device cannot be opened
};

// Builds a mode for each pair of depth mode and colour resolution in the two ranges, so a
// synthetic device has a calibration for all of them. The intrinsics scale with the image: 1280 x
// 720 colour gets fx = fy = 601.6 and the centre (640, 360), and a 640 x 576 depth image gets fx =
// fy = 505.6 and the centre (320, 288).
std::shared_ptr<Source> syntheticSource(const std::string& serial) {
  auto source = std::make_shared<Source>();
  SimulatedDescription& d = source->description;
  d.serialNumber = serial;
  d.depthFromColour.translation[0] = -32.0f;
  d.depthFromColour.translation[1] = -2.0f;
  d.depthFromColour.translation[2] = 4.0f;
  for (int depth = NfovBinned; depth <= PassiveIr; ++depth) {
    for (int colour = Res720P; colour <= Res3072P; ++colour) {
      SimulatedDescription::Mode mode;
      mode.depthMode = depth;
      mode.colourResolution = colour;
      CameraCalibration& c = mode.calibration.colour;
      colourResolutionSize(colour, &c.width, &c.height);
      c.fx = c.fy = 0.47f * static_cast<float>(c.width);
      c.cx = 0.5f * static_cast<float>(c.width);
      c.cy = 0.5f * static_cast<float>(c.height);
      CameraCalibration& k = mode.calibration.depth;
      depthModeSize(depth, &k.width, &k.height);
      k.fx = k.fy = 0.79f * static_cast<float>(k.width);
      k.cx = 0.5f * static_cast<float>(k.width);
      k.cy = 0.5f * static_cast<float>(k.height);
      fillExtrinsics(mode.calibration, d.depthFromColour);
      d.modes.push_back(mode);
    }
  }
  source->frames = -1;  // endless
  source->hasInfrared = true;
  return source;
}

// Does not fail itself: a folder that cannot be used still gives a source, with the reason in
// `error`, so that it keeps its place in the list and the devices after it keep their indices.
std::shared_ptr<Source> folderSource(const std::string& folder) {
  auto source = std::make_shared<Source>();
  source->folder = folder;
  std::ifstream in(folder + "/device.json", std::ios::binary);
  if (!in) {
    source->error = "cannot read " + folder + "/device.json";
    return source;
  }
  // One byte more than allowed is asked for, so that a file over the limit is seen as too large by
  // the parser's size check and not cut off and parsed.
  std::string text(kMaxDescriptionBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  std::string error;
  if (!parseSimulatedDescription(text, &source->description, &error)) {
    source->error = folder + "/device.json: " + error;
    return source;
  }
  while (source->frames < kMaxFrames && exists(framePath(folder, "colour", source->frames))) ++source->frames;
  source->hasInfrared = exists(framePath(folder, "ir", 0));
  return source;
}

// An image over a constant buffer with shared ownership. share() gives a second image over the
// same bytes without copying them, and the bytes live until the last image over them is gone.
class BufferImage : public Image {
 public:
  BufferImage(std::shared_ptr<const std::vector<uint8_t>> data, int width, int height, int stride)
      : data_(std::move(data)), width_(width), height_(height), stride_(stride) {}
  BufferImage(std::vector<uint8_t> data, int width, int height, int stride)
      : BufferImage(std::make_shared<const std::vector<uint8_t>>(std::move(data)), width, height, stride) {}
  const uint8_t* buffer() const override { return data_->data(); }
  size_t size() const override { return data_->size(); }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int stride() const override { return stride_; }
  std::unique_ptr<Image> share() const { return std::make_unique<BufferImage>(data_, width_, height_, stride_); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> data_;
  int width_, height_, stride_;
};

// Rows of `rowBytes` bytes each padded to `stride`.
std::unique_ptr<Image> packRows(const cv::Mat& pixels, int width, int height, int stride, int rows, bool shorten) {
  const size_t rowBytes = pixels.cols * pixels.elemSize();
  std::vector<uint8_t> data(static_cast<size_t>(stride) * rows, 0);
  for (int r = 0; r < rows; ++r) std::memcpy(&data[static_cast<size_t>(r) * stride], pixels.ptr(r), rowBytes);
  if (shorten) data.resize(data.size() - 1);
  return std::make_unique<BufferImage>(std::move(data), width, height, stride);
}

// NV12 stores one U and V pair for every 2 x 2 pixels, so an odd last column or row is cut off
// first.
std::unique_ptr<Image> nv12Image(const cv::Mat& bgr, bool narrowStride) {
  const int width = bgr.cols & ~1, height = bgr.rows & ~1;
  cv::Mat i420;
  cv::cvtColor(bgr(cv::Rect(0, 0, width, height)), i420, cv::COLOR_BGR2YUV_I420);
  cv::Mat nv12(height + height / 2, width, CV_8UC1);
  i420.rowRange(0, height).copyTo(nv12.rowRange(0, height));
  // I420 holds the full Y plane, then all of U, then all of V, each a quarter of the Y plane's
  // size. For 1280 x 720, U starts at row 720 and V 640 * 360 = 230400 bytes later. The loop
  // interleaves them into the 360 rows below Y.
  const uint8_t* u = i420.ptr(height);
  const uint8_t* v = u + (width / 2) * (height / 2);
  for (int r = 0; r < height / 2; ++r) {
    uint8_t* row = nv12.ptr(height + r);
    for (int c = 0; c < width / 2; ++c) {
      row[2 * c] = u[r * (width / 2) + c];
      row[2 * c + 1] = v[r * (width / 2) + c];
    }
  }
  const int stride = narrowStride ? width - 2 : width + 64;
  // The narrow stride returns a blank buffer without going through packRows, whose copies of a
  // full row would overrun it. At a width of 1280 the stride is 1278, against 1344 in the normal
  // case.
  if (narrowStride) return std::make_unique<BufferImage>(std::vector<uint8_t>(static_cast<size_t>(stride) * nv12.rows), width, height, stride);
  return packRows(nv12, width, height, stride, nv12.rows, false);
}

// Four bytes a pixel: a width of 1280 gives a stride of 5184, or 5116 for the narrow one, which
// again skips packRows.
std::unique_ptr<Image> bgraImage(const cv::Mat& bgr, bool narrowStride) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  const int stride = narrowStride ? bgr.cols * 4 - 4 : bgr.cols * 4 + 64;
  if (narrowStride) return std::make_unique<BufferImage>(std::vector<uint8_t>(static_cast<size_t>(stride) * bgr.rows), bgr.cols, bgr.rows, stride);
  return packRows(bgra, bgr.cols, bgr.rows, stride, bgr.rows, false);
}

// Expects a single-channel 16-bit matrix, as the stride is worked out from two bytes a pixel;
// fill() checks the type of decoded files before it calls this.
std::unique_ptr<Image> grey16Image(const cv::Mat& values, bool shorten) {
  return packRows(values, values.cols, values.rows, values.cols * 2 + 32, values.rows, shorten);
}

// One frame's images, where a null pointer means that the part is absent. The getters move their
// part out, so a second call gives null.
class SimulatedCapture : public Capture {
 public:
  // Each part is handed out once; `share` makes a capture over the same buffers.
  std::unique_ptr<Capture> share() const {
    auto copy = std::make_unique<SimulatedCapture>();
    // The cast holds because nv12Image, bgraImage and grey16Image, which fill these members, all
    // build a BufferImage. A part that was already handed out is missing from the copy too.
    if (colour) copy->colour = static_cast<const BufferImage&>(*colour).share();
    if (depth) copy->depth = static_cast<const BufferImage&>(*depth).share();
    if (infrared) copy->infrared = static_cast<const BufferImage&>(*infrared).share();
    return copy;
  }
  std::unique_ptr<Image> colour, depth, infrared;
  std::unique_ptr<Image> colourImage() override { return std::move(colour); }
  std::unique_ptr<Image> depthImage() override { return std::move(depth); }
  std::unique_ptr<Image> infraredImage() override { return std::move(infrared); }
};

// Holds the source by shared pointer, so a device stays usable after its backend is destroyed. Two
// devices opened from one entry advance through the frames independently.
class SimulatedDevice : public Device {
 public:
  explicit SimulatedDevice(std::shared_ptr<const Source> source) : source_(std::move(source)) {}

  Result serialNumber(char* buffer, size_t* size) override {
    const SimulatedDescription& d = source_->description;
    if (d.failSerialNumber || !size) return Failed;
    // The size includes the terminating zero, so "000123" needs 7. A caller can pass a null buffer
    // to learn the size and then call again.
    const size_t needed = d.serialNumber.size() + 1;
    if (d.serialNumber.empty()) {
      if (buffer && *size > 0) buffer[0] = '\0';
      return Succeeded;
    }
    if (!buffer || *size < needed) {
      *size = needed;
      return BufferTooSmall;
    }
    std::memcpy(buffer, d.serialNumber.c_str(), needed);
    *size = needed;
    return Succeeded;
  }

  Result startCameras(const Configuration& configuration) override {
    // The counter belongs to the device and is not reset by a stop. With failedStarts at 2, the
    // first two calls see 0 and 1 and fail, the third sees 2 and goes on, and later restarts are
    // not failed again.
    if (source_->description.failStart || startsFailed_ < source_->description.failedStarts) {
      ++startsFailed_;
      Backend::emitDebugMessage(LevelError, __FILE__, __LINE__, "simulated device: the cameras do not start");
      return Failed;
    }
    if (started_) return Failed;
    configuration_ = configuration;
    started_ = true;
    frame_ = 0;
    // Cached captures were converted for the previous configuration's colour format and modes, so
    // they must not outlive a new start. Images already handed out keep their buffers.
    cache_.clear();
    return Succeeded;
  }

  void stopCameras() override { started_ = false; }

  Result calibration(int depthMode, int colourResolution, Calibration* out) override {
    if (source_->description.failCalibration || !out) return Failed;
    // The first matching entry wins when a description lists the same pair twice; a pair that is
    // not listed fails.
    for (const SimulatedDescription::Mode& mode : source_->description.modes) {
      if (mode.depthMode == depthMode && mode.colourResolution == colourResolution) {
        *out = mode.calibration;
        return Succeeded;
      }
    }
    return Failed;
  }

  // Hands out the current frame and then moves on. When filling fails the position stays, so the
  // next call tries the same frame again.
  WaitResult capture(int32_t timeoutMs, std::unique_ptr<Capture>* out) override {
    const SimulatedDescription& d = source_->description;
    if (!started_ || d.failCapture || !out) return CaptureFailed;
    // A negative count never gets in here, so synthetic frames go on without wrapping. A folder
    // without colour frames times out even when looping, since there is nothing to go back to. The
    // short sleep keeps a polling caller from spinning.
    if (source_->frames >= 0 && frame_ >= source_->frames) {
      if (!d.loop || source_->frames == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(timeoutMs, 10)));
        return TimedOut;
      }
      frame_ = 0;
    }
    if (d.frameIntervalMs > 0) {
      // Measured from the previous frame's actual time, not from a fixed grid: a caller that falls
      // behind gets its next frame at once but no burst to catch up.
      const auto due = last_ + std::chrono::milliseconds(d.frameIntervalMs);
      std::this_thread::sleep_until(due);
    }
    last_ = std::chrono::steady_clock::now();
    // Folder frames are decoded and converted once per start of the
    // cameras and kept (at most kCachedFrames), so that a consumer's time is
    // not the PNG decoder's.
    const bool cached = !source_->folder.empty() && frame_ < kCachedFrames;
    if (cached && frame_ < static_cast<int>(cache_.size()) && cache_[frame_]) {
      *out = cache_[frame_]->share();
      ++frame_;
      return Captured;
    }
    auto capture = std::make_unique<SimulatedCapture>();
    if (!fill(*capture)) return CaptureFailed;
    if (cached) {
      // The cache keeps the original and the caller gets a share. Handing out the original would
      // let the caller move its images away and leave an empty capture for the next loop.
      if (static_cast<int>(cache_.size()) <= frame_) cache_.resize(frame_ + 1);
      cache_[frame_] = std::move(capture);
      *out = cache_[frame_]->share();
    } else {
      *out = std::move(capture);
    }
    ++frame_;
    return Captured;
  }

 private:
  bool fill(SimulatedCapture& capture) {
    const SimulatedDescription& d = source_->description;
    // Any other colour format leaves the colour image out and does not fail the capture. Passive
    // infrared mode has no depth image, only infrared.
    const bool colourOn = configuration_.colourResolution != ResOff &&
                          (configuration_.colourFormat == FormatNv12 || configuration_.colourFormat == FormatBgra32);
    const bool depthOn = configuration_.depthMode != DepthOff && configuration_.depthMode != PassiveIr;
    const bool infraredOn = configuration_.depthMode != DepthOff && source_->hasInfrared;
    cv::Mat colour, depth, infrared;
    if (source_->folder.empty()) {
      synthetic(colourOn, depthOn, infraredOn, colour, depth, infrared);
    } else {
      // IMREAD_COLOR turns each PNG colour type into the 8-bit BGR that the converters expect.
      // IMREAD_UNCHANGED keeps the 16-bit values, which would otherwise be reduced to 8 bits.
      if ((colourOn && !readFrame("colour", FrameKind::Colour, cv::IMREAD_COLOR, colour)) ||
          (depthOn && !readFrame("depth", FrameKind::Grey16, cv::IMREAD_UNCHANGED, depth)) ||
          (infraredOn && !readFrame("ir", FrameKind::Grey16, cv::IMREAD_UNCHANGED, infrared)))
        return false;
      for (const cv::Mat* m : {&colour, &depth, &infrared})
        if (!m->empty() && (m->cols > kMaxImageSide || m->rows > kMaxImageSide)) return false;
      // A matrix with more bytes per pixel would overrun the rows that grey16Image lays out: three
      // 16-bit channels take 6 bytes a pixel where 2 are reserved.
      if ((!depth.empty() && depth.type() != CV_16UC1) || (!infrared.empty() && infrared.type() != CV_16UC1)) {
        Backend::emitDebugMessage(LevelError, __FILE__, __LINE__, "simulated device: depth and infrared frames must be 16-bit grey");
        return false;
      }
    }
    if (!colour.empty())
      capture.colour = configuration_.colourFormat == FormatNv12 ? nv12Image(colour, d.defectColourStride)
                                                                 : bgraImage(colour, d.defectColourStride);
    if (!depth.empty()) capture.depth = grey16Image(depth, d.defectDepthSize);
    if (!infrared.empty()) capture.infrared = grey16Image(infrared, d.defectInfraredSize);
    return true;
  }

  // Decodes the current frame of a kind once its header is checked: the
  // decoder reserves the memory the header claims. A frame file that is not
  // there leaves its part out of the capture.
  bool readFrame(const char* kind, FrameKind frameKind, int flags, cv::Mat& out) {
    const std::string path = framePath(source_->folder, kind, frame_);
    if (!exists(path)) return true;
    std::string error;
    // Only the verdict is wanted here, so no header is asked for.
    if (!readFrameHeaderFile(path, frameKind, nullptr, &error)) {
      Backend::emitDebugMessage(LevelError, __FILE__, __LINE__, ("simulated device: " + error).c_str());
      return false;
    }
    out = cv::imread(path, flags);
    return true;
  }

  // A gradient moving one pixel a frame over a depth plane tilted along x
  // (1000 mm at the left edge, 1 mm more per column).
  void synthetic(bool colourOn, bool depthOn, bool infraredOn, cv::Mat& colour, cv::Mat& depth, cv::Mat& infrared) {
    int w, h;
    if (colourOn) {
      colourResolutionSize(configuration_.colourResolution, &w, &h);
      colour.create(h, w, CV_8UC3);
      for (int y = 0; y < h; ++y) {
        cv::Vec3b* row = colour.ptr<cv::Vec3b>(y);
        // Channels are in BGR order and wrap at 256. In frame 5 the pixel at x = 300, y = 10 gets
        // blue 305 & 255 = 49, green 10 and red 310 & 255 = 54. Only blue depends on the frame.
        for (int x = 0; x < w; ++x) row[x] = cv::Vec3b(uchar((x + frame_) & 255), uchar(y & 255), uchar((x + y) & 255));
      }
    }
    // Looked up even without depth, because infrared uses the same size and passive infrared mode
    // has no depth image.
    depthModeSize(configuration_.depthMode, &w, &h);
    if (depthOn) {
      depth.create(h, w, CV_16UC1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) depth.at<uint16_t>(y, x) = static_cast<uint16_t>(1000 + x);
    }
    if (infraredOn) {
      infrared.create(h, w, CV_16UC1);
      // The sum wraps at 16 bits: in frame 0 the last pixel of a 1024 x 1024 image is 1023 * 64 +
      // 1023 = 66495, stored as 959.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) infrared.at<uint16_t>(y, x) = static_cast<uint16_t>(y * 64 + x + frame_);
    }
  }

  // Bounds the memory held per device. In a loop of 40 frames, later rounds take frames 0 to 15
  // from the cache and decode 16 to 39 again.
  static constexpr int kCachedFrames = 16;
  std::shared_ptr<const Source> source_;
  // Indexed by frame number and grown as frames are first reached.
  std::vector<std::unique_ptr<SimulatedCapture>> cache_;
  Configuration configuration_;
  bool started_ = false;
  int startsFailed_ = 0;
  int frame_ = 0;
  // Starts at construction, so with an interval of 100 ms the first capture also waits until 100
  // ms after the device was opened.
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class SimulatedBackend : public Backend {
 public:
  // "synthetic:A:/data/run" gives a synthetic device with the serial A, then a folder device.
  // Empty pieces are skipped, except right after "synthetic", where they mean an empty serial. As
  // ':' always separates, a folder path cannot contain one. Folders are read here, so later
  // changes to device.json or to the number of frames need a new backend.
  explicit SimulatedBackend(const std::string& list) {
    // Entries are split at ':'; "synthetic:<serial>" takes two pieces.
    std::stringstream again(list);
    std::string entry;
    bool synthetic = false;
    while (std::getline(again, entry, ':')) {
      if (synthetic) {
        sources_.push_back(syntheticSource(entry));
        synthetic = false;
      } else if (entry == "synthetic") {
        synthetic = true;
      } else if (!entry.empty()) {
        sources_.push_back(folderSource(entry));
      }
    }
    // A list that ends in "synthetic" or "synthetic:" yields no further piece, so the pending
    // device is added here.
    if (synthetic) sources_.push_back(syntheticSource(""));
  }

  uint32_t deviceCount() override { return static_cast<uint32_t>(sources_.size()); }

  // A folder's load error is reported only now, each time that entry is opened; until then it
  // counts as a device in deviceCount. *out is set only on success.
  Result open(uint32_t index, std::unique_ptr<Device>* out) override {
    if (index >= sources_.size() || !out) return Failed;
    const std::shared_ptr<Source>& source = sources_[index];
    if (!source->error.empty()) {
      emitDebugMessage(LevelError, __FILE__, __LINE__, source->error.c_str());
      return Failed;
    }
    if (source->description.failOpen) return Failed;
    *out = std::make_unique<SimulatedDevice>(source);
    return Succeeded;
  }

 private:
  std::vector<std::shared_ptr<Source>> sources_;
};

}  // namespace

std::unique_ptr<Backend> makeSimulatedBackend(const std::string& list) { return std::make_unique<SimulatedBackend>(list); }

}  // namespace KQ::DepthCamera
