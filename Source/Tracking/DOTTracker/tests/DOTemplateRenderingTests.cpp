// The debug drawings of a template: its grid as lines and circles, its binary
// edge image painted into a colour image.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "DOTTracker/KRVDOTemplate.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVLine.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

struct Segment {
  double x1, y1, x2, y2;
};

Segment segmentOf(const GeometryContainer& geometry, std::size_t i) {
  const auto* line = dynamic_cast<const Line*>(geometry.getData().at(i).get());
  EXPECT_NE(line, nullptr) << "entry " << i << " is no line";
  if (!line) return {};
  const auto& c = line->getCoordinates();
  return {c[0][0], c[0][1], c[1][0], c[1][1]};
}

void expectSegment(const Segment& s, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(s.x1, x1, 1e-4);
  EXPECT_NEAR(s.y1, y1, 1e-4);
  EXPECT_NEAR(s.x2, x2, 1e-4);
  EXPECT_NEAR(s.y2, y2, 1e-4);
}

TEST(DOTemplateRendering, FramesAndCellNeedlesAtTheGridPosition) {
  DOTemplate t(22, 22, 7, 8);
  t.getTemplateData()[0] = 0x81;                 // bin 0 and the reliability bit
  t.getTemplateData()[22 * 2 + 3] = 1u << 3;     // row 2, column 3: bin 3
  auto geometry = std::make_shared<GeometryContainer>();
  geometry->push_back(new Circle(1, 1, 1));  // old content goes

  t.renderTemplate(100, 100, geometry, 0, 255, 1.0f, 0);
  ASSERT_EQ(geometry->size(), 4 + 4 + 3);
  // The grid frame: top, bottom, left, right of 154 × 154 pixels.
  expectSegment(segmentOf(*geometry, 0), 100, 100, 254, 100);
  expectSegment(segmentOf(*geometry, 1), 100, 254, 254, 254);
  expectSegment(segmentOf(*geometry, 2), 100, 100, 100, 254);
  expectSegment(segmentOf(*geometry, 3), 254, 100, 254, 254);
  EXPECT_EQ(geometry->getData()[0]->getG(), 255.0f);
  // The template-image frame: 163 pixels from (95.5, 95.5), in white.
  expectSegment(segmentOf(*geometry, 4), 95.5, 95.5, 258.5, 95.5);
  expectSegment(segmentOf(*geometry, 7), 258.5, 95.5, 258.5, 258.5);
  EXPECT_EQ(geometry->getData()[4]->getR(), 1.0f);
  // Bin 0 is a vertical line of one cell through the cell centre, then the circle.
  expectSegment(segmentOf(*geometry, 8), 103.5, 107.0, 103.5, 100.0);
  const auto* circle = dynamic_cast<const Circle*>(geometry->getData()[9].get());
  ASSERT_NE(circle, nullptr);
  EXPECT_DOUBLE_EQ(circle->getX(), 103.5);
  EXPECT_DOUBLE_EQ(circle->getRadius(), 3.5);
  // Bin 3 (θ = 3·180/7 + 90 degrees) in the cell of row 2, column 3, at scale 1.
  const double theta = (3 * 180.0 / 7 + 90.0) * M_PI / 180.0;
  const double cx = 100 + 3 * 7 + 3.5, cy = 100 + 2 * 7 + 3.5;
  expectSegment(segmentOf(*geometry, 10), cx + 3.5 * std::cos(theta), cy + 3.5 * std::sin(theta),
                cx - 3.5 * std::cos(theta), cy - 3.5 * std::sin(theta));

  // At scale 2 everything shrinks to half about the grid corner.
  t.renderTemplate(100, 100, geometry, 0, 255, 2.0f, 0);
  expectSegment(segmentOf(*geometry, 0), 100, 100, 177, 100);
  expectSegment(segmentOf(*geometry, 4), 97.75, 97.75, 179.25, 97.75);
}

