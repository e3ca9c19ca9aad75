// Plain integer drawing of points, lines and polygon outlines: one clip per
// segment, Bresenham stepping, runs of the line thickness across the major
// direction; nothing is blended. Coordinates that are not finite draw nothing.
#include <cmath>
#include <cstdlib>

#include "Base/KRVLog.h"
#include "Geometry/KRVPrimitive.h"
#include "ImageProcessing/KRVImageDrawUtils.h"

namespace KRV::ImageDrawUtils {

namespace {

constexpr const char* kSource = "Source/ImageProcessing/KRVImageDrawUtils";

// The product is truncated and only its low eight bits are kept: 1.0 gives 255, 0.5 gives 127, and
// 2.0 gives 510 & 0xFF = 254 rather than saturating.
uint8_t colorByte(float channel) { return uint8_t(int64_t(channel * 255.0f) & 0xFF); }

LineColor colorOf(const Primitive& primitive) {
  return {colorByte(primitive.getR()), colorByte(primitive.getG()), colorByte(primitive.getB())};
}

void setPixel(ImageGREY& image, std::size_t index, const LineColor& c) {
  // Green counts twice, so white gives 1020 / 4 = 255 and pure green 510 / 4 = 127; the sum is
  // taken in unsigned because it does not fit a byte.
  image.getPixels()[index].value = uint8_t((unsigned(c[0]) + 2u * c[1] + c[2]) / 4u);
}
void setPixel(ImageRGB& image, std::size_t index, const LineColor& c) { image.getPixels()[index] = {c[0], c[1], c[2]}; }
void setPixel(ImageRGBA& image, std::size_t index, const LineColor& c) {
  // Full alpha makes a drawn pixel count as set when the image later serves as an overlay for
  // combineImages.
  image.getPixels()[index] = {c[0], c[1], c[2], 255};
}

template <typename ImageType>
void plot(ImageType& image, int64_t x, int64_t y, const LineColor& color) {
  const int64_t width = int64_t(image.getWidth()), height = int64_t(image.getHeight());
  // Clipping alone does not keep the index in range: clipLine admits x = width and y = height, and
  // thickness runs and point arms reach sideways past the edge.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  setPixel(image, std::size_t(y * width + x), color);
}

template <typename ImageType>
void drawLineT(const std::array<double, 2>& from, const std::array<double, 2>& to, const LineColor& color,
               int32_t thickness, ImageType& image) {
  // Thickness 0 passes and still draws a line one pixel wide, as the run below then goes from 0 to
  // 0.
  if (thickness < 0) return;
  std::array<double, 2> a = from, b = to;
  // Clipping works on copies and comes before the integer conversion, so the number of steps is
  // bounded by the image size and not by how far away the end points lie.
  if (!clipLine(image, a, b)) return;
  int64_t x0 = int64_t(a[0]), y0 = int64_t(a[1]);
  const int64_t x1 = int64_t(b[0]), y1 = int64_t(b[1]);
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // The error term decides which axis moves. From (0,0) to (4,2) it starts at 2 and the loop
  // visits (0,0), (1,0), (2,1), (3,1), (4,2). For a vertical line it stays at -dy / 2, so the test
  // against -dx = 0 fails and the arbitrary sx of -1 is not applied.
  int64_t e = (dx > dy ? dx : -dy) / 2;
  // Integer division centres the run, with the extra pixel of an even thickness on the positive
  // side: 3 gives -1 to 1, 4 gives -1 to 2.
  const int32_t low = (1 - thickness) / 2, high = thickness / 2;
  for (;;) {
    for (int32_t o = low; o <= high; ++o) {
      // Equal extents, including a segment that shrinks to one pixel, spread the run vertically.
      if (dx < dy)
        plot(image, x0 + o, y0, color);
      else
        plot(image, x0, y0 + o, color);
    }
    // The test follows the drawing so that the last pixel, or the only one, is drawn as well.
    if (x0 == x1 && y0 == y1) break;
    // Both tests need the error from before this step; the first branch changes e, and a diagonal
    // step takes both branches.
    const int64_t before = e;
    if (before > -dx) {
      e -= dy;
      x0 += sx;
    }
    if (before < dy) {
      e += dx;
      y0 += sy;
    }
  }
}

template <typename ImageType>
void drawPointT(const Point& point, int32_t thickness, ImageType& image) {
  const double x = point.getX(), y = point.getY();
  const double maxX = double(image.getWidth()) - 1.0, maxY = double(image.getHeight()) - 1.0;
  // Written as a negated conjunction so that NaN is refused too; an image with a zero side has a
  // maximum of -1 and refuses every point.
  if (!(x >= 0.0 && y >= 0.0 && x <= maxX && y <= maxY)) return;
  const LineColor color = colorOf(point);
  plot(image, int64_t(x), int64_t(y), color);
  // Thickness 3 adds two pixels per arm, nine in all; at 1 or less only the centre remains, so a
  // negative thickness still marks a point although it suppresses lines.
  for (int32_t d = 1; d <= thickness - 1; ++d) {
    plot(image, int64_t(x - d), int64_t(y), color);
    plot(image, int64_t(x + d), int64_t(y), color);
    plot(image, int64_t(x), int64_t(y - d), color);
    plot(image, int64_t(x), int64_t(y + d), color);
  }
}

std::array<double, 2> xy(const Primitive::Coordinates& c) {
  // A missing coordinate becomes NaN, which clipLine refuses, so an incomplete point drops its
  // segments without a separate check.
  return {c.size() > 0 ? c[0] : std::nan(""), c.size() > 1 ? c[1] : std::nan("")};
}

template <typename ImageType>
void drawContainer(const GeometryContainer& container, int32_t thickness, ImageType& image) {
  for (const auto& primitive : container.getData()) {
    if (!primitive) continue;
    const auto& points = primitive->getCoordinates();
    switch (primitive->getKind()) {
      case Primitive::KIND_POINT:
        // The cast guards against a primitive that reports the point kind without being a Point;
        // it is skipped silently.
        if (const auto* point = dynamic_cast<const Point*>(primitive.get())) drawPointT(*point, thickness, image);
        break;
      case Primitive::KIND_LINE:
        // Coordinates after the second are ignored.
        if (points.size() >= 2) drawLineT(xy(points[0]), xy(points[1]), colorOf(*primitive), thickness, image);
        break;
      case Primitive::KIND_POLYGON:
        // The modulo joins the last point to the first to close the outline; with just two points
        // the same segment is drawn there and back.
        if (points.size() >= 2)
          for (std::size_t i = 0; i < points.size(); ++i)
            drawLineT(xy(points[i]), xy(points[(i + 1) % points.size()]), colorOf(*primitive), thickness, image);
        break;
      default:
        KRV_LOG(LOG_WARNING, kSource, "ImageDrawUtils::drawGeometryContainerIntoImage: Unsupported primitive type: %d\n",
                primitive->getKind());
    }
  }
}

}  // namespace

bool clipLine(const Image& image, std::array<double, 2>& start, std::array<double, 2>& end) {
  // This check has to come first: comparisons with NaN are false, so the clipping below would let
  // such a segment through. On every false return both end points keep their values.
  for (double v : {start[0], start[1], end[0], end[1]})
    if (!std::isfinite(v)) return false;
  const double W = double(image.getWidth()), H = double(image.getHeight());
  const double dx = end[0] - start[0], dy = end[1] - start[1];
  double t0 = 0.0, t1 = 1.0;
  // One entry each for left, right, top and bottom: the point at parameter t is inside an edge
  // when p * t <= q. Negative p means the segment enters across that edge, positive that it
  // leaves.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {start[0], W - start[0], start[1], H - start[1]};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: the segment is either wholly outside it or not limited by it, and
    // dividing by p must be avoided.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    // With width 10, a segment from (-5, 4) to (15, 4) has dx = 20: the left edge gives t0 = -5 /
    // -20 = 0.25, the right edge t1 = 15 / 20 = 0.75, and the result runs from (0, 4) to (10, 4).
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t0) t0 = t;
    } else if (t < t1) {
      t1 = t;
    }
    if (t0 > t1) return false;
  }
  // The original start is kept because the new end is computed from it too, after start has been
  // overwritten.
  const std::array<double, 2> a = start;
  start = {a[0] + t0 * dx, a[1] + t0 * dy};
  end = {a[0] + t1 * dx, a[1] + t1 * dy};
  return true;
}

