// Pixel line windows: the sampled range near the border, bilinear samples at
// half-integer pixel centres, the gradient kernel, log scaling, positions,
// the two pattern comparisons and both records.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "EdgeTestScene.h"
#include "EdgeTracker/KRVPixelLineWindow.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

using namespace KRV;

namespace {

// Grey value = x pixel index, so bilinear samples along x equal x - 0.5.
ImageGREY rampImage(unsigned width, unsigned height) {
  ImageGREY image;
  image.allocate(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) image.getPixels()[y * width + x].value = uint8_t(x);
  return image;
}

}  // namespace

TEST(PixelLineWindow, ValidRangeStopsFivePixelsFromTheBorder) {
  const ImageGREY image = rampImage(100, 50);
  struct Case {
    double x;
    int32_t L;
    int32_t first, last;
  };
  // Direction (0, 1): the normal is (1, 0), the forward pass runs to the right.
  const Case cases[] = {
      {50.0, 0, 0, 0},    // one sample, inside
      {95.0, 0, 0, -1},   // x = width - 5 is outside
      {5.0, 0, 0, 0},     // x = 5 is inside
      {92.0, 10, 0, 12},  // 92, 93, 94 inside: lastPixel = L + 2
      {7.0, 10, 8, 20},   // backward 6, 5 inside, 4 outside: firstPixel = 8
  };
  for (const Case& c : cases) {
    PixelLineWindow w;
    w.sampleGrey(c.x, 25.0, 0.0, 1.0, image, c.L);
    EXPECT_EQ(w.firstPixel, c.first) << c.x;
    EXPECT_EQ(w.lastPixel, c.last) << c.x;
    EXPECT_EQ(w.midPoint, c.L);
    ASSERT_EQ(w.values.size(), std::size_t(2 * c.L + 1));
    for (int32_t i = 0; i < int32_t(w.values.size()); ++i) {
      if (i < w.firstPixel || i > w.lastPixel)
        EXPECT_EQ(w.values[std::size_t(i)], 0.0f) << i;
      else
        EXPECT_FLOAT_EQ(w.values[std::size_t(i)], float(c.x + (i - c.L)) - 0.5f) << i;
    }
  }
}

TEST(PixelLineWindow, GradientOfRampsAndColourChannels) {
  const ImageGREY image = rampImage(100, 50);
  PixelLineWindow rising, falling;
  rising.sampleGrey(50.0, 25.0, 0.0, 1.0, image, 10);
  falling.sampleGrey(50.0, 25.0, 0.0, -1.0, image, 10);
  for (int32_t i = 2; i <= 18; ++i) {
    EXPECT_FLOAT_EQ(rising.gradientAt(i), 8.0f);
    EXPECT_FLOAT_EQ(falling.gradientAt(i), -8.0f);
  }
  // Colour: red rises by 1, green falls by 2, blue constant: green wins.
  ImageRGB color;
  color.allocate(100, 50);
  for (unsigned y = 0; y < 50; ++y)
    for (unsigned x = 0; x < 100; ++x) color.getPixels()[y * 100 + x] = {uint8_t(x), uint8_t(250 - 2 * x), 7};
  PixelLineWindow c;
  c.sampleColor(50.0, 25.0, 0.0, 1.0, color, 5);
  EXPECT_FALSE(c.isGrey);
  EXPECT_FLOAT_EQ(c.gradientAt(5), -16.0f);
}

TEST(PixelLineWindow, LogScalingKeepsTheByteRangeEnds) {
  PixelLineWindow w;
  w.values = {0.0f, 255.0f, 15.0f};
  w.firstPixel = 0;
  w.lastPixel = 2;
  w.applyLogScaling();
  EXPECT_FLOAT_EQ(w.values[0], 0.0f);
  EXPECT_NEAR(w.values[1], 255.0f, 1e-4);
  EXPECT_NEAR(w.values[2], std::log(16.0) * 255.0 / std::log(256.0), 1e-4);
}

TEST(PixelLineWindow, PositionsFollowTheNormal) {
  const ImageGREY image = rampImage(100, 50);
  PixelLineWindow w;
  w.sampleGrey(40.0, 20.0, 0.6, 0.8, image, 4);  // normal (0.8, -0.6)
  const auto p = w.positionAt(6);
  EXPECT_FLOAT_EQ(p[0], 41.6f);
  EXPECT_FLOAT_EQ(p[1], 18.8f);
  const auto q = w.positionAtFraction(3.5);
  EXPECT_NEAR(q[0], 39.6, 1e-5);
  EXPECT_NEAR(q[1], 20.3, 1e-5);
  EXPECT_EQ(w.positionAtD(4)[0], 40.0);
}