TEST(DOTemplateRendering, EmptyMissingAndBrokenContainers) {
  DOTemplate t(22, 22, 7, 8);
  t.releaseBuffers();
  auto geometry = std::make_shared<GeometryContainer>();
  geometry->push_back(new Circle(1, 1, 1));
  t.renderTemplate(0, 0, geometry, 0, 255, 1.0f, 0);
  EXPECT_EQ(geometry->size(), 0) << "a template without data still clears the drawing";

  {
    Testing::CapturedLog log;
    t.renderTemplate(0, 0, nullptr, 0, 255, 1.0f, 0);
    EXPECT_NE(log.lines.find("WARNING: DOTemplate::renderTemplate() output geometry container is not initialized! Exit!"),
              std::string::npos)
        << log.lines;
  }

  geometry->push_back(GeometryContainer::Entry());
  EXPECT_THROW(t.renderTemplate(0, 0, geometry, 0, 255, 1.0f, 0), std::runtime_error);
}

// A template whose binary image has the pixels (u, v) of the list set.
DOTemplate withBinaryPixels(const std::vector<std::pair<int, int>>& pixels) {
  DOTemplate t(22, 22, 7, 8);
  std::vector<uint8_t> bits(t.getBinaryImageSize(), 0);
  for (const auto& [u, v] : pixels) {
    const int index = v * 163 + u;
    bits[std::size_t(index / 8)] |= uint8_t(1u << (index % 8));
  }
  t.setDebugImageFrom(bits.data(), t.getBinaryImageSize());
  return t;
}

TEST(DOTemplateRendering, BinaryImagePixelsLandAtTheGridOffset) {
  const DOTemplate t = withBinaryPixels({{0, 0}, {4, 0}, {5, 0}, {10, 3}, {162, 161}});
  auto image = std::make_shared<ImageRGB>();
  image->allocate(300, 300);
  image->clear();
  t.drawBinaryImage(image, 100, 100, 1, 2, 3, 1.0f);
  // The template image starts 4 pixels (half of 163 − 154, truncated) before the grid.
  auto at = [&](int x, int y) { return image->getPixels()[y * 300 + x]; };
  for (const auto& [x, y] : {std::pair{96, 96}, std::pair{100, 96}, std::pair{101, 96}, std::pair{106, 99},
                             std::pair{258, 257}}) {
    EXPECT_EQ(at(x, y).r, 1) << x << "," << y;
    EXPECT_EQ(at(x, y).b, 3) << x << "," << y;
  }
  int painted = 0;
  for (int i = 0; i < 300 * 300; ++i) painted += image->getPixels()[i].g == 2;
  EXPECT_EQ(painted, 5);

  // Scale 2: pixels fall two by two onto one image pixel, the offset halves to 2.
  image->clear();
  t.drawBinaryImage(image, 100, 100, 9, 9, 9, 2.0f);
  EXPECT_EQ(at(98, 98).r, 9);
  EXPECT_EQ(at(100, 98).r, 9) << "u 4 and 5 both land on column 2";
  EXPECT_EQ(at(103, 99).r, 9);
  painted = 0;
  for (int i = 0; i < 300 * 300; ++i) painted += image->getPixels()[i].r == 9;
  EXPECT_EQ(painted, 4);

  // Off the image: nothing outside is written, nothing crashes.
  auto small = std::make_shared<ImageRGB>();
  small->allocate(50, 50);
  small->clear();
  t.drawBinaryImage(small, -2, -4, 7, 7, 7, 1.0f);
  t.drawBinaryImage(small, 40, 40, 7, 7, 7, 1.0f);
  EXPECT_EQ(small->getPixels()[6 * 50 + 0].r, 0) << "(−6, −8) + (4, 0) is outside";
  EXPECT_EQ(small->getPixels()[(40 - 4) * 50 + 36].r, 7);

  // Without a binary image nothing is drawn.
  DOTemplate none(22, 22, 7, 8);
  small->clear();
  none.drawBinaryImage(small, 10, 10, 7, 7, 7, 1.0f);
  for (int i = 0; i < 50 * 50; ++i) ASSERT_EQ(small->getPixels()[i].r, 0);
}

}  // namespace
}  // namespace KRV
