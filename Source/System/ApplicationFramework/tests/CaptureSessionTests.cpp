// The capture layer: the synthetic camera streams its pattern on its own
// thread and stops at once; the V4L2 backend refuses what is no capture
// device with a clear error; captured YUYV and NV12 frames convert into RGB,
// RGBA and GREY images exactly as the YUV kernels compute them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ApplicationFramework/KRVCaptureFrameConversion.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "DataBases/KRVImage.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "ApplicationFramework/KRVVideoBase.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

using Clock = std::chrono::steady_clock;

// How long a test waits for a frame to arrive.
constexpr std::chrono::seconds kFrameWait(2);

// Describes a frame layout. A YUYV row takes two bytes per pixel and an NV12 luma row one, with
// the padding added to that: 14 pixels and 6 bytes of padding make 34 bytes per line in YUYV.
CaptureFormat formatOf(CapturePixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t padding = 0) {
  CaptureFormat format;
  format.pixelFormat = pixelFormat;
  format.width = width;
  format.height = height;
  format.bytesPerLine = (pixelFormat == CapturePixelFormat::YUYV ? 2 * width : width) + padding;
  return format;
}

// Builds a frame without a session. The pattern follows from format and sequence number alone, so
// a test can recompute what a streamed frame must contain.
CaptureFrame syntheticFrame(const CaptureFormat& format, uint64_t sequence) {
  CaptureFrame frame;
  frame.format = format;
  frame.sequence = sequence;
  fillSyntheticFrame(format, sequence, frame.bytes);
  return frame;
}

template <typename ImageClass>
std::vector<uint8_t> pixelBytes(const ImageClass& image) {
  // Copies the pixels as one flat byte run, so that images can be compared with kernel output held
  // in plain vectors.
  const auto* data = static_cast<const uint8_t*>(image.getData());
  return std::vector<uint8_t>(data, data + image.getPixelCount() * sizeof(typename ImageClass::PixelType));
}

// Converts into a fresh image and returns its bytes. The checks are EXPECT and not ASSERT because
// a fatal assertion needs a function that returns void.
template <typename ImageClass>
std::vector<uint8_t> converted(const CaptureFrame& frame) {
  ImageClass image;
  std::vector<uint8_t> scratch;
  EXPECT_TRUE(convertCaptureFrame(frame, image, scratch));
  EXPECT_EQ(image.getWidth(), frame.format.width);
  EXPECT_EQ(image.getHeight(), frame.format.height);
  return pixelBytes(image);
}

// A take succeeds once per published frame: the second take fails until something new is
// published. Clearing the slot discards a frame that nobody has taken yet.
TEST(CaptureFrameSlot, HandsOutEachFrameOnce) {
  CaptureFrameSlot slot;
  CaptureFrame frame;
  EXPECT_FALSE(slot.take(frame));
  CaptureFrame produced;
  produced.sequence = 7;
  produced.bytes = {1, 2, 3};
  slot.publish(produced);
  ASSERT_TRUE(slot.take(frame));
  EXPECT_EQ(frame.sequence, 7u);
  EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(slot.take(frame));
  slot.publish(produced);
  slot.clear();
  EXPECT_FALSE(slot.take(frame));
}

TEST(SyntheticCamera, StreamsItsPatternInBothFormatsAndStopsAtOnce) {
  for (const char* device : {kSyntheticCameraYUYV, kSyntheticCameraNV12}) {
    SCOPED_TRACE(device);
    std::unique_ptr<CaptureSession> session = makeCaptureSession(device);
    CaptureRequest request;
    request.width = 32;
    request.height = 18;
    // A high rate keeps the test short: three frames are due within about 15 ms.
    request.frameRate = 200;
    ASSERT_TRUE(session->open(device, request));
    const CaptureFormat format = session->format();
    EXPECT_EQ(format.pixelFormat, std::string(device) == kSyntheticCameraNV12 ? CapturePixelFormat::NV12
                                                                                : CapturePixelFormat::YUYV);
    EXPECT_EQ(format.width, 32u);
    EXPECT_EQ(format.height, 18u);
    EXPECT_EQ(format.frameRate, 200u);

    CaptureFrame frame;
    // An open session that was not started has no frame to give.
    EXPECT_FALSE(session->takeNewestFrame(frame));
    // The second round shows that a stopped session can be started again without being reopened.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(session->start());
      EXPECT_TRUE(session->isStreaming());
      uint64_t last = 0;
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
        // Numbers must rise but may skip, since the session hands out the newest frame and not
        // each one produced. With last at 0, the first frame of either round needs a number of at
        // least 1.
        EXPECT_GT(frame.sequence, last);
        last = frame.sequence;
        // The frame's own number selects the expected pattern, so the comparison also holds when
        // frames were skipped.
        EXPECT_EQ(frame.bytes, syntheticFrame(format, frame.sequence).bytes);
        EXPECT_GT(frame.timeStamp, 0.0);
      }
      const auto before = Clock::now();
      session->stop();
      EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
      EXPECT_FALSE(session->isStreaming());
    }
    session->close();
    EXPECT_FALSE(session->isOpen());
    // After closing, no frame left over from streaming may be handed out.
    EXPECT_FALSE(session->takeNewestFrame(frame));
  }
}

