#include "KLTTracker/KRVSurfaceRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"
#include "Base/KRVException.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

namespace {

/// Surfaces closer than this (in the camera's depth units) are not drawn.
constexpr double kNearDepth = 1e-6;

struct Projected {
  double x, y, w;
};

using Projection = Camera::Matrix34;

Projected project(const Projection& P, const Eigen::Vector3d& X) {
  const double u = P(0, 0) * X.x() + P(0, 1) * X.y() + P(0, 2) * X.z() + P(0, 3);
  const double v = P(1, 0) * X.x() + P(1, 1) * X.y() + P(1, 2) * X.z() + P(1, 3);
  const double w = P(2, 0) * X.x() + P(2, 1) * X.y() + P(2, 2) * X.z() + P(2, 3);
  return {u / w, v / w, w};
}

/// One barycentric coordinate as a linear function of the pixel position:
/// s x + u y + k.
struct Linear {
  double s, u, k;
  double at(double x, double y) const { return s * x + u * y + k; }
};

/// The barycentric coordinate of the corner opposite the edge from p to q.
Linear opposite(const Projected& p, const Projected& q, double inverseArea) {
  return {(p.y - q.y) * inverseArea, (q.x - p.x) * inverseArea, (p.x * q.y - p.y * q.x) * inverseArea};
}

/// Widens `bounds` (empty or not) by the pixels x0..x1 of row y.
void extend(std::optional<SurfaceRaster::Bounds>& bounds, uint32_t x0, uint32_t x1, uint32_t y) {
  if (!bounds) {
    bounds = SurfaceRaster::Bounds{x0, y, x1, y};
    return;
  }
  bounds->x0 = std::min(bounds->x0, x0);
  bounds->x1 = std::max(bounds->x1, x1);
  bounds->y0 = std::min(bounds->y0, y);
  bounds->y1 = std::max(bounds->y1, y);
}

/// Draws one triangle into the depth and owner buffers: pixel (i, j) is
/// covered when (i, j) lies inside or on the triangle; its depth follows
/// the triangle's plane (1 / w interpolates linearly in the image). Each
/// row is walked over the span the three edges leave open. `written` grows
/// by every pixel stored, `drawn` by those of tracked surface.
void drawTriangle(const Projected& a, const Projected& b, const Projected& c, uint8_t owner, uint32_t width,
                  uint32_t height, std::vector<float>& depth, std::vector<uint8_t>& owners,
                  std::optional<SurfaceRaster::Bounds>& drawn, std::optional<SurfaceRaster::Bounds>& written) {
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) > 1e-12)) return;
  const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  if (!(maxX >= 0.0 && maxY >= 0.0 && minX <= double(width - 1) && minY <= double(height - 1))) return;
  const double firstX = std::max(0.0, std::ceil(minX)), lastX = std::min(double(width - 1), std::floor(maxX));
  const auto y0 = uint32_t(std::max(0.0, std::ceil(minY)));
  const auto y1 = uint32_t(std::min(double(height - 1), std::floor(maxY)));
  const double inverse = 1.0 / area;
  const Linear weights[3] = {opposite(b, c, inverse), opposite(c, a, inverse), opposite(a, b, inverse)};
  const double ia = 1.0 / a.w, ib = 1.0 / b.w, ic = 1.0 / c.w;
  const Linear inverseDepth{weights[0].s * ia + weights[1].s * ib + weights[2].s * ic,
                            weights[0].u * ia + weights[1].u * ib + weights[2].u * ic,
                            weights[0].k * ia + weights[1].k * ib + weights[2].k * ic};
  constexpr double kEdgeTolerance = -1e-9;
  for (uint32_t y = y0; y <= y1; ++y) {
    const double py = double(y);
    // Every weight w(x) = s x + t must stay at or above the tolerance.
    double from = firstX, to = lastX;
    for (const Linear& w : weights) {
      const double t = w.u * py + w.k;
      if (w.s == 0.0) {
        if (t < kEdgeTolerance) from = to + 1.0;
        continue;
      }
      const double bound = (kEdgeTolerance - t) / w.s;
      if (w.s > 0.0)
        from = std::max(from, std::ceil(bound));
      else
        to = std::min(to, std::floor(bound));
    }
    if (!(from <= to)) continue;
    // The first and last pixel of the row stored; the bounds take them once
    // the row is done (x grows along the row), which keeps them out of the
    // pixel loop.
    const auto rowBegin = uint32_t(from), rowEnd = uint32_t(to);
    uint32_t storedFirst = rowEnd + 1, storedLast = 0;
    float* depthRow = depth.data() + std::size_t(y) * width;
    uint8_t* ownerRow = owners.data() + std::size_t(y) * width;
    uint32_t x = rowBegin;
#if defined(__SSE2__)
    // Two pixels at a time with the scalar expression's operations per lane
    // (u y is the same for the whole row).
    const __m128d s2 = _mm_set1_pd(inverseDepth.s), uy2 = _mm_set1_pd(inverseDepth.u * py),
                  k2 = _mm_set1_pd(inverseDepth.k), one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
    __m128d xs = _mm_setr_pd(double(x), double(x) + 1.0);
    const __m128d two = _mm_set1_pd(2.0);
    for (; x < rowEnd; x += 2, xs = _mm_add_pd(xs, two)) {
      const __m128d invDepth = _mm_add_pd(_mm_add_pd(_mm_mul_pd(s2, xs), uy2), k2);
      const int positive = _mm_movemask_pd(_mm_cmpgt_pd(invDepth, zero));
      if (positive == 0) continue;
      const __m128 d = _mm_cvtpd_ps(_mm_div_pd(one, invDepth));
      const __m128 stored = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depthRow + x)));
      const int nearer = positive & _mm_movemask_ps(_mm_cmplt_ps(d, stored)) & 3;
      if (nearer == 0) continue;
      alignas(16) float values[4];
      _mm_store_ps(values, d);
      for (uint32_t lane = 0; lane < 2; ++lane) {
        if (!(nearer & (1 << lane))) continue;
        depthRow[x + lane] = values[lane];
        ownerRow[x + lane] = owner;
        storedFirst = std::min(storedFirst, x + lane);
        storedLast = x + lane;
      }
    }
