/*
 * Moves a corner estimate to sub-pixel accuracy and rates how corner-like its surroundings are.
 * Both entry points first resample a window around the position; the refinement then derives
 * gradients from it, solves a weighted 2x2 system for the step and repeats. The buffers and the
 * valid region are members shared by these passes, so sampling must come before the gradients, and
 * both gradients before the sums. The regions written last are remembered so that stale values can
 * be cleared without wiping whole buffers.
 */
#include "ImageProcessing/KRVRefineCorner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/KRVRefineCorner";
constexpr int kMaxIterations = 100;
// The stop threshold on the squared move is the single-precision 1e-30.
constexpr double kMinSquaredMove = static_cast<double>(1e-30f);
// Positions farther than this from the image are given up: their windows
// hold nothing, and their whole-pixel parts must stay in range.
constexpr double kFarAway = 1073741824.0;  // 2^30

// Finiteness is tested first because comparisons with NaN are false and would let it through.
// SampleWindow relies on this check before it converts positions to integers.
bool unusablePosition(double x, double y, const ImageGREY& image) {
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  const double W = static_cast<double>(image.getWidth());
  const double H = static_cast<double>(image.getHeight());
  return x < -kFarAway || y < -kFarAway || x > W + kFarAway || y > H + kFarAway;
}

// Calls f(k) for every k in [lo, hi) that lies in [a0, a1) or [b0, b1), in
// increasing order and once each.
template <typename F>
void forEachInUnion(int lo, int hi, int a0, int a1, int b0, int b1, F&& f) {
  a0 = std::max(a0, lo), a1 = std::min(a1, hi);
  b0 = std::max(b0, lo), b1 = std::min(b1, hi);
  if (a1 <= a0) a0 = a1 = lo;
  if (b1 <= b0) b0 = b1 = lo;
  if (b0 < a0) std::swap(a0, b0), std::swap(a1, b1);
  for (int k = a0; k < a1; ++k) f(k);
  for (int k = std::max(a1, b0); k < b1; ++k) f(k);
}

}  // namespace

RefineCorner::RefineCorner(uint32_t halfWidth, uint32_t halfHeight) : halfWidth_(halfWidth), halfHeight_(halfHeight) {
  if (halfWidth > kMaxHalfSize || halfHeight > kMaxHalfSize) return;  // unusable: windowSize_ stays 0
  windowWidth_ = 2 * halfWidth + 1;
  windowHeight_ = 2 * halfHeight + 1;
  // At the largest half sizes this is 2049 * 2049 = 4198401, well within int32_t.
  windowSize_ = static_cast<int32_t>(windowWidth_ * windowHeight_);
  valid_ = {0, static_cast<int>(windowWidth_), 0, static_cast<int>(windowHeight_)};
  window_.assign(static_cast<std::size_t>(windowSize_), 0.0f);
}

RefineCorner::~RefineCorner() = default;

void RefineCorner::zero(std::vector<float>& values, uint32_t stride, const Region& region) {
  if (region.empty()) return;
  for (int j = region.r0; j < region.r1; ++j) {
    float* row = values.data() + static_cast<std::size_t>(j) * stride;
    std::fill(row + region.c0, row + region.c1, 0.0f);
  }
}

