// Drawing primitives into images: clipping, Bresenham runs of the line
// thickness, plus-sign points, colour bytes per pixel type, closed polygons,
// and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "Geometry/KRVCircle.h"
#include "Geometry/KRVLine.h"
#include "Geometry/KRVPolygon.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Clears the image explicitly because setPixels counts a non-zero value as drawn; leftover memory
// would look like a line.
template <typename ImageType>
std::shared_ptr<ImageType> blank(unsigned width, unsigned height) {
  auto image = std::make_shared<ImageType>();
  image->allocate(width, height);
  image->clear();
  return image;
}

// Collects the coordinates of the non-zero pixels as (x, y). A set ignores drawing order and
// pixels drawn twice, so it shows the shape but not overdraw.
Pixels setPixels(const ImageGREY& image) {
  Pixels set;
  for (unsigned y = 0; y < image.getHeight(); ++y)
    for (unsigned x = 0; x < image.getWidth(); ++x)
      if (image.getPixels()[y * image.getWidth() + x].value != 0) set.insert({int(x), int(y)});
  return set;
}

// Both ends are included, so row(5, 10, 20) holds 11 pixels.
Pixels row(int y, int x0, int x1) {
  Pixels set;
  for (int x = x0; x <= x1; ++x) set.insert({x, y});
  return set;
}

const ImageDrawUtils::LineColor kWhite{255, 255, 255};

}  // namespace

TEST(ImageDrawGeometry, LinesAreClippedAndDrawnInRuns) {
  struct Case {
    std::array<double, 2> a, b;
    int32_t thickness;
    Pixels expected;
  };
  // Thickness 3 spreads one pixel to both sides of row 5, which gives rows 4 to 6.
  Pixels thick = row(4, 10, 20);
  for (int y : {5, 6})
    for (const auto& p : row(y, 10, 20)) thick.insert(p);
  // Coordinates are cut to whole pixels: 10.7 becomes 10, 20.9 becomes 20, and 5.2 and 5.9 both
  // land in row 5. Thickness 0 draws the same as 1, while a negative one draws nothing.
  const Case cases[] = {
      {{10.7, 5.2}, {20.9, 5.9}, 1, row(5, 10, 20)},
      {{10.7, 5.2}, {20.9, 5.9}, 0, row(5, 10, 20)},
      {{10.7, 5.2}, {20.9, 5.9}, 3, thick},
      {{-50.0, 10.0}, {50.0, 10.0}, 1, row(10, 0, 29)},  // clipped to x 0 ... 30, 30 itself outside
      {{-5.0, -5.0}, {-1.0, 40.0}, 3, {}},               // misses the image
      {{3.0, 3.0}, {8.0, 3.0}, -1, {}},                  // negative thickness
      {{std::nan(""), 3.0}, {8.0, 3.0}, 1, {}},          // not finite
      {{2.0, 2.0}, {2.0, 2.0}, 1, {{2, 2}}},
  };
  for (const Case& c : cases) {
    auto image = blank<ImageGREY>(30, 20);
    ImageDrawUtils::drawLine(c.a, c.b, kWhite, c.thickness, *image);
    EXPECT_EQ(setPixels(*image), c.expected) << c.a[0] << ", " << c.a[1] << " t " << c.thickness;
  }
  // A steep line runs across x; thickness 2 takes offsets 0 and 1.
  auto image = blank<ImageGREY>(30, 20);
  // x 5.5 falls in column 5 and y runs from 2 to 4, so offsets 0 and 1 fill columns 5 and 6 over
  // three rows.
  ImageDrawUtils::drawLine({5.5, 2.0}, {5.5, 4.9}, kWhite, 2, *image);
  EXPECT_EQ(setPixels(*image), (Pixels{{5, 2}, {6, 2}, {5, 3}, {6, 3}, {5, 4}, {6, 4}}));
}

// clipLine changes its end points in place and returns false when nothing is left to draw. The
// upper bound is the width itself, 20 and not 19, so a caller that turns the result into pixels
// still has to leave out that last column.
TEST(ImageDrawGeometry, ClipLineNarrowsToTheImageRectangle) {
  ImageGREY image;
  image.allocate(20, 10);
  std::array<double, 2> a{-10.0, 5.0}, b{30.0, 5.0};
  ASSERT_TRUE(ImageDrawUtils::clipLine(image, a, b));
  EXPECT_EQ(a, (std::array<double, 2>{0.0, 5.0}));
  EXPECT_EQ(b, (std::array<double, 2>{20.0, 5.0}));
  std::array<double, 2> c{-1.0, -1.0}, d{-1.0, 30.0};
  EXPECT_FALSE(ImageDrawUtils::clipLine(image, c, d));
  // One infinite coordinate is enough for a refusal, even though the other end lies on the image.
  std::array<double, 2> e{0.0, 0.0}, f{INFINITY, 3.0};
  EXPECT_FALSE(ImageDrawUtils::clipLine(image, e, f));
}