#endif
    for (; x <= rowEnd; ++x) {
      const double invDepth = inverseDepth.at(double(x), py);
      if (!(invDepth > 0.0)) continue;
      const auto d = float(1.0 / invDepth);
      if (!(d < depthRow[x])) continue;
      depthRow[x] = d;
      ownerRow[x] = owner;
      storedFirst = std::min(storedFirst, x);
      storedLast = x;
    }
    if (storedFirst > storedLast) continue;
    extend(written, storedFirst, storedLast, y);
    if (owner == SurfaceRaster::Tracked) extend(drawn, storedFirst, storedLast, y);
  }
}

}  // namespace

void SurfaceRaster::render(const ModelMap& models, Camera& camera, uint32_t width, uint32_t height) {
  if (!camera.isValid()) throw InternalError("SurfaceRaster::render: the camera is not valid");
  if (camera.isPStale()) camera.ComputeP();
  camera_ = camera;
  const std::size_t pixels = std::size_t(width) * height;
  constexpr float kNoDepth = std::numeric_limits<float>::infinity();
  if (width == width_ && height == height_ && depth_.size() == pixels && owner_.size() == pixels) {
    // The buffers hold the last render of this size: only the rectangle it
    // stored pixels in differs from an empty grid.
    if (writtenBounds_)
      for (uint32_t y = writtenBounds_->y0; y <= writtenBounds_->y1; ++y) {
        const std::size_t row = std::size_t(y) * width;
        std::fill(depth_.begin() + row + writtenBounds_->x0, depth_.begin() + row + writtenBounds_->x1 + 1, kNoDepth);
        std::fill(owner_.begin() + row + writtenBounds_->x0, owner_.begin() + row + writtenBounds_->x1 + 1,
                  uint8_t(Nothing));
      }
  } else {
    // assign keeps the buffers' memory when the size stays.
    depth_.assign(pixels, kNoDepth);
    owner_.assign(pixels, uint8_t(Nothing));
  }
  writtenBounds_.reset();
  width_ = width;
  height_ = height;
  roughSums_.clear();
  smoothBounds_.reset();
  drawnBounds_.reset();
  if (pixels == 0) return;
  const Projection& P = camera_.getP();

  std::vector<Projected> projected;
  for (const auto& [name, entry] : models) {
    if (!entry.enabled) continue;
    const uint8_t owner = entry.occluder ? uint8_t(Occluder) : uint8_t(Tracked);
    const Eigen::Affine3d root = entry.model.getMatrix().cast<double>();
    for (const std::shared_ptr<ARE::Mesh>& mesh : entry.model.children) {
      if (!mesh || !mesh->shape) continue;
      const std::vector<float>& vertices = mesh->shape->getVertices();
      const std::vector<uint32_t>& indices = mesh->shape->getTriangleIndices();
      const std::size_t vertexCount = vertices.size() / 3;
      const Eigen::Affine3d toModel = root * mesh->transform.cast<double>();
      projected.resize(vertexCount);
      for (std::size_t v = 0; v < vertexCount; ++v)
        projected[v] = project(P, toModel * Eigen::Vector3f::Map(&vertices[3 * v]).cast<double>());
      for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Projected &a = projected[i0], &b = projected[i1], &c = projected[i2];
        // A triangle reaching behind the camera has no bounded image here.
        if (!(a.w > kNearDepth && b.w > kNearDepth && c.w > kNearDepth)) continue;
        drawTriangle(a, b, c, owner, width_, height_, depth_, owner_, drawnBounds_, writtenBounds_);
      }
    }
  }
}