void RefineCorner::SampleWindow(const ImageGREY& image, float x, float y) {
  // Whole-pixel parts by rounding, one less where rounding went up; the
  // callers keep x and y finite and within 2^30 of the image.
  int64_t ix = static_cast<int64_t>(std::nearbyint(x));
  int64_t iy = static_cast<int64_t>(std::nearbyint(y));
  if (static_cast<float>(ix) > x) --ix;
  if (static_cast<float>(iy) > y) --iy;
  // The integer part is now the floor, also for negatives, so the fraction lies in [0, 1): 2.7
  // splits into 2 and 0.7, and -0.3 into -1 and 0.7.
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);

  const int64_t W = static_cast<int64_t>(image.getWidth());
  const int64_t H = static_cast<int64_t>(image.getHeight());
  const int64_t left = ix - halfWidth_;
  const int64_t top = iy - halfHeight_;
  const int64_t ww = windowWidth_, wh = windowHeight_;
  // Only pixels whose whole 2x2 neighbourhood lies in the image are valid.
  valid_.c0 = static_cast<int>(std::clamp<int64_t>(-left, 0, ww));
  // The bound is W - 1 because interpolation also reads the pixel to the right. With W = 100, half
  // width 5 and ix = 97, left is 92 and c1 is 7: the last valid column reads pixels 98 and 99. A
  // window wholly outside clamps to an empty range.
  valid_.c1 = static_cast<int>(std::clamp<int64_t>(W - 1 - left, 0, ww));
  valid_.r0 = static_cast<int>(std::clamp<int64_t>(-top, 0, wh));
  valid_.r1 = static_cast<int>(std::clamp<int64_t>(H - 1 - top, 0, wh));

  zero(window_, windowWidth_, writtenWindow_);
  // Recorded before the early return, so an empty sampling leaves nothing for the next one to
  // clear.
  writtenWindow_ = valid_;
  if (valid_.empty()) return;

  // The weights sum to 1; the first digit marks the right neighbour, the second the row below. For
  // fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
  const float w00 = (1.0f - fx) * (1.0f - fy);
  const float w10 = fx * (1.0f - fy);
  const float w01 = (1.0f - fx) * fy;
  const float w11 = fx * fy;
  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image.getPixels());
  const int count = valid_.c1 - valid_.c0;
  for (int j = valid_.r0; j < valid_.r1; ++j) {
    const uint8_t* row0 = pixels + (top + j) * W + (left + valid_.c0);
    const uint8_t* row1 = row0 + W;
    float* out = window_.data() + static_cast<std::size_t>(j) * windowWidth_ + valid_.c0;
    for (int k = 0; k < count; ++k) {
      out[k] = w00 * row0[k] + w10 * row0[k + 1] + w01 * row1[k] + w11 * row1[k + 1];
    }
  }
}

void RefineCorner::ComputeGradientX() {
  // Allocated on first use, so a refiner that only computes cornerness never holds gradient
  // buffers.
  if (gradientX_.empty()) gradientX_.assign(window_.size(), 0.0f);
  zero(gradientX_, windowWidth_, writtenGradientX_);
  writtenGradientX_ = {};
  const int i0 = valid_.c0, i1 = valid_.c1;
  // One column has no neighbour to subtract; the gradient then stays 0 throughout and its written
  // region empty.
  if (i1 - i0 < 2 || valid_.r1 <= valid_.r0) return;
  writtenGradientX_ = valid_;
  for (int j = valid_.r0; j < valid_.r1; ++j) {
    const float* w = window_.data() + static_cast<std::size_t>(j) * windowWidth_;
    float* g = gradientX_.data() + static_cast<std::size_t>(j) * windowWidth_;
    // The ends use valid pixels alone, since the zeros beyond them would look like a strong edge.
    // Intensities 10, 14, 20 give gradients 2, 5, 3.
    g[i0] = (w[i0 + 1] - w[i0]) * 0.5f;
    for (int i = i0 + 1; i < i1 - 1; ++i) g[i] = (w[i + 1] - w[i - 1]) * 0.5f;
    g[i1 - 1] = (w[i1 - 1] - w[i1 - 2]) * 0.5f;
  }
}

void RefineCorner::ComputeGradientY() {
  if (gradientY_.empty()) gradientY_.assign(window_.size(), 0.0f);
  zero(gradientY_, windowWidth_, writtenGradientY_);
  writtenGradientY_ = {};
  const int j0 = valid_.r0, j1 = valid_.r1;
  if (j1 - j0 < 2 || valid_.c1 <= valid_.c0) return;
  writtenGradientY_ = valid_;
  const std::size_t stride = windowWidth_;
  auto rowOf = [&](std::vector<float>& v, int j) { return v.data() + static_cast<std::size_t>(j) * stride; };
  for (int j = j0; j < j1; ++j) {
    // At the first and last valid row the row itself replaces the missing neighbour, which yields
    // the same halved one-sided difference as in ComputeGradientX.
    const float* up = rowOf(window_, j == j0 ? j : j - 1);
    const float* down = rowOf(window_, j == j1 - 1 ? j : j + 1);
    float* g = rowOf(gradientY_, j);
    for (int i = valid_.c0; i < valid_.c1; ++i) g[i] = (down[i] - up[i]) * 0.5f;
  }
}