// Once the first frame has been taken, the next is up to a second away. A producer that slept
// through that interval would miss the 500 ms limit, so its wait must be interruptible.
TEST(SyntheticCamera, StopIsPromptEvenAtOneFramePerSecond) {
  std::unique_ptr<CaptureSession> session = makeSyntheticCaptureSession();
  CaptureRequest request;
  request.width = 8;
  request.height = 8;
  request.frameRate = 1;
  ASSERT_TRUE(session->open(kSyntheticCameraYUYV, request));
  ASSERT_TRUE(session->start());
  CaptureFrame frame;
  ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
  const auto before = Clock::now();
  session.reset();  // destruction stops and closes
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

TEST(SyntheticCamera, RefusesImpossibleSizesAndUnknownDevices) {
  struct Case {
    const char* device;
    uint32_t width, height;
    const char* message;
  };
  // Two YUYV pixels share a chroma pair, so the width must be even; an NV12 chroma row serves two
  // luma rows, so the height must be even too. Adding 2 to the maximum keeps the width even, which
  // leaves the upper limit as the only reason to refuse.
  const Case cases[] = {
      {kSyntheticCameraYUYV, 63, 48, "size 63x48 is not possible in YUYV"},
      {kSyntheticCameraNV12, 64, 47, "size 64x47 is not possible in NV12"},
      {kSyntheticCameraNV12, 0, 0, "size 0x0 is not possible"},
      {kSyntheticCameraYUYV, kMaxCaptureDimension + 2, 2, "is not possible"},
      {"synthetic:RGB", 64, 48, "Synthetic camera: unknown device 'synthetic:RGB'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CapturedLog log;
    std::unique_ptr<CaptureSession> session = makeSyntheticCaptureSession();
    CaptureRequest request;
    request.width = c.width;
    request.height = c.height;
    EXPECT_FALSE(session->open(c.device, request));
    EXPECT_FALSE(session->isOpen());
    // A failed open leaves the session closed: starting fails, while stop and close may still be
    // called.
    EXPECT_FALSE(session->start());
    EXPECT_NE(log.lines.find(c.message), std::string::npos) << log.lines;
    session->stop();
    session->close();
  }
}

TEST(V4L2Capture, RefusesWhatIsNoCaptureDevice) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kw_capture_" + std::to_string(::getpid()));
  std::ofstream(file) << "no camera";
  struct Case {
    std::string device;
    std::string message;
  };
  // Each row fails at a later or different stage. The plain file is no device node, /dev/null is
  // one but does not answer the V4L2 ioctl, and the last path does not exist. The last two
  // messages are matched only up to the colon, because the system's error text follows.
  const Case cases[] = {
      {file.string(), "V4L2: '" + file.string() + "' is no device node"},
      {"/dev/null", "V4L2: '/dev/null' is no V4L2 device (VIDIOC_QUERYCAP: "},
      {"/dev/kw-no-such-camera", "V4L2: cannot open '/dev/kw-no-such-camera': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    CapturedLog log;
    std::unique_ptr<CaptureSession> session = makeCaptureSession(c.device);
    EXPECT_FALSE(session->open(c.device, CaptureRequest()));
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(session->start());
    EXPECT_FALSE(session->isStreaming());
    // Controls need an open device, so setting one here reports failure.
    EXPECT_FALSE(session->setControl(CaptureControl::Exposure, {true, std::nullopt}));
    session->stop();
    session->close();
    EXPECT_NE(log.lines.find("ERROR: " + c.message), std::string::npos) << log.lines;
  }
  std::filesystem::remove(file);
  CapturedLog log;
  CaptureRequest tooLarge;
  // One above the limit is enough. The size is reported as the problem although /dev/null is no
  // camera either.
  tooLarge.width = kMaxCaptureDimension + 1;
  EXPECT_FALSE(makeV4L2CaptureSession()->open("/dev/null", tooLarge));
  EXPECT_NE(log.lines.find("is not possible"), std::string::npos);
}

// NV12 through the planar kernel equals the NV21 kernel on the same samples
// with every chroma pair swapped; rows may be padded.
TEST(CaptureConversion, NV12MatchesTheSemiPlanarKernel) {
  // The stride exceeds the width by 6 bytes, and the buffer is prefilled with 0xEE, so a kernel
  // that read padding as pixels would give a different image. The buffer has h + h / 2 = 9 rows of
  // 16 bytes: six of luma, three of chroma.
  const int w = 10, h = 6, stride = 16;
  std::vector<uint8_t> nv12(static_cast<size_t>(stride) * (h + h / 2), 0xEE);
  std::vector<uint8_t> yTight(static_cast<size_t>(w) * h), vuTight(static_cast<size_t>(w) * h / 2);
  uint32_t seed = 12345;
  // A small linear congruential generator. Unsigned arithmetic wraps by definition, so the samples
  // are the same on each run.
  auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) yTight[r * w + x] = nv12[r * stride + x] = next();
  for (int r = 0; r < h / 2; ++r)
    for (int p = 0; p < w / 2; ++p) {
      // Two declarators in one statement are evaluated in order, so U is drawn before V.
      const uint8_t u = next(), v = next();
      // Chroma rows follow the padded luma rows and use the same stride, so the first pair is at
      // byte 6 * 16 = 96. The tight copy stores V first, as the NV21 kernel expects.
      nv12[(h + r) * stride + 2 * p] = u;
      nv12[(h + r) * stride + 2 * p + 1] = v;
      vuTight[r * w + 2 * p] = v;
      vuTight[r * w + 2 * p + 1] = u;
    }
  std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 4), actual(expected.size()), scratch;
  uint8_t* e = expected.data();
  // This kernel takes no stride, which is why it gets the tight copies. The four output pointers
  // start one byte apart to write interleaved RGBA.
  VideoBase::convertYVU420SPToRGBA(w, h, yTight.data(), vuTight.data(), e, e + 1, e + 2, e + 3);
  // The 4 is the number of bytes per output pixel.
  convertNV12ToRGB(w, h, stride, nv12.data(), nv12.data() + h * stride, actual.data(), 4, scratch);
  EXPECT_EQ(actual, expected);

  // The same through a frame into an RGBA image, and RGB drops the alpha.
  CaptureFrame frame;
  // The padding of 6 makes bytesPerLine 16, matching the buffer filled above.
  frame.format = formatOf(CapturePixelFormat::NV12, w, h, stride - w);
  frame.bytes = nv12;
  EXPECT_EQ(converted<ImageRGBA>(frame), expected);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < expected.size(); i += 4) rgb.insert(rgb.end(), expected.begin() + i, expected.begin() + i + 3);
  EXPECT_EQ(converted<ImageRGB>(frame), rgb);
}

