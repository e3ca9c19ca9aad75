// The triple buffer between the capture thread and the pipeline thread, and
// the YUV frame holder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include "Apple/KRVTripleBuffer.h"
#include "Apple/KRVYUV420ImageBuffer.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Clock = std::chrono::steady_clock;

TEST(TripleBuffer, NewestFrameWinsAndTimeouts) {
  TripleBuffer<int> buffer;
  const auto start = Clock::now();
  EXPECT_THROW(buffer.getReadBuffer(200), TripleBuffer<int>::Timeout);
  // Ten milliseconds of slack below the requested 200 allow for timer granularity.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_FALSE(buffer.waitForNewData(10));

  // Two publishes without a read between them: the 1 is replaced, not queued, and the reader gets
  // 2.
  buffer.getWriteBuffer() = 1;
  buffer.publishWriteBuffer();
  buffer.getWriteBuffer() = 2;
  buffer.publishWriteBuffer();
  // A wait of 0 succeeds because data is already there, and it does not consume it: the read after
  // it still returns 2.
  EXPECT_TRUE(buffer.waitForNewData(0));
  EXPECT_EQ(buffer.getReadBuffer(0), 2);
  // A value is delivered once, so a second read times out although 2 was the last one published.
  // The catch, unlike EXPECT_THROW, gives access to the message.
  try {
    buffer.getReadBuffer(10);
    FAIL();
  } catch (const TripleBuffer<int>::Timeout& timeout) {
    EXPECT_STREQ(timeout.what(), "Timeout while waiting for next image");
  }
}

TEST(TripleBuffer, APublishWakesAWaitingConsumer) {
  TripleBuffer<int> buffer;
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    buffer.getWriteBuffer() = 7;
    buffer.publishWriteBuffer();
  });
  const auto start = Clock::now();
  EXPECT_EQ(buffer.getReadBuffer(5000), 7);
  // The publish comes after about 50 ms. A bound below the 5000 ms wait shows that the publish
  // ended the wait, not its expiry.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
  producer.join();
}

namespace {

// The double-precision full-range BT.601 formula.
void reference(int y, int cb, int cr, double rgb[3]) {
  // Luma 0 counts as 1, as in the conversion: with both chromas at 128 it gives 1, 1, 1. Only the
  // finished channels are clamped to 0..255.
  const double luma = std::min(std::max(y, 1), 255);
  rgb[0] = luma + 1.402 * (cr - 128);
  rgb[1] = luma - 0.344136 * (cb - 128) - 0.714136 * (cr - 128);
  rgb[2] = luma + 1.772 * (cb - 128);
  for (int i = 0; i < 3; ++i) rgb[i] = std::min(255.0, std::max(0.0, rgb[i]));
}

}  // namespace

TEST(YUV420ImageBuffer, ConvertsPackedFramesWithTheFullRangeFormula) {
  YUV420ImageBuffer buffer;
  // Bytes are Y0, U, Y1, V. Red is 76 + 1.402 · 127 = 254.05, green 76 + 14.80 − 90.70 = 0.10, and
  // blue 76 − 76.20 falls below 0 and clamps.
  const uint8_t red[] = {76, 85, 76, 255};
  buffer.setData(2, 1, red, nullptr, 4, 0, kVideoCodecYuvs);
  ImageRGBA out;
  ASSERT_TRUE(buffer.convertToImage(out));
  ASSERT_EQ(out.getResolution(), Resolution(2, 1));
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(out.getPixels()[i].r, 254, 1);
    EXPECT_NEAR(out.getPixels()[i].g, 0, 1);
    EXPECT_NEAR(out.getPixels()[i].b, 0, 1);
    EXPECT_EQ(out.getPixels()[i].a, 255);
  }
  // Every value of a coarse grid stays within 1 of the formula, for both
  // pixels of a pair (lumas y and 255 − y).
  std::vector<uint8_t> bytes;
  // Steps of 15 hit both 0 and 255, giving 18 values per component and 18³ = 5832 pairs. As one
  // row that is 364 blocks of sixteen pairs and 8 pairs over, so with AVX2 the scalar tail is
  // checked too.
  for (int y = 0; y < 256; y += 15)
    for (int cb = 0; cb < 256; cb += 15)
      for (int cr = 0; cr < 256; cr += 15)
        bytes.insert(bytes.end(), {uint8_t(y), uint8_t(cb), uint8_t(255 - y), uint8_t(cr)});
  const uint64_t pairs = bytes.size() / 4;
  buffer.setData(2 * pairs, 1, bytes.data(), nullptr, bytes.size(), 0, kVideoCodecYuvs);
  ASSERT_TRUE(buffer.convertToImage(out));
  for (uint64_t p = 0; p < pairs; ++p) {
    double rgb[3];
    for (int half = 0; half < 2; ++half) {
      // The lumas sit at bytes 0 and 2 of the pair; both pixels share the chroma at bytes 1 and 3.
      reference(bytes[4 * p + 2 * half], bytes[4 * p + 1], bytes[4 * p + 3], rgb);
      const PixelRGBA& q = out.getPixels()[2 * p + half];
      EXPECT_NEAR(q.r, rgb[0], 1.0) << p;
      EXPECT_NEAR(q.g, rgb[1], 1.0) << p;
      EXPECT_NEAR(q.b, rgb[2], 1.0) << p;
      EXPECT_EQ(q.a, 255) << p;
    }
  }
}