bool RefineCorner::FindCornerSubPix(const ImageGREY& image, HomgPoint2T<double>& corner, uint32_t halfWindow) {
  iterations_ = 0;
  const uint32_t r = halfWindow;
  // One weight table serves both axes, hence the demand for a square window of exactly this size.
  if (!usable() || r == 0 || r != halfWidth_ || r != halfHeight_) return false;
  const double x0 = corner.x(), y0 = corner.y();
  if (!std::isfinite(x0) || !std::isfinite(y0)) return false;

  const int n = static_cast<int>(2 * r + 1);
  weights_.resize(static_cast<std::size_t>(n));
  const double r2 = static_cast<double>(r) * r;
  for (int k = 0; k < n; ++k) {
    const double d = k - static_cast<double>(r);
    // The weight falls from 1 at the centre to exp(-1), about 0.37, at the window's edge and, as a
    // product of both axes, to about 0.14 in its corners.
    weights_[static_cast<std::size_t>(k)] = static_cast<float>(std::exp(-d * d / r2));
  }

  // The position is kept in double but always holds single-precision values.
  double px = static_cast<float>(x0), py = static_cast<float>(y0);
  bool gaveUp = false;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    if (unusablePosition(px, py, image)) {
      gaveUp = true;
      break;
    }
    iterations_ = iteration + 1;
    SampleWindow(image, static_cast<float>(px), static_cast<float>(py));
    ComputeGradientX();
    ComputeGradientY();

    // Pixels outside the valid region have gradient 0 and add nothing, so
    // the sums run over the valid region only.
    double A = 0.0, B = 0.0, C = 0.0, bb1 = 0.0, bb2 = 0.0;
    for (int j = valid_.r0; j < valid_.r1; ++j) {
      const float wj = weights_[static_cast<std::size_t>(j)];
      const double dy = j - static_cast<double>(r);
      const float* gxRow = gradientX_.data() + static_cast<std::size_t>(j) * windowWidth_;
      const float* gyRow = gradientY_.data() + static_cast<std::size_t>(j) * windowWidth_;
      for (int i = valid_.c0; i < valid_.c1; ++i) {
        // For an ideal corner q, the gradient at a pixel p is orthogonal to p - q. Summing the
        // weighted outer products gives a 2x2 system whose solution is an offset from the window
        // centre, because dx and dy are measured from there.
        const double m = weights_[static_cast<std::size_t>(i)] * wj;
        const double gx = gxRow[i], gy = gyRow[i];
        const double gxx = m * gx * gx, gxy = m * gx * gy, gyy = m * gy * gy;
        const double dx = i - static_cast<double>(r);
        A += gxx;
        B += gxy;
        C += gyy;
        bb1 += gxx * dx + gxy * dy;
        bb2 += gxy * dx + gyy * dy;
      }
    }
    const double det = A * C - B * B;
    double nx = px, ny = py;
    // Without gradients the determinant is 0: the estimate stays, the move is 0 and the loop ends.
    // Otherwise this is the explicit 2x2 inverse; A = 4, B = 0, C = 2, bb1 = 2, bb2 = 1 give det =
    // 8 and a step of 0.5 in both directions.
    if (det != 0.0) {
      nx = px + (C * bb1 - B * bb2) / det;
      ny = py + (A * bb2 - B * bb1) / det;
    }
    // Round to single precision; values beyond its range become infinite
    // (and are given up at the next check) instead of being converted.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    nx = std::abs(nx) <= kFloatMax ? static_cast<double>(static_cast<float>(nx)) : nx;
    ny = std::abs(ny) <= kFloatMax ? static_cast<double>(static_cast<float>(ny)) : ny;
    if (iteration == kMaxIterations - 1) {
      px = nx, py = ny;
      break;
    }
    const double move = (nx - px) * (nx - px) + (ny - py) * (ny - py);
    px = nx, py = ny;
    // Written as a negation so that a NaN move also ends the loop; the check after the loop then
    // rejects the position.
    if (!(move > kMinSquaredMove)) break;
  }
  if (!gaveUp && unusablePosition(px, py, image)) gaveUp = true;

  // The distance is taken from the caller's start, not from the previous step: with r = 5 and a
  // start at 100, 105 is accepted and 105.2 refused.
  if (gaveUp || std::abs(px - x0) > r || std::abs(py - y0) > r) {
    KRV_LOG(LOG_DEBUG, kLogSource, "RefineCorner::FindCornerSubPix: %f %f it was %f %f\n", px, py, x0, y0);
    return false;
  }
  corner.x() = px;
  corner.y() = py;
  corner.w() = 1.0;
  return true;
}