TEST(ImageDrawGeometry, PointsArePlusSigns) {
  auto image = blank<ImageGREY>(10, 10);
  Point p(0.5, 0.5, 0.0, 1.0);
  p.setColor(1.0f, 1.0f, 1.0f);
  ImageDrawUtils::drawPoint(p, 3, *image);
  // The centre is pixel (0, 0) and size 3 reaches two pixels to the right and down. The left and
  // upper arms fall outside and are cut off without dropping the rest.
  EXPECT_EQ(setPixels(*image), (Pixels{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}}));
  auto other = blank<ImageGREY>(10, 10);
  // -0.1 would be cut to column 0 by an integer conversion, so the range must be judged on the
  // floating-point value. NaN has to be refused as well, since it has no pixel.
  for (const Point& outside : {Point(9.5, 2.0, 0, 1), Point(-0.1, 2.0, 0, 1), Point(NAN, 2.0, 0, 1)})
    ImageDrawUtils::drawPoint(outside, 3, *other);
  EXPECT_TRUE(setPixels(*other).empty());
}

TEST(ImageDrawGeometry, ContainerColoursPerPixelTypeAndRefusals) {
  GeometryContainer container;
  auto* line = new Line(1.0, 1.0, 4.0, 1.0);
  line->setColor(1.0f, 0.5f, 0.0f);
  container.push_back(line);
  auto* polygon = new Polygon();
  polygon->getCoordinates() = {{1.0, 3.0}, {4.0, 3.0}, {4.0, 6.0}};
  polygon->setColor(0.0f, 0.0f, 1.0f);
  container.push_back(polygon);
  // The circle is an unsupported primitive. It is logged and passed over, so the line and the
  // polygon before it must still appear.
  container.push_back(new Circle(5.0, 5.0, 1.0));

  auto grey = blank<ImageGREY>(8, 8);
  auto rgb = blank<ImageRGB>(8, 8);
  auto rgba = blank<ImageRGBA>(8, 8);
  Testing::LogCapture log;
  ImageDrawUtils::drawGeometryContainerIntoImage(container, grey, 1);
  ImageDrawUtils::drawGeometryContainerIntoImage(container, rgb, 1);
  ImageDrawUtils::drawGeometryContainerIntoImage(container, rgba, 1);
  EXPECT_EQ(grey->getPixels()[1 * 8 + 2].value, 127);  // (255 + 2 * 127 + 0) / 4
  const PixelRGB c = rgb->getPixels()[1 * 8 + 2];
  // 0.5 * 255 = 127.5 is cut to 127, the same value that enters the grey mix above.
  EXPECT_EQ((std::array<int, 3>{c.r, c.g, c.b}), (std::array<int, 3>{255, 127, 0}));
  EXPECT_EQ(rgba->getPixels()[1 * 8 + 2].a, 255);
  // The polygon closes: the last vertex connects back to the first (diagonal 4,6 -> 1,3).
  EXPECT_EQ(rgb->getPixels()[5 * 8 + 3].b, 255);
  EXPECT_EQ(rgb->getPixels()[4 * 8 + 2].b, 255);
  // One message per draw call, from the circle; the supported pixel types add none.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("ImageDrawUtils::drawGeometryContainerIntoImage: Unsupported primitive type: 8"),
            std::string::npos)
      << log.lines[0];

  auto floats = std::make_shared<ImageFLOAT>();
  floats->allocate(8, 8);
  ImageDrawUtils::drawGeometryContainerIntoImage(container, floats, 1);
  ImageDrawUtils::drawGeometryContainerIntoImage(container, nullptr, 1);
  // The three earlier messages are included. The two refused calls add two more, so an unsupported
  // image is not reported once per primitive.
  const auto more = log.take();
  ASSERT_EQ(more.size(), 5u);
  EXPECT_NE(more[3].find("ImageDrawUtils::drawGeometryContainerIntoImage: Unsupported image format"),
            std::string::npos)
      << more[3];
}