TEST(PixelLineWindow, PatternComparisons) {
  PixelLineWindow window, pattern;
  window.values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  window.firstPixel = 0;
  window.lastPixel = 8;
  pattern.values = {3, 4, 5};
  pattern.firstPixel = 0;
  pattern.lastPixel = 2;
  pattern.midPoint = 1;
  EXPECT_FLOAT_EQ(window.meanSquaredDifference(pattern, 4), 0.0f);
  EXPECT_FLOAT_EQ(window.meanSquaredDifference(pattern, 5), 1.0f);
  EXPECT_FLOAT_EQ(window.normalizedCrossCorrelation(pattern, 6), 1.0f);
  // Patterns that do not fit at the index, or have no valid sample.
  EXPECT_TRUE(std::isnan(window.meanSquaredDifference(pattern, 0)));
  EXPECT_TRUE(std::isnan(window.normalizedCrossCorrelation(pattern, 8)));
  pattern.lastPixel = -1;
  EXPECT_TRUE(std::isnan(window.meanSquaredDifference(pattern, 4)));
}

namespace {

PixelLineWindow someWindow() {
  PixelLineWindow w;
  w.center = {10.25f, 20.5f};
  w.direction = {0.6f, 0.8f};
  w.normalDirection = {0.8f, -0.6f};
  w.firstPixel = 1;
  w.lastPixel = 3;
  w.midPoint = 2;
  w.values = {0.0f, 1.5f, 2.25f, 3.0f, 0.0f};
  return w;
}

void expectSameRecord(const PixelLineWindow& a, const PixelLineWindow& b) {
  EXPECT_EQ(a.center, b.center);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.normalDirection, b.normalDirection);
  EXPECT_EQ(a.firstPixel, b.firstPixel);
  EXPECT_EQ(a.lastPixel, b.lastPixel);
  EXPECT_EQ(a.midPoint, b.midPoint);
}

std::string xmlOf(const PixelLineWindow& w) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild("PixelLineWindow");
  w.write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

void readXml(PixelLineWindow& w, const std::string& document) {
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("PixelLineWindow"));
  w.read(xml);
}

}  // namespace

TEST(PixelLineWindow, XmlRecordRoundTripsAndAppendsSamples) {
  const PixelLineWindow w = someWindow();
  const std::string text = xmlOf(w);
  for (const char* part : {"firstPixel='1'", "lastPixel='3'", "midPoint='2'", "size='5'", "val='2.25'"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  PixelLineWindow back;
  readXml(back, text);
  expectSameRecord(back, w);
  EXPECT_EQ(back.values, w.values);
  readXml(back, text);
  EXPECT_EQ(back.values.size(), 10u);
}

TEST(PixelLineWindow, BinaryRecordRoundTripsAndRefusesBadRecords) {
  const PixelLineWindow w = someWindow();
  BinarySerializerOutputStream out;
  w.writeBinary(out);
  {
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    PixelLineWindow back;
    back.isGrey = false;
    back.readBinary(in);
    expectSameRecord(back, w);
    EXPECT_EQ(back.values, w.values);
    EXPECT_FALSE(back.isGrey);
  }
  const auto refused = [](int32_t version, int32_t count, const char* message) {
    BinarySerializerOutputStream bad;
    bad.writeInt32(version);
    for (int i = 0; i < 6; ++i) bad.writeFloat(1.0f);
    for (int i = 0; i < 3; ++i) bad.writeInt32(1);
    bad.writeInt32(count);
    bad.writeFloat(2.0f);
    BinarySerializerInputStream in(bad.getData(), bad.getSize(), false);
    PixelLineWindow target = someWindow();
    try {
      target.readBinary(in);
      ADD_FAILURE() << "accepted version " << version << " count " << count;
    } catch (const BinarySerializerError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    expectSameRecord(target, someWindow());
    EXPECT_EQ(target.values, someWindow().values);
  };
  refused(2, 1, "PixelLineWindow::readBinary: No valid version ...");
  refused(1, -1, "invalid sample count");
  refused(1, 1000000, "invalid sample count");
}