float RefineCorner::ComputeCornerness(const ImageGREY& image, const HomgPoint2T<double>& corner) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // A 1x1 window has no mirror pairs, and n - 1 below would be 0.
  if (!usable() || windowSize_ == 1) return kNaN;
  if (unusablePosition(corner.x(), corner.y(), image)) return kNaN;
  SampleWindow(image, static_cast<float>(corner.x()), static_cast<float>(corner.y()));

  const int hx = static_cast<int>(halfWidth_), hy = static_cast<int>(halfHeight_);
  const int ww = static_cast<int>(windowWidth_);
  const float* w = window_.data();
  auto at = [&](int i, int j) { return w[static_cast<std::size_t>(j) * windowWidth_ + i]; };
  // D sums squared differences between mirrored pixels; S and Q collect the sum and the sum of
  // squares for the variance. They are single precision, so the visiting order can affect the last
  // digits.
  float D = 0.0f, S = 0.0f, Q = 0.0f;
  auto pair = [&](int i, int j) {
    const float a = at(i, j), b = at(2 * hx - i, 2 * hy - j);
    D += (a - b) * (a - b);
    S += a + b;
    Q += a * a + b * b;
  };
  // A pair with both pixels outside the valid region holds two zeros and
  // adds nothing, so only rows and columns where a pixel or its mirror is
  // valid are visited (in the same order as a full pass).
  const Region& v = valid_;
  // Rows above the centre hold one pixel of each pair outside the centre row. The second range is
  // the valid one mirrored about hy: for hy = 5, rows [3, 11) mirror to [0, 8), so rows 0..4 are
  // all visited.
  forEachInUnion(0, hy, v.r0, v.r1, 2 * hy - v.r1 + 1, 2 * hy - v.r0 + 1, [&](int j) {
    forEachInUnion(0, ww, v.c0, v.c1, 2 * hx - v.c1 + 1, 2 * hx - v.c0 + 1, [&](int i) { pair(i, j); });
  });
  // In the centre row the left half suffices, as its mirror is the right half; the centre pixel is
  // its own mirror and is added once afterwards.
  forEachInUnion(0, hx, v.c0, v.c1, 2 * hx - v.c1 + 1, 2 * hx - v.c0 + 1, [&](int i) { pair(i, hy); });
  const float centre = at(hx, hy);
  S += centre;
  Q += centre * centre;

  // Both counts cover the full window, so zeros outside the image enter the variance as real
  // intensities. For hx = hy = 5 there are 60 pairs and 2 * 60 + 1 = 121 pixels.
  const float n = static_cast<float>(windowSize_);
  const float pairs = static_cast<float>(2 * hx * hy + hx + hy);
  const float variance = (Q - S * S / n) / (n - 1.0f);
  // The factor 0.25 scales a straight edge to about 1: with halves of 0 and 100, pairs differ by
  // 100, the mean square is 10000 and the variance about 2500, a ratio of 4. A window wholly
  // outside the image gives 0 / 0, hence NaN.
  return std::sqrt(D / variance / pairs * 0.25f);
}

}  // namespace KRV
