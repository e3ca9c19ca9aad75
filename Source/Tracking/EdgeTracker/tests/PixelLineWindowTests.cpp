// Pixel line windows: the sampled range near the border, bilinear samples at
// half-integer pixel centres, the gradient kernel, log scaling, positions,
// the two pattern comparisons and both records.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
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

namespace {

// The walk one sample at a time: running sums of the normal from the centre
// (forward) and from centre - normal (backward), each sample the bilinear
// expression of the four neighbours, a pass ending at its first position
// outside the area 5 pixels from the border.
struct Walk {
  int32_t first, last;
  std::vector<float> values;
};

Walk referenceWalk(const ImageGREY& image, float cx, float cy, float dx, float dy, int32_t L) {
  const float nx = dy, ny = -dx;
  const float w = float(image.getWidth()), h = float(image.getHeight());
  Walk r{0, 2 * L, std::vector<float>(std::size_t(2 * L + 1), 0.0f)};
  const auto sample = [&](float px, float py) {
    const float x = px - 0.5f, y = py - 0.5f;
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const auto at = [&](int u, int v) { return float(image.getPixels()[v * int(image.getWidth()) + u].value); };
    const float top = at(ix, iy) * (1.0f - fx) + at(ix + 1, iy) * fx;
    const float bottom = at(ix, iy + 1) * (1.0f - fx) + at(ix + 1, iy + 1) * fx;
    return top * (1.0f - fy) + bottom * fy;
  };
  const auto inside = [&](float px, float py) { return px >= 5.0f && px < w - 5.0f && py >= 5.0f && py < h - 5.0f; };
  float px = cx, py = cy;
  for (int32_t i = L; i <= 2 * L; ++i, px += nx, py += ny) {
    if (!inside(px, py)) {
      r.last = i - 1;
      break;
    }
    r.values[std::size_t(i)] = sample(px, py);
  }
  px = cx - nx;
  py = cy - ny;
  for (int32_t i = L - 1; i >= 0; --i, px -= nx, py -= ny) {
    if (!inside(px, py)) {
      r.first = i + 1;
      break;
    }
    r.values[std::size_t(i)] = sample(px, py);
  }
  return r;
}

}  // namespace

TEST(PixelLineWindow, GreySamplesEqualTheStepByStepWalkBitForBit) {
  // Noise, so that a sample taken at a neighbouring position or from a
  // neighbouring lane of the window shows.
  ImageGREY image;
  image.allocate(97, 61);
  uint32_t state = 12345u;
  for (unsigned k = 0; k < 97u * 61u; ++k) {
    state = state * 1664525u + 1013904223u;
    image.getPixels()[k].value = uint8_t(state >> 24);
  }
  struct Case {
    float x, y, dx, dy;
    int32_t L;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {48.3f, 30.7f, 0.6f, 0.8f, 0},        // a single sample
      {48.3f, 30.7f, 0.6f, 0.8f, 1},        {48.3f, 30.7f, -0.28f, 0.96f, 7},
      {48.3f, 30.7f, 0.96f, -0.28f, 8},     {48.3f, 30.7f, 0.0f, 1.0f, 9},
      {48.3f, 30.7f, 0.7071068f, 0.7071068f, 15}, {40.1f, 29.9f, 1.0f, 0.0f, 16},
      {40.1f, 29.9f, 0.8f, -0.6f, 17},      // leaves the image at both ends
      {12.2f, 20.4f, 0.0f, 1.0f, 30},       // backward pass ends after 7 samples
      {84.6f, 40.0f, 0.0f, -1.0f, 30},      // backward pass ends early, runs right
      {93.0f, 30.0f, 0.0f, 1.0f, 12},       // the centre itself is outside
      {30.0f, 30.0f, 1e-7f, 1.0f, 64},      // both passes end in a later group
      {30.0f, 30.0f, 0.0f, 0.0f, 10},       // no normal: every sample at the centre
      {nan, 30.0f, 0.0f, 1.0f, 10},         // nothing inside
      {30.0f, 30.0f, nan, 1.0f, 10},        // only the centre
  };
  for (const Case& c : cases) {
    PixelLineWindow w;
    w.sampleGrey(c.x, c.y, c.dx, c.dy, image, c.L);
    const Walk r = referenceWalk(image, c.x, c.y, c.dx, c.dy, c.L);
    const std::string label = std::to_string(c.x) + ", " + std::to_string(c.y) + " L " + std::to_string(c.L);
    EXPECT_EQ(w.firstPixel, r.first) << label;
    EXPECT_EQ(w.lastPixel, r.last) << label;
    ASSERT_EQ(w.values.size(), r.values.size()) << label;
    for (std::size_t i = 0; i < r.values.size(); ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(w.values[i]), std::bit_cast<uint32_t>(r.values[i])) << label << " sample " << i;
  }
  PixelLineWindow empty;
  empty.sampleGrey(30.0, 30.0, 0.0, 1.0, image, -1);
  EXPECT_TRUE(empty.values.empty());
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