// In YUYV the bytes run Y, U, Y, V, hence the offsets 0, 1 and 3 given to the kernels. The frame
// has no padding because these kernels take no row stride.
TEST(CaptureConversion, YUYVMatchesThePackedKernels) {
  const CaptureFrame frame = syntheticFrame(formatOf(CapturePixelFormat::YUYV, 12, 4), 5);
  const uint8_t* b = frame.bytes.data();
  std::vector<uint8_t> rgb(12 * 4 * 3), grey(12 * 4);
  VideoBase::convertYUV422ToRGB(12, 4, b, b + 1, b + 3, rgb.data(), rgb.data() + 1, rgb.data() + 2);
  VideoBase::convertYUV422ToGrey(12, 4, b, b + 1, b + 3, grey.data());
  EXPECT_EQ(converted<ImageRGB>(frame), rgb);
  EXPECT_EQ(converted<ImageGREY>(frame), grey);
  // For RGBA the alpha must be opaque, and red is compared with the RGB result.
  const std::vector<uint8_t> rgba = converted<ImageRGBA>(frame);
  for (size_t i = 0; i < grey.size(); ++i) {
    EXPECT_EQ(rgba[4 * i + 3], 255);
    EXPECT_EQ(rgba[4 * i], rgb[3 * i]);
  }
}

