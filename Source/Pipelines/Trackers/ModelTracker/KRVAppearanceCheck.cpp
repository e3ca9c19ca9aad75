#include "ModelTracker/KRVAppearanceCheck.h"

#include <algorithm>
#include <cmath>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "KLTTracker/KRVSurfaceRaster.h"

namespace KRV {

namespace {

/// Up to about this many reference points; the grid step grows with the
/// object's projected area.
constexpr std::size_t kTargetPoints = 600;
/// A sample's window radius on smooth surface: its value is not a blend of
/// the object and what lies behind the outline.
constexpr uint32_t kSmoothRadius = 2;
constexpr float kMaxRelativeDepthStep = 0.02f;
/// A point counts as unhidden when the nearest surface at its pixel lies
/// within this share of its depth.
constexpr double kVisibleDepthTolerance = 0.02;
/// Below this standard deviation (grey levels) the values carry no texture.
constexpr double kMinDeviation = 2.0;
/// The smoothed form's window radius (pixels of the small tracking image):
/// on real footage motion blur smears the surface between frames, and a
/// blurred and a sharp view of the same texture correlate poorly point by
/// point (0.1 at the right pose) but well as local means.
constexpr int kBlurRadius = 2;

Resolution resolutionOf(const ImageGREY& image) { return Resolution(image.getWidth(), image.getHeight()); }

/// The grey value at (x, y) interpolated between the four pixels round it;
/// nothing outside the image.
std::optional<double> sample(const ImageGREY& image, double x, double y) {
  const double w = double(image.getWidth()), h = double(image.getHeight());
  if (!(x >= 0.0 && y >= 0.0 && x <= w - 1.0 && y <= h - 1.0)) return std::nullopt;
  // Callers pass images of at least 2 x 2 pixels.
  const uint64_t x0 = std::min<uint64_t>(uint64_t(x), image.getWidth() - 2);
  const uint64_t y0 = std::min<uint64_t>(uint64_t(y), image.getHeight() - 2);
  const uint64_t x1 = x0 + 1, y1 = y0 + 1;
  const double fx = x - double(x0), fy = y - double(y0);
  const PixelGREY* pixels = image.getPixels();
  const uint64_t stride = image.getWidth();
  const auto at = [&](uint64_t px, uint64_t py) { return double(pixels[py * stride + px].value); };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) + fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1));
}

/// The mean of the interpolated values over the window round (x, y);
/// nothing where the window leaves the image.
std::optional<double> smoothSample(const ImageGREY& image, double x, double y) {
  double sum = 0.0;
  for (int dy = -kBlurRadius; dy <= kBlurRadius; ++dy)
    for (int dx = -kBlurRadius; dx <= kBlurRadius; ++dx) {
      const std::optional<double> value = sample(image, x + dx, y + dy);
      if (!value) return std::nullopt;
      sum += *value;
    }
  const int side = 2 * kBlurRadius + 1;
  return sum / double(side * side);
}

std::optional<double> correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = double(a.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double saa = 0, sbb = 0, sab = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
    sab += (a[i] - ma) * (b[i] - mb);
  }
  if (std::sqrt(saa / n) < kMinDeviation || std::sqrt(sbb / n) < kMinDeviation) return std::nullopt;
  return sab / std::sqrt(saa * sbb);
}

}  // namespace

void AppearanceReference::clear() {
  points_.clear();
  values_.clear();
  smoothedValues_.clear();
}

void AppearanceReference::capture(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
                                  const EuclideanTransform& cameraFromModel) {
  clear();
  if (!cameraFromModel.isValid() || image.getWidth() < 2 || image.getHeight() < 2) return;
  Camera camera(IntrinsicDataHelper::getScaledIntrinsic(intrinsics, resolutionOf(image)), cameraFromModel);
  if (!camera.isValid()) return;
  thread_local SurfaceRaster surface;
  surface.render(models, camera, uint32_t(image.getWidth()), uint32_t(image.getHeight()));
  surface.markSmoothSurface(kMaxRelativeDepthStep);
  const std::optional<SurfaceRaster::Bounds>& bounds = surface.getSmoothBounds();
  if (!bounds) return;
  const double area = double(bounds->x1 - bounds->x0 + 1) * double(bounds->y1 - bounds->y0 + 1);
  const uint32_t step = std::max<uint32_t>(1, uint32_t(std::ceil(std::sqrt(area / double(kTargetPoints)))));
  const PixelGREY* pixels = image.getPixels();
  for (uint32_t y = bounds->y0; y <= bounds->y1; y += step)
    for (uint32_t x = bounds->x0; x <= bounds->x1; x += step) {
      if (!surface.windowOnSmoothSurface(x, y, kSmoothRadius)) continue;
      const std::optional<std::array<double, 3>> point = surface.modelPointAt(x, y);
      if (!point) continue;
      const std::optional<double> smoothed = smoothSample(image, double(x), double(y));
      if (!smoothed) continue;
      points_.push_back(*point);
      values_.push_back(double(pixels[uint64_t(y) * image.getWidth() + x].value));
      smoothedValues_.push_back(*smoothed);
    }
  if (points_.size() < kMinCommonPoints)
    clear();
  else
    pose_ = cameraFromModel;
}

std::optional<double> AppearanceReference::agreement(const ModelMap& models, const ImageGREY& image,
                                                     const IntrinsicData& intrinsics,
                                                     const EuclideanTransform& cameraFromModel, Form form) const {
  if (empty() || !cameraFromModel.isValid() || image.getWidth() < 2 || image.getHeight() < 2) return std::nullopt;
  Camera camera(IntrinsicDataHelper::getScaledIntrinsic(intrinsics, resolutionOf(image)), cameraFromModel);
  if (!camera.isValid()) return std::nullopt;
  thread_local SurfaceRaster surface;
  surface.render(models, camera, uint32_t(image.getWidth()), uint32_t(image.getHeight()));
  const auto& P = camera.getP();
  std::vector<double> reference, seen;
  reference.reserve(points_.size());
  seen.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const std::array<double, 3>& p = points_[i];
    double q[3];
    for (int r = 0; r < 3; ++r) q[r] = P(r, 0) * p[0] + P(r, 1) * p[1] + P(r, 2) * p[2] + P(r, 3);
    if (!(q[2] > 0.0)) continue;
    const double u = q[0] / q[2], v = q[1] / q[2];
    const double px = std::round(u), py = std::round(v);
    if (!(px >= 0.0 && py >= 0.0 && px < double(surface.getWidth()) && py < double(surface.getHeight()))) continue;
    const uint32_t ix = uint32_t(px), iy = uint32_t(py);
    if (surface.ownerAt(ix, iy) != SurfaceRaster::Tracked) continue;
    if (std::fabs(double(surface.depthAt(ix, iy)) - q[2]) > kVisibleDepthTolerance * q[2]) continue;
    const std::optional<double> value = form == Form::Sharp ? sample(image, u, v) : smoothSample(image, u, v);
    if (!value) continue;
    reference.push_back(form == Form::Sharp ? values_[i] : smoothedValues_[i]);
    seen.push_back(*value);
  }
  if (reference.size() < kMinCommonPoints) return std::nullopt;
  return correlation(reference, seen);
}

}  // namespace KRV