void SurfaceRaster::markSmoothSurface(float maxRelativeStep) {
  smoothBounds_.reset();
  roughSums_.clear();
  if (!drawnBounds_) return;
  // Only the rectangle the tracked surface was drawn into can hold smooth
  // pixels; the table covers it alone.
  const Bounds& region = *drawnBounds_;
  const uint32_t W = width_, H = height_;
  sumsWidth_ = region.x1 - region.x0 + 1;
  sumsHeight_ = region.y1 - region.y0 + 1;
  const std::size_t stride = std::size_t(sumsWidth_) + 1;
  roughSums_.assign(stride * (std::size_t(sumsHeight_) + 1), 0U);
  auto smooth = [&](uint32_t x, uint32_t y) {
    const std::size_t i = index(x, y);
    if (owner_[i] != Tracked) return false;
    const float d = depth_[i], limit = maxRelativeStep * d;
    auto near = [&](uint32_t nx, uint32_t ny) {
      const std::size_t n = index(nx, ny);
      return owner_[n] == Tracked && std::fabs(depth_[n] - d) <= limit;
    };
    return (x == 0 || near(x - 1, y)) && (x + 1 == W || near(x + 1, y)) && (y == 0 || near(x, y - 1)) &&
           (y + 1 == H || near(x, y + 1));
  };
  smoothRow_.resize(sumsWidth_);
  uint8_t* rowSmooth = smoothRow_.data();
  for (uint32_t r = 0; r < sumsHeight_; ++r) {
    const uint32_t y = region.y0 + r;
    uint32_t c = 0;
#if defined(__SSE2__)
    // Away from the grid's border four pixels at a time, the same test per
    // lane: owner tracked, and every neighbour tracked within the step.
    if (y > 0 && y + 1 < H) {
      const uint32_t first = region.x0 == 0 ? 1 : 0;
      const uint32_t end = region.x1 + 1 == W ? sumsWidth_ - 1 : sumsWidth_;
      for (; c < first; ++c) rowSmooth[c] = smooth(region.x0 + c, y);
      const __m128 step = _mm_set1_ps(maxRelativeStep);
      const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
      const __m128i tracked = _mm_set1_epi8(char(Tracked));
      auto ownedMask = [&](const uint8_t* owners) {
        int32_t packed;
        std::memcpy(&packed, owners, sizeof packed);
        const __m128i bytes = _mm_cmpeq_epi8(_mm_cvtsi32_si128(packed), tracked);
        return _mm_castsi128_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, bytes), _mm_unpacklo_epi8(bytes, bytes)));
      };
      for (; c + 4 <= end; c += 4) {
        const std::size_t i = index(region.x0 + c, y);
        const __m128 d = _mm_loadu_ps(depth_.data() + i);
        const __m128 limit = _mm_mul_ps(step, d);
        __m128 ok = ownedMask(owner_.data() + i);
        for (const std::ptrdiff_t n : {std::ptrdiff_t(-1), std::ptrdiff_t(1), -std::ptrdiff_t(W), std::ptrdiff_t(W)}) {
          const __m128 difference = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(depth_.data() + i + n), d), magnitude);
          ok = _mm_and_ps(ok, _mm_and_ps(ownedMask(owner_.data() + i + n), _mm_cmple_ps(difference, limit)));
        }
        const int bits = _mm_movemask_ps(ok);
        for (int lane = 0; lane < 4; ++lane) rowSmooth[c + lane] = uint8_t((bits >> lane) & 1);
      }
    }