void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
              int32_t thickness, ImageGREY& image) {
  drawLineT(start, end, color, thickness, image);
}
void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
              int32_t thickness, ImageRGB& image) {
  drawLineT(start, end, color, thickness, image);
}
void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
              int32_t thickness, ImageRGBA& image) {
  drawLineT(start, end, color, thickness, image);
}

void drawPoint(const Point& point, int32_t thickness, ImageGREY& image) { drawPointT(point, thickness, image); }
void drawPoint(const Point& point, int32_t thickness, ImageRGB& image) { drawPointT(point, thickness, image); }
void drawPoint(const Point& point, int32_t thickness, ImageRGBA& image) { drawPointT(point, thickness, image); }

void drawGeometryContainerIntoImage(const GeometryContainer& container, const std::shared_ptr<Image>& image,
                                    int32_t thickness) {
  // A null image fails all three casts and ends in the same warning as an unsupported type.
  if (auto* grey = dynamic_cast<ImageGREY*>(image.get()))
    drawContainer(container, thickness, *grey);
  else if (auto* rgb = dynamic_cast<ImageRGB*>(image.get()))
    drawContainer(container, thickness, *rgb);
  else if (auto* rgba = dynamic_cast<ImageRGBA*>(image.get()))
    drawContainer(container, thickness, *rgba);
  else
    KRV_LOG(LOG_WARNING, kSource, "ImageDrawUtils::drawGeometryContainerIntoImage: Unsupported image format\n");
}

}  // namespace KRV::ImageDrawUtils
