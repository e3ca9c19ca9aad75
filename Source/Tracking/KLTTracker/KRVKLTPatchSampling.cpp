// Filling a patch from an 8-bit grey image under the trackers' motion models.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTPatch.h"
#include "KLTTracker/KRVKLTProjection.h"
#include "KLTTracker/KRVKLTWarpRows.h"
#include "KLTTracker/KRVKLTWarpRowsKernels.h"

namespace KRV {

namespace {

// Rows follow each other without padding, one byte per pixel. The sizes are signed, so that width
// - 1 is -1 for an empty image instead of a huge number. The accessor does no range check.
struct ImageView {
  const uint8_t* data = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  uint8_t at(int64_t x, int64_t y) const { return data[y * width + x]; }
};

ImageView viewOf(const ImageGREY& image) {
  ImageView view;
  // An image without pixels gives a null pointer and size 0 × 0. The range tests of the samplers
  // then fail for every position, as no x satisfies both x >= 0 and x <= -1, so the pointer is not
  // read.
  if (image.getPixelCount() == 0) return view;
  view.data = reinterpret_cast<const uint8_t*>(image.getPixels());
  view.width = static_cast<int64_t>(image.getWidth());
  view.height = static_cast<int64_t>(image.getHeight());
  return view;
}

// Positions this far out lie outside every image; also keeps the integer
// conversions below defined for non-finite input.
constexpr double kFarOutside = 1.0e9;

bool usablePosition(double x, double y) { return std::abs(x) < kFarOutside && std::abs(y) < kFarOutside; }

// Computed in double and limited to the grey range, without rounding to whole grey values. With
// contrast 1.5 and brightness -20 a value of 200 maps to 280 and is cut to 255.
float mapBI(float value, double brightness, double contrast) {
  return static_cast<float>(std::clamp(static_cast<double>(value) * contrast + brightness, 0.0, 255.0));
}

struct Weights {
  float w00, w10, w01, w11;
};

// The first digit stands for the step in x, the second for the step in y. For fx = 0.25 and fy =
// 0.5 the weights are 0.375, 0.125, 0.375 and 0.125; they add up to 1 apart from rounding.
Weights weightsOf(float fx, float fy) {
  return {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
}

// Bilinear value at integer corner (X, Y) with the neighbour skips of the
// per-pixel samplers: weights below 0.0001 and neighbours beyond the last
// column or row are not read.
float bilinearSkipping(const ImageView& image, int64_t X, int64_t Y, float fx, float fy) {
  // The corner (X, Y) itself must lie inside the image, as only its neighbours are tested. On the
  // last column a valid position has fx = 0, so the skipped right neighbour would have had no
  // weight anyway. The weight of a skipped neighbour is not shared out among the others.
  const Weights w = weightsOf(fx, fy);
  const bool right = X + 1 <= image.width - 1;
  const bool down = Y + 1 <= image.height - 1;
  float v = 0.0f;
  if (w.w00 >= 0.0001f) v += w.w00 * static_cast<float>(image.at(X, Y));
  if (right && w.w10 >= 0.0001f) v += w.w10 * static_cast<float>(image.at(X + 1, Y));
  if (down && w.w01 >= 0.0001f) v += w.w01 * static_cast<float>(image.at(X, Y + 1));
  if (right && down && w.w11 >= 0.0001f) v += w.w11 * static_cast<float>(image.at(X + 1, Y + 1));
  return v;
}

float bilinearBounded(const ImageView& image, int64_t X, int64_t Y, float fx, float fy) {
  return KLTDetail::bilinearBounded(image.data, image.width, image.height, X, Y, fx, fy);
}

#if defined(__SSE2__)
// Four 8-bit pixels as floats.
inline __m128 widenFour(const uint8_t* pixels) {
  int32_t packed;
  // Copying the bytes allows any alignment and reads exactly four of them. Interleaving with zeros
  // then widens each one to 16 and to 32 bits without a sign.
  std::memcpy(&packed, pixels, sizeof packed);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(packed);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}
#endif

// One patch row of bilinear samples: columns [x0, x1) from the rows `top`
// and `bottom` (each read up to column x1). Four columns at a time where
// SSE2 is there (eight with the AVX2 kernels), with the operations in the
// scalar expression's order, so that every path gives the same floats.
void bilinearRow(const uint8_t* top, const uint8_t* bottom, const Weights& w, int x0, int x1, float* row) {
#if defined(KW_KLT_AVX2_ROWS)
  if (x1 - x0 >= 8 && KLTDetail::rowKernelsInUse() == KLTDetail::RowKernels::AVX2)
    return KLTDetail::RowKernelParts::bilinearRowAVX2(top, bottom, w.w00, w.w10, w.w01, w.w11, x0, x1, row);
#endif
  int c = x0;
#if defined(__SSE2__)
  const __m128 w00 = _mm_set1_ps(w.w00), w10 = _mm_set1_ps(w.w10), w01 = _mm_set1_ps(w.w01),
               w11 = _mm_set1_ps(w.w11);
  // A last partial group is taken as the last four columns, whose values
  // are the same whichever group computes them.
  for (int start = x0; x1 - x0 >= 4 && start < x1; start += 4) {
    // For columns 0 to 20 the groups start at 0, 4, 8, 12, 16 and 17, so columns 17 to 19 are
    // written twice with equal values. Starting the last group at 20 would read and write past the
    // row's range.
    c = std::min(start, x1 - 4);
    __m128 v = _mm_add_ps(_mm_mul_ps(w00, widenFour(top + c)), _mm_mul_ps(w10, widenFour(top + c + 1)));
    v = _mm_add_ps(v, _mm_mul_ps(w01, widenFour(bottom + c)));
    v = _mm_add_ps(v, _mm_mul_ps(w11, widenFour(bottom + c + 1)));
    _mm_storeu_ps(row + c, v);
  }
  // Rows of at least four columns are complete by now; narrower ones go through the scalar loop
  // below.
  if (x1 - x0 >= 4) c = x1;
#endif
  for (; c < x1; ++c)
    row[c] = w.w00 * static_cast<float>(top[c]) + w.w10 * static_cast<float>(top[c + 1]) +
             w.w01 * static_cast<float>(bottom[c]) + w.w11 * static_cast<float>(bottom[c + 1]);
}

// The last column and row count as inside, so a reader must cope with a missing right or lower
// neighbour. A coordinate that is not a number fails the comparisons.
bool insideImage(const ImageView& image, double x, double y) {
  return x >= 0.0 && y >= 0.0 && x <= static_cast<double>(image.width - 1) &&
         y <= static_cast<double>(image.height - 1);
}

// x limited to [0, last]; a position that is not a number becomes 0.
double clampInto(double x, int64_t last) {
  if (!(x >= 0.0)) return 0.0;
  const double upper = static_cast<double>(last);
  return x > upper ? upper : x;
}

// The bilinear value at (x, y) moved into the image, mapped by brightness
// and contrast.
float clampedBI(const ImageView& view, double x, double y, double brightness, double contrast) {
  // Needs an image with pixels, since the upper limit would otherwise be -1. The callers get here
  // only after their corner test, which an empty image fails. A position moved to the last column
  // has fraction 0 there.
  x = clampInto(x, view.width - 1);
  y = clampInto(y, view.height - 1);
  const double X = std::floor(x), Y = std::floor(y);
  return mapBI(bilinearBounded(view, static_cast<int64_t>(X), static_cast<int64_t>(Y), static_cast<float>(x - X),
                               static_cast<float>(y - Y)),
               brightness, contrast);
}

}  // namespace

// The clip rule shared by sample and sampleBI: the region becomes the patch
// pixels whose four neighbours lie inside the image. Returns false (and
// sets the region) when nothing can be sampled.
namespace {
// What one translation needs for all its pixels: the image position under patch pixel (0, 0),
// which may be negative, and the fraction they all share. The fractions are set only when ok is
// true.
struct Clip {
  bool ok = false;
  int64_t startX = 0, startY = 0;
  float fx = 0.0f, fy = 0.0f;
};
}  // namespace

static Clip clipRegion(KLTPatch& patch, const ImageView& image, double px, double py) {
  Clip clip;
  if (!usablePosition(px, py)) {
    patch.resetRegion();
    return clip;
  }
  const double fpx = std::floor(px);
  const double fpy = std::floor(py);
  // Rounding goes down rather than towards zero, so the fraction stays non-negative for positions
  // left of or above the image too.
  clip.startX = static_cast<int64_t>(fpx) - patch.getHalfLeft();
  clip.startY = static_cast<int64_t>(fpy) - patch.getHalfUp();
  // With half width 10 and px = 3.25, column 0 would fall on image column -7, so sampling starts
  // at patch column 7.
  const int64_t x0 = std::max<int64_t>(0, -clip.startX);
  const int64_t x1 = std::min<int64_t>(patch.getWidth(), image.width - 1 - clip.startX);
  // The end is exclusive and leaves room for the right neighbour. In an image 100 wide with half
  // width 10 and px = 95.5 the start is 85 and the end 14; patch column 13 then reads image
  // columns 98 and 99.
  const int64_t y0 = std::max<int64_t>(0, -clip.startY);
  const int64_t y1 = std::min<int64_t>(patch.getHeight(), image.height - 1 - clip.startY);
  // A patch beyond the image resets the region, while one that just touches the limit gets an
  // empty region below. Callers must therefore go by ok and not infer success from the region.
  if (x0 > x1 || y0 > y1) {
    patch.resetRegion();
    return clip;
  }
  patch.setRegion(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1));
  if (x0 == x1 || y0 == y1) return clip;
  clip.fx = static_cast<float>(px - fpx);
  clip.fy = static_cast<float>(py - fpy);
  clip.ok = true;
  return clip;
}

// Clips first, then picks a plain copy or bilinear rows by the common fraction. Pixels outside the
// region keep their old values, which is what sampleCleared builds on. The gradients are marked
// invalid even if nothing is sampled.
bool KLTPatch::sample(const ImageGREY& image, double px, double py) {
  gradientsValid_ = false;
  const ImageView view = viewOf(image);
  const Clip clip = clipRegion(*this, view, px, py);
  if (!clip.ok) return false;
  const Weights w = weightsOf(clip.fx, clip.fy);
  const int x0 = regionX0, x1 = regionX1;
  float* out = pixels_.data();
  // One weight of practically 1 means that the position falls on whole pixels, so each value is a
  // single image pixel. A fraction close to 1 counts as well, which is why the offsets below may
  // be 1 instead of 0.
  if (w.w00 > 0.999999f || w.w10 > 0.999999f || w.w01 > 0.999999f || w.w11 > 0.999999f) {
    // The small addend keeps a sum just under 1 from being truncated to 0. An offset of 1 stays
    // inside the image because the clip has kept a right and a lower neighbour for every region
    // pixel.
    const int ox = static_cast<int>(w.w10 + w.w11 + 0.000001f);
    const int oy = static_cast<int>(w.w01 + w.w11 + 0.000001f);
    for (int r = regionY0; r < regionY1; ++r) {
      const uint8_t* in = view.data + (clip.startY + r + oy) * view.width + clip.startX + ox;
      float* row = out + static_cast<std::size_t>(r) * width_;
      for (int c = x0; c < x1; ++c) row[c] = static_cast<float>(in[c]);
    }
    return true;
  }
  for (int r = regionY0; r < regionY1; ++r) {
    const uint8_t* top = view.data + (clip.startY + r) * view.width + clip.startX;
    bilinearRow(top, top + view.width, w, x0, x1, out + static_cast<std::size_t>(r) * width_);
  }
  return true;
}

bool KLTPatch::sampleCleared(const ImageGREY& image, double px, double py) {
  if (!sample(image, px, py)) {
    std::fill(pixels_.begin(), pixels_.end(), 0.0f);
    return false;
  }
  float* out = pixels_.data();
  const std::size_t w = static_cast<std::size_t>(width_);
  // The region was just clipped to the patch, so it can divide the buffer: the rows above it, the
  // columns beside it, and the rows below it.
  std::fill(out, out + static_cast<std::size_t>(regionY0) * w, 0.0f);
  for (int r = regionY0; r < regionY1; ++r) {
    float* row = out + static_cast<std::size_t>(r) * w;
    std::fill(row, row + regionX0, 0.0f);
    std::fill(row + regionX1, row + w, 0.0f);
  }
  // Runs to the end of the buffer rather than to the last row, which clears the spare elements
  // behind the patch as well.
  std::fill(out + static_cast<std::size_t>(regionY1) * w, out + pixels_.size(), 0.0f);
  return true;
}

bool KLTPatch::sampleBI(const ImageGREY& image, double px, double py, double brightness, double contrast) {
  gradientsValid_ = false;
  const ImageView view = viewOf(image);
  const Clip clip = clipRegion(*this, view, px, py);
  // Nothing to sample is no failure here: the result is still true and the pixel values stay as
  // they were.
  if (!clip.ok) return true;
  const Weights w = weightsOf(clip.fx, clip.fy);
  for (int r = regionY0; r < regionY1; ++r) {
    const uint8_t* top = view.data + (clip.startY + r) * view.width + clip.startX;
    float* row = pixels_.data() + static_cast<std::size_t>(r) * width_;
    bilinearRow(top, top + view.width, w, regionX0, regionX1, row);
    // The mapping follows the interpolation, so the limits 0 and 255 apply to the interpolated
    // value and not to its four neighbours.
    for (int c = regionX0; c < regionX1; ++c) row[c] = mapBI(row[c], brightness, contrast);
  }
  return true;
}

void KLTPatch::sampleMasked(const ImageGREY& image, KLTPatch& mask, uint8_t maskValue, double px, double py) {
  gradientsValid_ = false;
  // A patch cannot be its own mask, because clearing the mask would wipe the samples. Such a call
  // only marks the gradients invalid.
  if (&mask == this) return;
  if (mask.halfLeft_ != halfLeft_ || mask.halfRight_ != halfRight_ || mask.halfUp_ != halfUp_ ||
      mask.halfDown_ != halfDown_)
    mask.resize(static_cast<uint32_t>(halfLeft_), static_cast<uint32_t>(halfRight_), static_cast<uint32_t>(halfUp_),
                static_cast<uint32_t>(halfDown_));
  // Both patches now have the same extents, so a single row offset serves both buffers further
  // down.
  mask.gradientsValid_ = false;
  const ImageView view = viewOf(image);
  const Clip clip = clipRegion(*this, view, px, py);
  std::fill(mask.pixels_.begin(), mask.pixels_.end(), 0.0f);
  // Mask values and region are set before the test of ok, so that after a failed clip the mask is
  // all zeros and its region still agrees with this patch's.
  mask.setRegion(regionX0, regionX1, regionY0, regionY1);
  if (!clip.ok) return;
  const Weights w = weightsOf(clip.fx, clip.fy);
  for (int r = regionY0; r < regionY1; ++r) {
    const uint8_t* top = view.data + (clip.startY + r) * view.width + clip.startX;
    const uint8_t* bottom = top + view.width;
    const std::size_t offset = static_cast<std::size_t>(r) * width_;
    bilinearRow(top, bottom, w, regionX0, regionX1, pixels_.data() + offset);
    float* maskRow = mask.pixels_.data() + offset;
    for (int c = regionX0; c < regionX1; ++c) {
      // All four neighbours count whatever their weight. At an integer position a pixel is
      // therefore masked even when only its right neighbour, which adds nothing to the value,
      // holds maskValue.
      const bool masked = top[c] == maskValue || top[c + 1] == maskValue || bottom[c] == maskValue ||
                          bottom[c + 1] == maskValue;
      maskRow[c] = masked ? 0.0f : 1.0f;
    }
  }
}

// The mark rule: every region pixel whose warped position lies outside the
// image becomes −1; the result says whether any pixel changed validity.
template <typename Position, typename Store>
bool KLTPatch::sampleMarked(const ImageGREY& image, Position position, Store store) {
  // The region is used as it stands and never clipped here. Since the previous contents decide
  // whether a pixel changed, the result compares this call with whatever filled the patch before
  // it, such as the previous iteration.
  gradientsValid_ = false;
  if (regionX0 >= regionX1 || regionY0 >= regionY1) return false;
  const ImageView view = viewOf(image);
  bool changed = false;
  for (int r = regionY0; r < regionY1; ++r) {
    for (int c = regionX0; c < regionX1; ++c) {
      float x = 0.0f, y = 0.0f;
      position(static_cast<double>(c - halfLeft_), static_cast<double>(r - halfUp_), x, y);
      float& value = pixels_[static_cast<std::size_t>(r) * width_ + c];
      // The position has been narrowed to single precision before this test. A coordinate that is
      // not a number fails it, so the pixel is marked instead of being read.
      const bool valid = x >= 0.0f && y >= 0.0f && x <= static_cast<float>(view.width - 1) &&
                         y <= static_cast<float>(view.height - 1);
      // The mark cannot be confused with a sample: interpolated grey values are not negative, and
      // the brightness and contrast mapping cuts off at 0.
      const bool wasInvalid = value == -1.0f;
      if (valid) {
        const float X = std::floor(x), Y = std::floor(y);
        value = store(bilinearSkipping(view, static_cast<int64_t>(X), static_cast<int64_t>(Y), x - X, y - Y));
        if (wasInvalid) changed = true;
      } else {
        value = -1.0f;
        if (!wasInvalid) changed = true;
      }
    }
  }
  return changed;
}

bool KLTPatch::sampleScale(const ImageGREY& image, double cx, double cy, double sx, double sy) {
  return sampleMarked(
      image,
      [&](double dx, double dy, float& x, float& y) {
        // The offset is scaled, not the centre: with cx = 50, sx = 1.5 and dx = -10 the sample
        // lies at x = 35.
        x = static_cast<float>(cx + sx * dx);
        y = static_cast<float>(cy + sy * dy);
      },
      [](float v) { return v; });
}

bool KLTPatch::sampleAffine(const ImageGREY& image, const double* A, double cx, double cy) {
  return sampleMarked(
      image,
      [&](double dx, double dy, float& x, float& y) {
        // The first two entries give x and the last two give y, so 1, 0, 0, 1 leaves the patch
        // unwarped.
        x = static_cast<float>(cx + A[0] * dx + A[1] * dy);
        y = static_cast<float>(cy + A[2] * dx + A[3] * dy);
      },
      [](float v) { return v; });
}

bool KLTPatch::sampleAffineBI(const ImageGREY& image, const double* A, double cx, double cy, double brightness,
                              double contrast) {
  return sampleMarked(
      image,
      [&](double dx, double dy, float& x, float& y) {
        x = static_cast<float>(cx + A[0] * dx + A[1] * dy);
        y = static_cast<float>(cy + A[2] * dx + A[3] * dy);
      },
      [&](float v) { return mapBI(v, brightness, contrast); });
}

bool KLTPatch::sampleAffineBIInside(const ImageGREY& image, const double* A, double cx, double cy,
                                    double brightness, double contrast) {
  gradientsValid_ = false;
  const ImageView view = viewOf(image);
  // Everything is narrowed before the corner test, so the test and the warp handed to the row
  // sampler use the same single-precision numbers.
  const float a0 = static_cast<float>(A[0]), a1 = static_cast<float>(A[1]);
  const float a2 = static_cast<float>(A[2]), a3 = static_cast<float>(A[3]);
  const float fcx = static_cast<float>(cx), fcy = static_cast<float>(cy);
  const float maxX = static_cast<float>(view.width - 1), maxY = static_cast<float>(view.height - 1);
  auto inside = [&](float x, float y) { return x >= 0.0f && y >= 0.0f && x <= maxX && y <= maxY; };
  const float cornersX[2] = {static_cast<float>(-halfLeft_), static_cast<float>(halfRight_)};
  const float cornersY[2] = {static_cast<float>(-halfUp_), static_cast<float>(halfDown_)};
  for (float dy : cornersY)
    for (float dx : cornersX) {
      const float x = fcx + a0 * dx + a1 * dy;
      const float y = fcy + a2 * dx + a3 * dy;
      // An affine warp turns the patch into a parallelogram, so its four corners bound every
      // pixel. Asking for one more pixel to the right and below leaves room for the bilinear
      // neighbours. A refusal keeps pixels and region as they were, though the gradients are
      // already marked invalid.
      if (!inside(x, y) || !inside(x + 1.0f, y + 1.0f)) return false;
    }
  resetRegion();
  const KLTDetail::AffineWarp warp{a0, a1, a2, a3, fcx, fcy, static_cast<float>(brightness),
                                   static_cast<float>(contrast)};
  const KLTDetail::GreyView grey{view.data, view.width, view.height};
  for (int r = 0; r < height_; ++r)
    KLTDetail::affineBIRowInside(grey, warp, halfLeft_, static_cast<float>(r - halfUp_), width_,
                                 pixels_.data() + static_cast<std::size_t>(r) * width_);
  return true;
}

bool KLTPatch::sampleRotationBI(const ImageGREY& image, double cx, double cy, double theta, double brightness,
                                double contrast) {
  gradientsValid_ = false;
  const ImageView view = viewOf(image);
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  auto position = [&](double dx, double dy, double& x, double& y) {
    // Rows grow downwards, so a positive angle turns the patch from the x axis towards larger y:
    // at a quarter turn the offset (10, 0) lands ten rows below the centre.
    x = cx + cosT * dx - sinT * dy;
    y = cy + sinT * dx + cosT * dy;
  };
  const double cornersX[2] = {static_cast<double>(-halfLeft_), static_cast<double>(halfRight_)};
  const double cornersY[2] = {static_cast<double>(-halfUp_), static_cast<double>(halfDown_)};
  for (double dy : cornersY)
    for (double dx : cornersX) {
      double x = 0.0, y = 0.0;
      position(dx, dy, x, y);
      // All corners are tested before anything is written, so on false the old samples and region
      // remain.
      if (!insideImage(view, x, y)) return false;
    }
  // The region is reset only after the test, because from here on every pixel of the patch is
  // written.
  resetRegion();
  for (int r = 0; r < height_; ++r) {
    float* row = pixels_.data() + static_cast<std::size_t>(r) * width_;
    for (int c = 0; c < width_; ++c) {
      double x = 0.0, y = 0.0;
      position(static_cast<double>(c - halfLeft_), static_cast<double>(r - halfUp_), x, y);
      // The rotated patch is the convex hull of its corners; the clamp only
      // absorbs rounding at the border.
      row[c] = clampedBI(view, x, y, brightness, contrast);
    }
  }
  return true;
}

// Applies the same marking rule as sampleMarked, but keeps the position in double precision and
// reads through bilinearBounded. There is no centre argument: the patch centre lands wherever H
// maps the offset (0, 0). The sign of w is not tested, only the resulting position.
bool KLTPatch::sampleProjective(const ImageGREY& image, const double* H) {
  gradientsValid_ = false;
  if (regionX0 >= regionX1 || regionY0 >= regionY1) return false;
  const ImageView view = viewOf(image);
  bool changed = false;
  for (int r = regionY0; r < regionY1; ++r)
    for (int c = regionX0; c < regionX1; ++c) {
      double x = 0.0, y = 0.0;
      KLTDetail::projectOffset(H, static_cast<double>(c - halfLeft_), static_cast<double>(r - halfUp_), x, y);
      float& value = pixels_[static_cast<std::size_t>(r) * width_ + c];
      const bool wasInvalid = value == -1.0f;
      if (insideImage(view, x, y)) {
        const double X = std::floor(x), Y = std::floor(y);
        value = bilinearBounded(view, static_cast<int64_t>(X), static_cast<int64_t>(Y), static_cast<float>(x - X),
                                static_cast<float>(y - Y));
        if (wasInvalid) changed = true;
      } else {
        value = -1.0f;
        if (!wasInvalid) changed = true;
      }
    }
  return changed;
}

bool KLTPatch::sampleProjectiveInside(const ImageGREY& image, const double* H) {
  return sampleProjectiveInside(image, H, nullptr);
}

// Gathers the statistics while sampling, which spares a second pass over the region. On false,
// mean and variance are not written.
bool KLTPatch::sampleProjectiveInside(const ImageGREY& image, const double* H, double& mean, double& variance) {
  KLTDetail::PatchMoments moments;
  if (!sampleProjectiveInside(image, H, &moments)) return false;
  moments.finish(mean, variance);
  return true;
}

bool KLTPatch::sampleProjectiveInside(const ImageGREY& image, const double* H, KLTDetail::PatchMoments* moments) {
  gradientsValid_ = false;
  const ImageView view = viewOf(image);
  const double cornersX[2] = {static_cast<double>(-halfLeft_), static_cast<double>(halfRight_)};
  const double cornersY[2] = {static_cast<double>(-halfUp_), static_cast<double>(halfDown_)};
  for (double dy : cornersY)
    for (double dx : cornersX)
      if (!(KLTDetail::projectiveW(H, dx, dy) > 0.0)) return false;
  for (double dy : cornersY)
    for (double dx : cornersX) {
      double x = 0.0, y = 0.0;
      KLTDetail::projectOffset(H, dx, dy, x, y);
      // The corners of the whole patch must fit, even when the region is smaller.
      if (!insideImage(view, x, y)) return false;
    }
  // With w > 0 at the corners the mapped patch is the convex hull of the
  // mapped corners; the clamp only absorbs rounding at the border.
  const KLTDetail::GreyView grey{view.data, view.width, view.height};
  // Only the region is written. Rows go in ascending order, so the moments are summed in the order
  // of a later pass over the region.
  for (int r = regionY0; r < regionY1; ++r)
    KLTDetail::projectiveRowInside(grey, H, halfLeft_, static_cast<double>(r - halfUp_), regionX0, regionX1,
                                   pixels_.data() + static_cast<std::size_t>(r) * width_, moments);
  return true;
}

bool KLTPatch::sampleProjectiveBIInside(const ImageGREY& image, const double* H, double brightness,
                                        double contrast) {
  gradientsValid_ = false;
  // Refuses a mirrored or collapsed axis, and entries that are not numbers, before any corner is
  // projected.
  if (!(H[0] > 0.0) || !(H[4] > 0.0)) return false;
  const ImageView view = viewOf(image);
  const double cornersX[2] = {static_cast<double>(-halfLeft_), static_cast<double>(halfRight_)};
  const double cornersY[2] = {static_cast<double>(-halfUp_), static_cast<double>(halfDown_)};
  for (double dy : cornersY)
    for (double dx : cornersX) {
      double x = 0.0, y = 0.0;
      KLTDetail::projectOffset(H, dx, dy, x, y);
      if (!insideImage(view, x, y)) return false;
    }
  // Without a test of w between the corners an inner pixel may map outside
  // the corners' hull; such a position is read at the nearest border pixel.
  for (int r = regionY0; r < regionY1; ++r) {
    float* row = pixels_.data() + static_cast<std::size_t>(r) * width_;
    for (int c = regionX0; c < regionX1; ++c) {
      double x = 0.0, y = 0.0;
      KLTDetail::projectOffset(H, static_cast<double>(c - halfLeft_), static_cast<double>(r - halfUp_), x, y);
      // Unlike the marking samplers this writes a grey value between 0 and 255 to every region
      // pixel, so no -1 appears here.
      row[c] = clampedBI(view, x, y, brightness, contrast);
    }
  }
  return true;
}

bool isInImage(const ImageGREY& image, double x, double y, int32_t border) {
  if (image.getPixelCount() == 0) return false;
  // In floating point the upper limit may turn negative without wrapping. For a width of 100 and a
  // border of 2, x may run from 2 to 97 inclusive; an image only 4 wide would need 2 <= x <= 1, so
  // every position is refused.
  const double W = static_cast<double>(image.getWidth()), H = static_cast<double>(image.getHeight());
  return border <= x && x <= W - 1 - border && border <= y && y <= H - 1 - border;
}

}  // namespace KRV