TEST(YUV420ImageBuffer, VectorAndScalarPathsGiveTheSameWords) {
  // Random frames of widths around the sixteen-pair block, with row
  // padding, and one large enough to be converted in bands.
  std::mt19937 rng(7);
  // A block is 32 pixels: width 30 stays scalar, 32 is one block, 34 a block and one pair, 62 a
  // block and 15 pairs, 1922 sixty blocks and one pair.
  const std::pair<unsigned, unsigned> sizes[] = {{2, 3}, {16, 3}, {30, 3}, {32, 3}, {34, 3}, {62, 3}, {64, 3}, {66, 3}, {1922, 3}, {1920, 1440}};
  for (const auto& [width, height] : sizes) {
    // The padding has room for a further pair: at width 2 the stride of 10 would hold two, so the
    // width must limit the count to one.
    const uint64_t stride = width * 2 + 6;
    std::vector<uint8_t> bytes(stride * height);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    YUV420ImageBuffer buffer;
    buffer.setData(width, height, bytes.data(), nullptr, stride, 0, kVideoCodecYuvs);
    ImageRGBA vector, scalar;
    ASSERT_TRUE(buffer.convertToImage(vector));
    // The switch is static and affects all buffers. It is set back before the ASSERT, which would
    // otherwise leave the test with the vector path off for later ones.
    YUV420ImageBuffer::allowAvx2 = false;
    const bool converted = buffer.convertToImage(scalar);
    YUV420ImageBuffer::allowAvx2 = true;
    ASSERT_TRUE(converted);
    ASSERT_EQ(vector.getPixelCount(), scalar.getPixelCount());
    EXPECT_EQ(std::memcmp(vector.getPixels(), scalar.getPixels(), vector.getPixelCount() * sizeof(PixelRGBA)), 0)
        << width;
  }
}

TEST(YUV420ImageBuffer, MissingPlanesAndOtherCodes) {
  Testing::CapturedLog log;
  YUV420ImageBuffer buffer;
  ImageRGBA out;
  // With no bytes stored the conversion returns before its log call, hence the empty log.
  EXPECT_FALSE(buffer.convertToImage(out));
  EXPECT_EQ(out.getResolution(), Resolution(0, 0));
  EXPECT_TRUE(log.lines.empty());

  const uint8_t frame[] = {76, 85, 76, 255};
  buffer.setData(2, 1, frame, nullptr, 4, 0, kVideoCodecYuvs);
  // The null plane is rejected before any member changes, so the 2 × 1 frame stays stored and
  // still converts below.
  buffer.setData(8, 8, nullptr, frame, 16, 16, kVideoCodecYuvs);
  EXPECT_EQ(buffer.getWidth(), 2u) << "a frame without plane 0 changes nothing";
  EXPECT_NE(log.lines.find("YUV420ImageBuffer: No data in y buffer\n"), std::string::npos);
  EXPECT_TRUE(buffer.convertToImage(out));

  log.lines.clear();
  buffer.setData(4, 4, frame, nullptr, 4, 4, kVideoCodec420f);
  EXPECT_EQ(buffer.getWidth(), 2u) << "a bi-planar frame without plane 1 stores nothing";
  EXPECT_FALSE(log.lines.empty());

  const uint8_t planes[16] = {};
  // Luma takes 4 · 2 = 8 bytes and chroma 4 · (2 / 2) = 4 from offset 8. The frame is stored, but
  // conversion only sizes the output and reports the code.
  buffer.setData(4, 2, planes, planes + 8, 4, 4, kVideoCodec420f);
  log.lines.clear();
  EXPECT_FALSE(buffer.convertToImage(out));
  EXPECT_EQ(out.getResolution(), Resolution(4, 2));
  EXPECT_NE(log.lines.find("YUV420ImageBuffer: No valid video code for conversion\n"), std::string::npos);

  log.lines.clear();
  // The bytes of the frame before remain, so the refusal below comes from the code and not from an
  // empty plane.
  buffer.setData(2, 1, frame, nullptr, 4, 0, fourCharCode("BGRA"));
  EXPECT_NE(log.lines.find("YUV420ImageBuffer: Unexpected format\n"), std::string::npos);
  EXPECT_FALSE(buffer.convertToImage(out));
}
