/*
 * Pins down how the typed images store pixels and how raw byte buffers are imported into them. The
 * import tests pass a width, a height, a layout and a buffer to set or setFlip, then compare the
 * resulting pixels with fixed numbers, raw bytes or a formula worked out per pixel. Tests that
 * look for a message create a CapturedLog before the call and search its text afterwards. Other
 * tests cover resizing, cloning, copying and the OpenCV views, where what is kept or dropped
 * matters as much as the pixel values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>

#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

// Returns a copy of the pixel, so the image needs at least one: an image without pixels has a null
// data pointer.
template <typename I>
auto firstPixel(const I& image) {
  return image.getPixels()[0];
}

}  // namespace

TEST(Image, AllocateClearAndMemory) {
  ImageRGBA rgba;
  rgba.allocate(2, 2);
  for (int i = 0; i < 4; ++i) rgba.getPixels()[i] = {1, 2, 3, 4};
  // Kept pixels stay at their linear index, not at their row and column: index 3 was the last
  // pixel of the 2x2 image and now starts the second row of the 3x3 one.
  rgba.allocate(3, 3);
  EXPECT_EQ(rgba.getPixels()[3].a, 4);
  for (int i = 4; i < 9; ++i) {
    EXPECT_EQ(rgba.getPixels()[i].r, 0);
    EXPECT_EQ(rgba.getPixels()[i].a, 255);
  }
  rgba.clear();
  // Clearing zeroes alpha as well, unlike the opaque black (alpha 255) that newly added pixels
  // get.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rgba.getPixels()[i].a, 0);
  rgba.allocate(2, 1);
  EXPECT_EQ(rgba.getPixelCount(), 2u);
  // Growing again within the kept storage gives the new pixels the default
  // value, not what the storage held before.
  rgba.allocate(3, 3);
  // Starts at 2 because the 2x1 image kept pixels 0 and 1, which still hold the cleared value with
  // alpha 0.
  for (int i = 2; i < 9; ++i) EXPECT_TRUE(rgba.getPixels()[i].r == 0 && rgba.getPixels()[i].a == 255) << i;
  // For callers that write every pixel: the size, with the kept pixels kept.
  rgba.getPixels()[0] = {9, 8, 7, 6};
  rgba.allocateForOverwrite(Resolution(4, 5));
  EXPECT_EQ(rgba.getResolution(), Resolution(4, 5));
  EXPECT_EQ(rgba.getPixelCount(), 20u);
  EXPECT_EQ(rgba.getPixels()[0].a, 6);

  ImageGREY empty;
  empty.allocate(0, 480);
  // A zero width leaves no storage, yet the given height is remembered. A clone of such an image
  // does not carry the height over.
  EXPECT_EQ(empty.getData(), nullptr);
  EXPECT_EQ(empty.getMemUsage(), 0);
  EXPECT_EQ(empty.getHeight(), 480u);
  std::unique_ptr<ImageGREY> emptyClone(empty.clone());
  EXPECT_EQ(emptyClone->getHeight(), 0u);

  ImageRGB rgb;
  rgb.allocate(640, 480);
  // 640 * 480 pixels of 3 bytes each, so rows carry no padding.
  EXPECT_EQ(rgb.getMemUsage(), 921600);
  Image3Dd points;
  points.allocate(Resolution(640, 480));
  // 307200 pixels of 24 bytes, the size of three doubles.
  EXPECT_EQ(points.getMemUsage(), 7372800);
}

TEST(Image, CloneCopyAndAttribute) {
  CapturedLog log;
  ImageBGR bgr;
  // This pixel type has no clone: the result is null and a message is logged, so callers must test
  // the pointer.
  EXPECT_EQ(bgr.clone(), nullptr);
  EXPECT_NE(log.lines.find("Image::clone() not implemented\n"), std::string::npos);

  ImageRGB rgb;
  rgb.allocate(2, 1);
  rgb.getPixels()[1] = {9, 8, 7};
  rgb.setTimeStamp(5.0);
  rgb.setFileName("a.png");
  // The file name and the "filename" attribute are two ways to one string; a write through either
  // shows in the other.
  EXPECT_EQ(rgb.getAttributes().getAttributeS("filename"), "a.png");
  EXPECT_TRUE(rgb.getAttributes().setAttributeS("filename", "b.png"));
  EXPECT_EQ(rgb.getFileName(), "b.png");
  // The caller owns the clone. It gets the pixels but starts with an empty file name and time
  // stamp 0.
  std::unique_ptr<ImageRGB> clone(rgb.clone());
  EXPECT_EQ(clone->getPixels()[1].g, 8);
  EXPECT_TRUE(clone->getFileName().empty());
  EXPECT_EQ(clone->getTimeStamp(), 0.0);

  ImageRGBA rgba;
  rgba.allocate(1, 1);
  rgba.setTimeStamp(5.0);
  rgba.setFileName("x");
  // The copy constructor differs from clone: the file name survives, while the time stamp is reset
  // and the "filename" attribute is absent.
  ImageRGBA copy(rgba);
  EXPECT_EQ(copy.getTimeStamp(), 0.0);
  EXPECT_EQ(copy.getFileName(), "x");
  EXPECT_EQ(copy.getAttributes().getAttribute("filename"), nullptr);
}

TEST(Image, OpenCvViewsShareMemory) {
  ImageGREY32 grey;
  grey.allocate(4, 3);
  const cv::Mat view = imageToCvMat(grey);
  // The view's element type is signed, so grey values from 2147483648 upwards read as negative
  // through it.
  EXPECT_EQ(view.type(), CV_32SC1);
  // The view points at the image's own memory, so the image must outlive it and must not be
  // reallocated while it is in use.
  EXPECT_EQ(view.data, grey.getData());
  EXPECT_EQ(view.rows, 3);
  ImageBGR bgr;
  try {
    imageToCvMat(bgr);
    // FAIL leaves the test, so getting here means that the expected exception was not thrown.
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "ImageType is not supported");
  }
  ImageZBuffer depth;
  depth.allocate(2, 2);
  EXPECT_EQ(imageToCvMat(depth).type(), CV_32FC1);
  EXPECT_EQ(imageToCvMat(ImageDOUBLE()).data, nullptr);
}

// Raw import: a white pixel (and other values) of every layout into every
// pixel type, bit for bit.
TEST(RawImport, WhiteColourPixelIntoEveryType) {
  const unsigned char white[4] = {255, 255, 255, 255};
  ImageGREY grey;
  ASSERT_TRUE(grey.set(1, 1, PTD_RGB, white));
  EXPECT_EQ(firstPixel(grey).value, 255);
  ImageGREY16 grey16;
  grey16.set(1, 1, PTD_BGRA, white);
  // The weighted sum 255 + 2 * 255 + 255 is 1020, and 1020 * 64 = 65280, so white stays below the
  // 16-bit maximum of 65535.
  EXPECT_EQ(firstPixel(grey16).value, 65280);
  ImageGREY32 grey32;
  grey32.set(1, 1, PTD_ARGB, white);
  // The same sum scaled by 2^22: 1020 * 4194304 = 4278190080.
  EXPECT_EQ(firstPixel(grey32).value, 4278190080u);
  ImageUSHORT ushort;
  EXPECT_TRUE(ushort.set(1, 1, PTD_RGBA, white));
  EXPECT_EQ(firstPixel(ushort).value, 0);
  ImageFLOAT f;
  f.set(1, 1, PTD_RGB, white);
  EXPECT_EQ(firstPixel(f).value, 1.0f);
  ImageDOUBLE d;
  d.set(1, 1, PTD_RGB, white);
  // This is 765 times the float nearest to 1/765, multiplied in double. The float's rounding error
  // of about 2.9e-8 stays visible, so a factor computed in double would fail here.
  EXPECT_EQ(firstPixel(d).value, 1.0000000294530764);
  ImageCOMPLEX c;
  c.set(1, 1, PTD_RGB, white);
  EXPECT_EQ(firstPixel(c).real, 1.0f);
  EXPECT_EQ(firstPixel(c).imaginary, 0.0f);
  Image3Df p3f;
  p3f.set(1, 1, PTD_RGB, white);
  // Colour channels go into points unscaled, as 0 to 255, not as 0 to 1.
  EXPECT_EQ(firstPixel(p3f).x, 255.0f);
  EXPECT_EQ(firstPixel(p3f).w, 0.0f);
  Image3Dd p3d;
  p3d.set(1, 1, PTD_BGR, white);
  EXPECT_EQ(firstPixel(p3d).z, 255.0);
}

TEST(RawImport, GreyAndWideGreyConversions) {
  struct Case {
    PixelTypeDescriptor layout;
    std::vector<unsigned char> bytes;
    unsigned ushort;
    float flt;
    double dbl;
    float complexReal;
    uint8_t grey;
  };
  // Each row gives one source pixel and its expected value in five target types. The float
  // products are spelled out because the comparisons are exact, and another order of operations
  // could change the last bit.
  const Case cases[] = {
      {PTD_GREY, {255}, 1, 1.0f, 1.0000000591389835, 1.0f, 255},
      {PTD_GREY8, {254}, 0, 254.0f * (1.0f / 255.0f), double(254.0f) * double(1.0f / 255.0f), 254.0f * (1.0f / 255.0f), 254},
      {PTD_GREY16, {255, 255}, 255, 1.0f, 0.9999999997671694, 65535.0f * (1.0f / 255.0f) * (1.0f / 255.0f), 255},
      {PTD_GREY32, {255, 255, 255, 255}, 255, 1.0f, 4294967295.0 / 4294967296.0, 1.0f, 255},
  };
  for (const Case& c : cases) {
    ImageUSHORT u;
    u.set(1, 1, c.layout, c.bytes.data());
    EXPECT_EQ(firstPixel(u).value, c.ushort) << c.layout;
    ImageFLOAT f;
    f.set(1, 1, c.layout, c.bytes.data());
    EXPECT_EQ(firstPixel(f).value, c.flt) << c.layout;
    ImageDOUBLE d;
    d.set(1, 1, c.layout, c.bytes.data());
    EXPECT_EQ(firstPixel(d).value, c.dbl) << c.layout;
    ImageCOMPLEX x;
    x.set(1, 1, c.layout, c.bytes.data());
    EXPECT_EQ(firstPixel(x).real, c.complexReal) << c.layout;
    ImageGREY g;
    g.set(1, 1, c.layout, c.bytes.data());
    EXPECT_EQ(firstPixel(g).value, c.grey) << c.layout;
  }
  // 65535 is 255 * 257, so dividing by 255 twice gives 257/255, about 1.00784, and the complex
  // value exceeds 1.
  EXPECT_NEAR(65535.0f * (1.0f / 255.0f) * (1.0f / 255.0f), 1.00784f, 1e-5);
  // Wide greys are read low byte first, so these bytes mean 0x1234. Widening moves them into the
  // upper half.
  const unsigned char g16[2] = {0x34, 0x12};
  ImageGREY32 wide;
  wide.set(1, 1, PTD_GREY16, g16);
  EXPECT_EQ(firstPixel(wide).value, 0x12340000u);
  const unsigned char g32[4] = {0x78, 0x56, 0x34, 0x12};
  ImageGREY16 narrow;
  // Narrowing 0x12345678 keeps the upper 16 bits and drops 0x5678.
  narrow.set(1, 1, PTD_GREY32, g32);
  EXPECT_EQ(firstPixel(narrow).value, 0x1234);
}

TEST(RawImport, ChannelOrderAlphaAndGreyIntoPoints) {
  const unsigned char rgb[3] = {10, 20, 30};
  ImageBGR bgr;
  bgr.set(1, 1, PTD_RGB, rgb);
  // Comparing memory rather than named channels proves the stored order: 30, 20, 10.
  EXPECT_EQ(std::memcmp(bgr.getData(), "\x1e\x14\x0a", 3), 0);
  bgr.set(1, 1, PTD_BGR, rgb);
  EXPECT_EQ(std::memcmp(bgr.getData(), rgb, 3), 0);
  const unsigned char rgba[4] = {1, 2, 3, 0};
  ImageRGBA withAlpha;
  withAlpha.set(1, 1, PTD_RGBA, rgba);
  // The source alpha of 0 is replaced by 255 even though source and target share a layout, so this
  // import is not a plain byte copy.
  EXPECT_EQ(firstPixel(withAlpha).a, 255);
  const unsigned char argb[4] = {0, 1, 2, 3};
  ImageRGB fromArgb;
  fromArgb.set(1, 1, PTD_ARGB, argb);
  EXPECT_EQ(firstPixel(fromArgb).r, 1);
  EXPECT_EQ(firstPixel(fromArgb).b, 3);

  Image3Df points;
  points.allocate(1, 1);
  points.getPixels()[0] = {1, 2, 3, 4};
  const unsigned char white = 255;
  // The size already matches, so the pixel is not reset first: z goes from 3 to 1 while y and w
  // keep 2 and 4.
  points.set(1, 1, PTD_GREY, &white);
  EXPECT_EQ(firstPixel(points).x, 1.0f);
  EXPECT_EQ(firstPixel(points).y, 2.0f);
  EXPECT_EQ(firstPixel(points).z, 1.0f);
  EXPECT_EQ(firstPixel(points).w, 4.0f);
  Image3Dd doubles;
  doubles.allocate(1, 1);
  EXPECT_TRUE(doubles.set(1, 1, PTD_GREY, &white));
  EXPECT_EQ(firstPixel(doubles).z, 0.0);
}

TEST(RawImport, UnacceptedLayoutsAndFlips) {
  CapturedLog log;
  ImageGREY image;
  // With no pixels to read, a null source is accepted and the size is still taken over.
  EXPECT_TRUE(image.set(0, 5, PTD_GREY, nullptr));
  EXPECT_EQ(image.getHeight(), 5u);
  // The layout is checked even when there is nothing to convert.
  EXPECT_FALSE(image.set(0, 5, static_cast<PixelTypeDescriptor>(5), nullptr));
  EXPECT_NE(log.lines.find("WARNING: ImageT::set unimplemented conversion!!!\n"), std::string::npos);

  ImageGREY resized;
  resized.allocate(2, 2);
  for (int i = 0; i < 4; ++i) resized.getPixels()[i].value = uint8_t(i + 1);
  const unsigned char bytes[24] = {};
  // The resize happens before the layout is refused. After a false result the image has the new
  // size, with the old pixels kept and the added ones at 0.
  EXPECT_FALSE(resized.set(2, 3, static_cast<PixelTypeDescriptor>(9), bytes));
  ASSERT_EQ(resized.getPixelCount(), 6u);
  EXPECT_EQ(resized.getPixels()[3].value, 4);
  EXPECT_EQ(resized.getPixels()[4].value, 0);
  // The enumeration's values run 0-15 (no fixed type): -1 would be undefined.
  EXPECT_FALSE(resized.set(1, 1, static_cast<PixelTypeDescriptor>(15), bytes));

  const unsigned char rows[6] = {1, 2, 3, 4, 5, 6};
  ImageRGB flipped;
  ASSERT_TRUE(flipped.setFlip(1, 2, PTD_RGB, rows));
  // Rows swap places while the channels inside each pixel keep their order.
  EXPECT_EQ(std::memcmp(flipped.getData(), "\x04\x05\x06\x01\x02\x03", 6), 0);
  ImageBGR flippedBgr;
  ASSERT_TRUE(flippedBgr.setFlip(1, 2, PTD_RGB, rows));
  // Row flip and channel swap together reverse this one-pixel-wide buffer completely.
  EXPECT_EQ(std::memcmp(flippedBgr.getData(), "\x06\x05\x04\x03\x02\x01", 6), 0);
  ImageRGB single;
  single.setFlip(2, 1, PTD_RGB, rows);
  // Flipping is vertical, so the two pixels of a single row are not mirrored.
  EXPECT_EQ(std::memcmp(single.getData(), rows, 6), 0);
  ImageGREY notFlippable;
  // Grey to grey cannot be flipped, yet the image is resized to 2x2 before the refusal.
  EXPECT_FALSE(notFlippable.setFlip(2, 2, PTD_GREY, rows));
  EXPECT_EQ(notFlippable.getPixelCount(), 4u);
  EXPECT_NE(log.lines.find("ERROR: ImageT::setFlip: unimplemented set !! Same PixelType or RGB RGB GREY)\n"),
            std::string::npos);
}

// The whole conversion table against an independent per-pixel formula on a
// random buffer: every layout into every 8-bit colour and grey target.
TEST(RawImport, MatchesTheFormulasOnRandomBuffers) {
  // A fixed seed gives the same bytes on each run; the upper bound of uniform is exclusive, so
  // values span 0 to 255.
  cv::RNG rng(7);
  // Sized for 64 pixels at 4 bytes; the 3-byte layouts read the first 192 bytes.
  std::vector<unsigned char> buffer(64 * 4);
  for (auto& b : buffer) b = static_cast<unsigned char>(rng.uniform(0, 256));
  // bpp is the step in bytes between pixels, and r, g and b are offsets inside one. ARGB starts at
  // 1 to skip the leading alpha.
  struct Layout {
    PixelTypeDescriptor type;
    int bpp, r, g, b;
  };
  const Layout layouts[] = {{PTD_RGB, 3, 0, 1, 2}, {PTD_BGR, 3, 2, 1, 0}, {PTD_RGBA, 4, 0, 1, 2},
                            {PTD_BGRA, 4, 2, 1, 0}, {PTD_ARGB, 4, 1, 2, 3}};
  for (const Layout& l : layouts) {
    ImageGREY grey;
    ImageGREY16 grey16;
    ImageFLOAT f;
    grey.set(8, 8, l.type, buffer.data());
    grey16.set(8, 8, l.type, buffer.data());
    f.set(8, 8, l.type, buffer.data());
    for (int i = 0; i < 64; ++i) {
      const unsigned R = buffer[i * l.bpp + l.r], G = buffer[i * l.bpp + l.g], B = buffer[i * l.bpp + l.b];
      // Green counts twice and the shift rounds down: 10, 20, 30 gives 80 >> 2 = 20.
      EXPECT_EQ(grey.getPixels()[i].value, (R + 2 * G + B) >> 2);
      // Multiplying by 64 keeps the two bits that the 8-bit shift drops: a sum of 1 gives 64 here
      // and 0 there.
      EXPECT_EQ(grey16.getPixels()[i].value, (R + 2 * G + B) * 64);
      // Float targets weigh the channels equally, unlike the integer greys.
      EXPECT_EQ(f.getPixels()[i].value, float(R + G + B) * (1.0f / 765.0f));
    }
  }
}
