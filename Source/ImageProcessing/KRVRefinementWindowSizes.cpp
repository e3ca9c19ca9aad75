#include "ImageProcessing/KRVRefinementWindowSizes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVException.h"
#include "Base/KRVStringUtils.h"

namespace KRV {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInvSqrt2 = 0.7071067811865475;
// Homogeneous scales this small are not divided out (single-precision 1e-15).
constexpr double kMinScale = static_cast<double>(1e-15f);

ImagePoint2 project(const Collineation& h, double x, double y, double w) {
  const double u = h(0, 0) * x + h(0, 1) * y + h(0, 2) * w;
  const double v = h(1, 0) * x + h(1, 1) * y + h(1, 2) * w;
  const double s = h(2, 0) * x + h(2, 1) * y + h(2, 2) * w;
  if (s != 1.0 && std::abs(s) > kMinScale) return {u / s, v / s};
  return {u, v};
}

// std::min that lets a NaN through, so that a corner at an undefined
// position gets no window rather than one of its neighbour's size.
double minWithNaN(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return std::min(a, b);
}

// Distances this close below a whole number are taken as that number: the
// crossings carry rounding noise of a few ulps, and a head-on grid must get
// its projected spacing, not one pixel less.
constexpr double kWholeNumberSlack = 1e-9;

uint32_t toSize(double distance, double factor) {
  if (std::isnan(distance)) return 0;
  const double product = std::trunc(distance + kWholeNumberSlack) * factor;
  if (std::isnan(product) || !(product > 0.0)) return 0;
  if (product >= 4294967296.0) return 4294967295u;
  return static_cast<uint32_t>(product);
}

}  // namespace

double diagonalExtent(const std::array<ImagePoint2, 4>& c, ImagePoint2 q) {
  struct Diagonal {
    double ax, ay, offset;
  };
  const Diagonal diagonals[2] = {{kInvSqrt2, kInvSqrt2, (q.x + q.y) * kInvSqrt2},
                                 {-kInvSqrt2, kInvSqrt2, (q.y - q.x) * kInvSqrt2}};
  double extent = kInfinity;
  for (int j = 1; j <= 4; ++j) {
    const ImagePoint2& a = c[static_cast<std::size_t>(j - 1)];
    const ImagePoint2& b = c[static_cast<std::size_t>(j % 4)];
    double nx = -(b.y - a.y), ny = b.x - a.x;
    double length = std::hypot(nx, ny);
    if (length == 0.0) length = 1.0;
    nx /= length, ny /= length;
    const double t = nx * a.x + ny * a.y;
    for (const Diagonal& d : diagonals) {
      // Crossing of n . X = t with the diagonal a . X = offset.
      const double det = nx * d.ay - ny * d.ax;
      ImagePoint2 X;
      if (std::abs(det) <= 1e-12) {
        // Parallel: a point of the edge line stands in, and lies on the
        // diagonal only when the two lines coincide.
        X = std::abs(nx) < std::abs(ny) ? ImagePoint2{ny, t / ny - nx} : ImagePoint2{t / nx - ny, nx};
      } else {
        X = {(t * d.ay - ny * d.offset) / det, (nx * d.offset - t * d.ax) / det};
      }
      // Off the diagonal: infinitely far. The crossing of an edge of length
      // 0 is undefined (NaN) and so is then the extent: such a neighbourhood
      // has no area and gets no window.
      if (std::abs(d.ax * X.x + d.ay * X.y - d.offset) > 1e-4) continue;
      extent = minWithNaN(extent, minWithNaN(std::abs(q.x - X.x), std::abs(q.y - X.y)));
    }
  }
  return extent;
}

std::vector<uint32_t> computeRefinementWindowSizes(const std::vector<HomgPoint2T<double>>& imageCorners,
                                                   uint32_t imageWidth, uint32_t imageHeight,
                                                   const std::vector<HomgPoint2T<double>>& planeCorners,
                                                   const Collineation& homography,
                                                   const std::vector<HomgPoint2T<double>>& otherPoints,
                                                   double neighbourhood, double safetyFactor, double margin) {
  if (imageCorners.size() != planeCorners.size()) {
    throw InternalError(string_format("computeRefinementWindowSizes: %zu image corners but %zu plane corners",
                                      imageCorners.size(), planeCorners.size()));
  }
  std::vector<uint32_t> sizes;
  if (planeCorners.empty()) return sizes;
  sizes.reserve(planeCorners.size());

  double minX = planeCorners[0].x(), maxX = minX, minY = planeCorners[0].y(), maxY = minY;
  for (const auto& p : planeCorners) {
    minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
  }
  minX -= margin, maxX += margin, minY -= margin, maxY += margin;

  std::vector<ImagePoint2> others;
  for (const auto& o : otherPoints) {
    if (o.x() == 0.0 && o.y() == 0.0) continue;
    others.push_back(project(homography, o.x(), o.y(), o.w()));
  }

  const double W = imageWidth, H = imageHeight;
  for (std::size_t i = 0; i < planeCorners.size(); ++i) {
    const auto& p = planeCorners[i];
    const double xlo = std::max(minX, p.x() - neighbourhood), xhi = std::min(maxX, p.x() + neighbourhood);
    const double ylo = std::max(minY, p.y() - neighbourhood), yhi = std::min(maxY, p.y() + neighbourhood);
    const std::array<ImagePoint2, 4> quadrilateral = {project(homography, xlo, yhi, 1.0), project(homography, xlo, ylo, 1.0),
                                                      project(homography, xhi, ylo, 1.0), project(homography, xhi, yhi, 1.0)};
    const ImagePoint2 q = project(homography, p.x(), p.y(), p.w());
    const double A = diagonalExtent(quadrilateral, q);

    const double x = imageCorners[i].x(), y = imageCorners[i].y();
    double B = minWithNaN(minWithNaN(x, y), minWithNaN(W - x, H - y));
    B = std::isnan(B) ? B : std::max(0.0, B);

    double C = kInfinity;
    for (const ImagePoint2& o : others) C = minWithNaN(C, std::max(std::abs(q.x - o.x), std::abs(q.y - o.y)));

    sizes.push_back(toSize(minWithNaN(B, minWithNaN(A, C)), safetyFactor));
  }
  return sizes;
}

}  // namespace KRV