// The synthetic pattern has one chroma sample per 2x2 block, so its YUYV and
// NV12 forms, padded or not, decode to the same images.
TEST(CaptureConversion, SameSamplesGiveTheSameImageInEveryLayout) {
  // 300 no longer fits in a byte, so a sequence number beyond 255 is covered too.
  for (uint64_t sequence : {1u, 77u, 300u}) {
    SCOPED_TRACE(sequence);
    // 14x10 has 7x5 chroma blocks, so odd chroma dimensions are included. The unpadded YUYV frame
    // is the reference for the other three.
    const CaptureFrame yuyv = syntheticFrame(formatOf(CapturePixelFormat::YUYV, 14, 10), sequence);
    const CaptureFrame yuyvPadded = syntheticFrame(formatOf(CapturePixelFormat::YUYV, 14, 10, 6), sequence);
    const CaptureFrame nv12 = syntheticFrame(formatOf(CapturePixelFormat::NV12, 14, 10), sequence);
    const CaptureFrame nv12Padded = syntheticFrame(formatOf(CapturePixelFormat::NV12, 14, 10, 2), sequence);
    for (const CaptureFrame* other : {&yuyvPadded, &nv12, &nv12Padded}) {
      EXPECT_EQ(converted<ImageRGB>(*other), converted<ImageRGB>(yuyv));
      EXPECT_EQ(converted<ImageRGBA>(*other), converted<ImageRGBA>(yuyv));
      EXPECT_EQ(converted<ImageGREY>(*other), converted<ImageGREY>(yuyv));
    }
  }
}

TEST(CaptureConversion, ResizesTheImageAndRefusesWhatDoesNotFit) {
  CaptureFrame frame = syntheticFrame(formatOf(CapturePixelFormat::NV12, 8, 4), 3);
  ImageRGB image;
  // Starts with a size that does not match, to show that the conversion reallocates the image to
  // 8x4.
  image.allocate(3, 3);
  std::vector<uint8_t> scratch;
  ASSERT_TRUE(convertCaptureFrame(frame, image, scratch));
  EXPECT_EQ(image.getWidth(), 8u);
  EXPECT_EQ(image.getHeight(), 4u);

  struct Case {
    const char* what;
    CaptureFrame frame;
    const char* message;
  };
  CaptureFrame shortFrame = frame;
  // An NV12 frame of 8x4 needs 8 * 6 = 48 bytes; a single missing byte must be enough to refuse
  // it.
  shortFrame.bytes.resize(frame.bytes.size() - 1);
  CaptureFrame oddWidth = frame;
  oddWidth.format.width = 7;
  CaptureFrame narrowRows = frame;
  // Six bytes cannot hold a row of eight luma samples.
  narrowRows.format.bytesPerLine = 6;
  const Case cases[] = {
      {"short", shortFrame, "does not fit its format"},
      {"odd width", oddWidth, "does not fit its format"},
      {"narrow rows", narrowRows, "does not fit its format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    ImageRGB untouched;
    EXPECT_FALSE(convertCaptureFrame(c.frame, untouched, scratch));
    // The frame is checked before the image is touched, so a refused one leaves it empty.
    EXPECT_EQ(untouched.getWidth(), 0u);
    EXPECT_NE(log.lines.find(c.message), std::string::npos) << log.lines;
  }
  CapturedLog log;
  ImageBGR bgr;
  // The frame itself is valid here, so the image type alone causes the refusal.
  EXPECT_FALSE(convertCaptureFrame(frame, bgr, scratch));
  EXPECT_NE(log.lines.find("RGB, RGBA or GREY images only"), std::string::npos);
}

}  // namespace