#endif
    for (; c < sumsWidth_; ++c) rowSmooth[c] = smooth(region.x0 + c, y);
    uint32_t rowSum = 0;
    const uint32_t* above = roughSums_.data() + std::size_t(r) * stride + 1;
    uint32_t* sums = roughSums_.data() + std::size_t(r + 1) * stride + 1;
    uint32_t firstSmooth = sumsWidth_, lastSmooth = 0;
    for (c = 0; c < sumsWidth_; ++c) {
      const bool isSmooth = rowSmooth[c] != 0;
      rowSum += isSmooth ? 0U : 1U;
      if (isSmooth) {
        firstSmooth = std::min(firstSmooth, c);
        lastSmooth = c;
      }
      sums[c] = above[c] + rowSum;
    }
    if (firstSmooth > lastSmooth) continue;
    const uint32_t x0 = region.x0 + firstSmooth, x1 = region.x0 + lastSmooth;
    if (!smoothBounds_) smoothBounds_ = Bounds{x0, y, x1, y};
    Bounds& b = *smoothBounds_;
    b.x0 = std::min(b.x0, x0);
    b.x1 = std::max(b.x1, x1);
    b.y1 = y;
  }
}

bool SurfaceRaster::windowOnSmoothSurface(uint32_t x, uint32_t y, uint32_t radius) const {
  if (roughSums_.empty() || !drawnBounds_) return false;
  const Bounds& region = *drawnBounds_;
  // Windows reaching out of the drawn rectangle (or the grid) hold pixels
  // that are not tracked surface.
  if (x < region.x0 + uint64_t(radius) || y < region.y0 + uint64_t(radius) || uint64_t(x) + radius > region.x1 ||
      uint64_t(y) + radius > region.y1)
    return false;
  const std::size_t stride = std::size_t(sumsWidth_) + 1;
  const std::size_t c0 = x - radius - region.x0, r0 = y - radius - region.y0;
  const std::size_t c1 = c0 + 2 * std::size_t(radius) + 1, r1 = r0 + 2 * std::size_t(radius) + 1;
  const uint32_t rough = roughSums_[r1 * stride + c1] - roughSums_[r0 * stride + c1] - roughSums_[r1 * stride + c0] +
                         roughSums_[r0 * stride + c0];
  return rough == 0;
}

std::optional<std::array<double, 3>> SurfaceRaster::modelPointAt(uint32_t x, uint32_t y) const {
  if (x >= width_ || y >= height_ || owner_[index(x, y)] != Tracked) return std::nullopt;
  const HomgPoint3d p = camera_.unproject(HomgPoint2d(double(x), double(y), 1.0), double(depth_[index(x, y)]), false);
  return std::array<double, 3>{p.x() / p.w(), p.y() / p.w(), p.z() / p.w()};
}

}  // namespace KRV
