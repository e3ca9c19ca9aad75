/*
 * Samples an image along the normal of a line into an array of 2L + 1 values and works on that
 * profile. Index L (midPoint) is the centre and higher indices lie further along the normal;
 * firstPixel and lastPixel bound the part that was really sampled, and everything outside it stays
 * 0. A sampling call has to come first, since it sets the geometry, the valid range and the flag
 * that tells the gradient code whether to read grey or colour values. The profile can then be log
 * scaled, differentiated, compared with another window, mapped back to image positions or
 * serialised.
 */
#include "EdgeTracker/KRVPixelLineWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Base/KRVCpuFeatures.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

#if defined(__x86_64__) && defined(__GNUC__)
// Only the functions marked with the avx2 target use these instructions; the rest of the file is
// built for the ordinary target. That is why sampleGrey must ask the processor at run time before
// it calls them.
#define KW_LINE_WINDOW_AVX2 1
#include <immintrin.h>
#endif

namespace KRV {

namespace {

// Samples keep this many pixels away from every image border.
constexpr int64_t kBorder = 5;
// 255 / ln 256: maps 0 ... 255 onto 0 ... 255.
constexpr double kLogScale = 45.98590442833571;
// Bytes of one INT32 and one FLOAT element of the binary serialiser.
constexpr int64_t kElementBytes = 6;

// The upper left pixel of a 2 x 2 neighbourhood as an offset into the pixel array, with the
// fractions towards the right and lower neighbours.
struct Bilinear {
  int64_t index;
  float fx, fy;
};

// Pixel centres lie at half coordinates, hence the shift by 0.5. For p = (10.75, 20.5) and width
// 640 the result is index 20 * 640 + 10 = 12810 with fx = 0.25 and fy = 0. The casts truncate,
// which equals rounding down only for non-negative values; positions accepted by inside() ensure
// that.
Bilinear bilinearAt(const PixelLineWindow::Point2f& p, int64_t width) {
  const float x = p[0] - 0.5f;
  const float y = p[1] - 0.5f;
  const int32_t ix = static_cast<int32_t>(x);
  const int32_t iy = static_cast<int32_t>(y);
  return {int64_t(iy) * width + ix, x - float(ix), y - float(iy)};
}

// Blends along x in both rows, then along y. It reads the pixels at index + 1, index + width and
// index + width + 1 even when a fraction is 0, so the position must have neighbours to the right
// and below. A change to the order of operations has to be repeated in greyAt8, or the two grey
// walks no longer agree.
template <typename Channel>
float interpolate(const Bilinear& b, int64_t width, Channel channel) {
  const float top = channel(b.index) * (1.0f - b.fx) + channel(b.index + 1) * b.fx;
  const float bottom = channel(b.index + width) * (1.0f - b.fx) + channel(b.index + width + 1) * b.fx;
  return top * (1.0f - b.fy) + bottom * b.fy;
}

// Bilinear grey value at p of an image with this pixel array and width.
inline float greyAt(const PixelGREY* pixels, int64_t width, const PixelLineWindow::Point2f& p) {
  return interpolate(bilinearAt(p, width), width, [pixels](int64_t k) { return float(pixels[k].value); });
}

// The upper limits are exclusive: in an image 640 wide, x may run from 5 to just below 635. A
// not-a-number coordinate fails the comparisons and counts as outside, as does every position in
// an image at most 10 pixels wide or high.
bool inside(const PixelLineWindow::Point2f& p, int64_t width, int64_t height) {
  return p[0] >= float(kBorder) && p[0] < float(width - kBorder) && p[1] >= float(kBorder) &&
         p[1] < float(height - kBorder);
}

#if defined(KW_LINE_WINDOW_AVX2)
// Eight lanes of greyAt: the same single precision operations in the same
// order per lane (the compiler fuses no multiply and add: AVX2 brings no FMA).
// Only the lanes of `mask` read pixels; they must lie inside the valid area.
[[gnu::target("avx2")]] inline __m256 greyAt8(const PixelGREY* pixels, __m256i width, __m256 x, __m256 y,
                                              __m256i mask) {
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
  const __m256 xs = _mm256_sub_ps(x, half), ys = _mm256_sub_ps(y, half);
  // Truncates towards zero just like the casts in bilinearAt.
  const __m256i ix = _mm256_cvttps_epi32(xs), iy = _mm256_cvttps_epi32(ys);
  const __m256 fx = _mm256_sub_ps(xs, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(ys, _mm256_cvtepi32_ps(iy));
  const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(iy, width), ix);
  // Four bytes from each neighbour pair's left pixel; the lower two are the pair.
  const int* base = reinterpret_cast<const int*>(pixels);
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(0xff);
  // The scale of 1 makes the index a byte offset, so this relies on PixelGREY being one byte. Each
  // lane loads four bytes though it needs two; the border kept by the valid area leaves room for
  // the extra ones at the end of a row. Lanes outside the mask read no memory and yield 0.
  const __m256i top = _mm256_mask_i32gather_epi32(zero, base, index, mask, 1);
  const __m256i bottom = _mm256_mask_i32gather_epi32(zero, base, _mm256_add_epi32(index, width), mask, 1);
  const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(top, byte));
  // On this little-endian platform the right neighbour is the second lowest byte.
  const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(top, 8), byte));
  const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(bottom, byte));
  const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(bottom, 8), byte));
  const __m256 gx = _mm256_sub_ps(one, fx);
  const __m256 upper = _mm256_add_ps(_mm256_mul_ps(p00, gx), _mm256_mul_ps(p10, fx));
  const __m256 lower = _mm256_add_ps(_mm256_mul_ps(p01, gx), _mm256_mul_ps(p11, fx));
  return _mm256_add_ps(_mm256_mul_ps(upper, _mm256_sub_ps(one, fy)), _mm256_mul_ps(lower, fy));
}

// The lanes of the low `count` bits as a mask vector.
[[gnu::target("avx2")]] inline __m256i laneMask(unsigned bits) {
  // Each lane tests its own bit: for bits = 7, lanes 0 to 2 become all ones and the others 0.
  const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits)), lane), lane);
}

// The bits of the lanes inside the valid area of the image.
[[gnu::target("avx2")]] inline unsigned insideBits(__m256 x, __m256 y, __m256 low, __m256 highX, __m256 highY) {
  // Ordered comparisons are false for not-a-number, so these limits agree with inside().
  const __m256 in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, low, _CMP_GE_OQ), _mm256_cmp_ps(x, highX, _CMP_LT_OQ)),
                                  _mm256_and_ps(_mm256_cmp_ps(y, low, _CMP_GE_OQ), _mm256_cmp_ps(y, highY, _CMP_LT_OQ)));
  return unsigned(_mm256_movemask_ps(in));
}

// The lanes a pass samples of its next group of eight steps: those of the
// `left` steps still due, up to its first step outside the valid area (`in`
// holds the steps inside), whose lane is then `stop` and which ends the pass.
// `left` drops by the group, or to 0 where the pass ends.
inline unsigned groupLanes(int64_t& left, unsigned in, int& stop) {
  // With 20 steps left and all eight inside, the result is 0xff and left becomes 12. If only lane
  // 3 is outside, stop becomes 3, left 0 and the result 7: lanes 4 to 7 are dropped although they
  // are inside. The caller must preset stop to 8, because it is written only when the pass ends
  // early.
  const int valid = int(std::min<int64_t>(left, 8));
  const unsigned due = (1u << valid) - 1u;
  left -= valid;
  // Lanes beyond the steps still due do not matter, so an outside position there does not count as
  // a stop.
  if ((in & due) == due) return due;
  stop = __builtin_ctz(~in & due);
  left = 0;
  return (1u << stop) - 1u;
}

// The grey walk of PixelLineWindow, eight steps of both passes at a time.
// The positions are the same running sums as the step-by-step walk (each
// pass adds or subtracts the normal once per step); a pass stops at its first
// position outside the valid area, whose lane and later ones are not sampled.
// `out` holds 2 * halfLength + 1 zeros; halfLength >= 0.
[[gnu::target("avx2")]] void walkGreyAVX2(const PixelGREY* pixels, int64_t width, int64_t height,
                                          const PixelLineWindow::Point2f& center,
                                          const PixelLineWindow::Point2f& normal, int32_t halfLength, float* out,
                                          int32_t& firstPixel, int32_t& lastPixel) {
  const __m256 low = _mm256_set1_ps(float(kBorder));
  const __m256 highX = _mm256_set1_ps(float(width - kBorder)), highY = _mm256_set1_ps(float(height - kBorder));
  const __m256i widthLanes = _mm256_set1_epi32(int32_t(width));
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const float nx = normal[0], ny = normal[1];
  // Both passes' positions (x, y forward, x, y backward) in one register;
  // subtracting the normal is adding its negation, bit for bit.
  __m128 position = _mm_setr_ps(center[0], center[1], center[0] - nx, center[1] - ny);
  const __m128 step = _mm_setr_ps(nx, ny, -nx, -ny);
  alignas(32) float sampled[8];
  // Steps left in each pass: L + 1 forward (indices L ...), L backward (L - 1 ... 0).
  int64_t forward = int64_t(halfLength) + 1, backward = halfLength;
  // Both passes advance together until neither has steps left. A pass that has ended still has its
  // positions computed, but its block below is skipped.
  for (int64_t s = 0; forward > 0 || backward > 0; s += 8) {
    __m128 at[8];
    for (int j = 0; j < 8; ++j) {
      at[j] = position;
      position = _mm_add_ps(position, step);
    }
    // Steps j and j + 4 side by side, then a 4 x 4 transpose in each half.
    const __m256 t0 = _mm256_set_m128(at[4], at[0]), t1 = _mm256_set_m128(at[5], at[1]);
    const __m256 t2 = _mm256_set_m128(at[6], at[2]), t3 = _mm256_set_m128(at[7], at[3]);
    // Each at[j] holds x and y forward, then x and y backward. The low unpack therefore collects
    // the forward pass in a and c, the high unpack the backward pass in b and d, and the shuffles
    // below separate x from y with the steps in lane order.
    const __m256 a = _mm256_unpacklo_ps(t0, t1), b = _mm256_unpackhi_ps(t0, t1);
    const __m256 c = _mm256_unpacklo_ps(t2, t3), d = _mm256_unpackhi_ps(t2, t3);
    if (forward > 0) {
      const __m256 x = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 y = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(3, 2, 3, 2));
      int stop = 8;
      const unsigned bits = groupLanes(forward, insideBits(x, y, low, highX, highY), stop);
      // Lane stop is the first one outside, so the last valid index is one before it. With
      // halfLength = 30, s = 8 and stop = 3, index 41 is outside and lastPixel becomes 40. Without
      // a stop the full range set by start() remains.
      if (stop < 8) lastPixel = int32_t(halfLength + s + stop - 1);
      if (bits != 0) {
        const __m256 v = greyAt8(pixels, widthLanes, x, y, laneMask(bits));
        float* to = out + halfLength + s;
        if (bits == 0xffu) {
          _mm256_storeu_ps(to, v);
        } else {
          _mm256_store_ps(sampled, v);
          // Only the sampled lanes are copied, since a full store could run past the array. For
          // halfLength = 30 the last forward group starts at index 54 and has 7 steps; an eighth
          // value would land at 61, one behind the end.
          for (int j = 0; bits >> j; ++j) to[j] = sampled[j];
        }
      }
    }
    if (backward > 0) {
      const __m256 x = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 y = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(3, 2, 3, 2));
      int stop = 8;
      const unsigned bits = groupLanes(backward, insideBits(x, y, low, highX, highY), stop);
      // The backward pass stops at index halfLength - 1 - s - stop, and the valid range begins one
      // above it. With halfLength = 30, s = 8 and stop = 3, index 18 is outside and firstPixel
      // becomes 19.
      if (stop < 8) firstPixel = int32_t(halfLength - s - stop);
      if (bits != 0) {
        const __m256 v = greyAt8(pixels, widthLanes, x, y, laneMask(bits));
        // Lane j is index L - 1 - s - j.
        float* from = out + halfLength - 1 - s;
        if (bits == 0xffu) {
          // Lane 0 belongs to the highest index of the group, so the lanes are reversed and stored
          // from seven places lower.
          _mm256_storeu_ps(from - 7, _mm256_permutevar8x32_ps(v, reverse));
        } else {
          _mm256_store_ps(sampled, v);
          for (int j = 0; bits >> j; ++j) from[-j] = sampled[j];
        }
      }
    }
  }
}
#endif

// Computes 2 * (v[i+1] - v[i-1]) + (v[i+2] - v[i-2]); the centre sample does not take part. The
// result is not normalised: a step from 0 to 10 gives 2 * 10 + 10 = 30 at the samples beside it.
// It is positive where the values rise with the index. The samples i - 2 to i + 2 must exist.
template <typename Values>
float kernel(const Values& v, int32_t i) {
  return 2 * v(i + 1) + (-2 * v(i - 1) - v(i - 2)) + v(i + 2);
}

void writeXY(XMLSupport& xml, const char* name, const PixelLineWindow::Point2f& p) {
  xml.addChild(name);
  xml.setAttributeValue("x", double(p[0]));
  xml.setAttributeValue("y", double(p[1]));
  xml.leaveElement();
}

void readXY(XMLSupport& xml, PixelLineWindow::Point2f& p) {
  // Starts from the present coordinates, so one that is not overwritten goes back unchanged.
  double x = p[0], y = p[1];
  xml.getAttributeValue("x", x);
  xml.getAttributeValue("y", y);
  p = {float(x), float(y)};
}

}  // namespace

PixelLineWindow::~PixelLineWindow() = default;

// The normal is the direction turned by a quarter: (1, 0) becomes (0, -1). It is not normalised,
// so the length of the direction is the spacing of the samples, and a unit vector gives steps of
// one pixel. The full range is set first; the walk only narrows it where it leaves the valid area.
void PixelLineWindow::start(double centerX, double centerY, double directionX, double directionY,
                            int32_t halfLength) {
  center = {float(centerX), float(centerY)};
  direction = {float(directionX), float(directionY)};
  normalDirection = {direction[1], -direction[0]};
  firstPixel = 0;
  lastPixel = 2 * halfLength;
  midPoint = halfLength;
}

template <typename SampleFunction>
void PixelLineWindow::walk(int32_t halfLength, int64_t width, int64_t height, SampleFunction sample) {
  // Runs from the centre outwards, first towards higher and then towards lower indices, and ends
  // each pass at its first position outside. Starting in the middle keeps the valid samples of a
  // pass contiguous and lets each pass set its own end of the range. If the centre itself is
  // outside, lastPixel becomes halfLength - 1, and the second pass still runs.
  if (halfLength < 0) return;
  Point2f p = center;
  for (int32_t i = 0; i <= halfLength; ++i) {
    if (!inside(p, width, height)) {
      lastPixel = halfLength + i - 1;
      break;
    }
    sample(halfLength + i, p);
    p[0] += normalDirection[0];
    p[1] += normalDirection[1];
  }
  if (halfLength < 1) return;
  // Begins one step away from the centre, which the first pass has already handled.
  p = {center[0] - normalDirection[0], center[1] - normalDirection[1]};
  for (int32_t i = halfLength - 1; i >= 0; --i) {
    if (!inside(p, width, height)) {
      firstPixel = i + 1;
      break;
    }
    sample(i, p);
    p[0] -= normalDirection[0];
    p[1] -= normalDirection[1];
  }
}

void PixelLineWindow::sampleGrey(double centerX, double centerY, double directionX, double directionY,
                                 const ImageGREY& image, int32_t halfLength) {
  isGrey = true;
  start(centerX, centerY, directionX, directionY, halfLength);
  // The zeros matter twice: they clear the previous profile, and they remain at indices the walk
  // does not reach. The size is computed in 64 bits so that doubling halfLength cannot overflow.
  values.assign(halfLength < 0 ? 0 : std::size_t(2 * int64_t(halfLength) + 1), 0.0f);
  const int64_t width = int64_t(image.getWidth()), height = int64_t(image.getHeight());
  const PixelGREY* pixels = image.getPixels();
  float* out = values.data();
#if defined(KW_LINE_WINDOW_AVX2)
  // The eight-lane walk indexes pixels with 32 bits.
  if (halfLength >= 0 && width * height < (int64_t(1) << 31) && cpuHasAVX2()) {
    walkGreyAVX2(pixels, width, height, center, normalDirection, halfLength, out, firstPixel, lastPixel);
    return;
  }
#endif
  // The step-by-step walk serves other platforms, processors without AVX2 and images too large for
  // 32-bit indices.
  walk(halfLength, width, height,
       [=](int32_t i, const Point2f& p) { out[i] = greyAt(pixels, width, p); });
}

void PixelLineWindow::sampleColor(double centerX, double centerY, double directionX, double directionY,
                                  const ImageRGB& image, int32_t halfLength) {
  // Directs the later gradient calls to colorValues instead of values.
  isGrey = false;
  start(centerX, centerY, directionX, directionY, halfLength);
  colorValues.assign(halfLength < 0 ? 0 : std::size_t(2 * int64_t(halfLength) + 1), Color{0.0f, 0.0f, 0.0f});
  walk(halfLength, int64_t(image.getWidth()), int64_t(image.getHeight()),
       [&](int32_t i, const Point2f& p) { colorValues[std::size_t(i)] = colorValueAt(p, image); });
}

// Also switches the window to grey, which affects later gradient calls. The position is not
// checked against the image border; the caller must keep it inside.
float PixelLineWindow::greyValueAt(const Point2f& p, const ImageGREY& image) {
  isGrey = true;
  return greyAt(image.getPixels(), int64_t(image.getWidth()), p);
}

PixelLineWindow::Color PixelLineWindow::colorValueAt(const Point2f& p, const ImageRGB& image) const {
  const int64_t width = int64_t(image.getWidth());
  const PixelRGB* pixels = image.getPixels();
  // One set of indices and fractions serves all three channels. As in greyValueAt, the position
  // must already lie inside the image with room for its neighbours.
  const Bilinear b = bilinearAt(p, width);
  return {interpolate(b, width, [pixels](int64_t k) { return float(pixels[k].r); }),
          interpolate(b, width, [pixels](int64_t k) { return float(pixels[k].g); }),
          interpolate(b, width, [pixels](int64_t k) { return float(pixels[k].b); })};
}

// For colour the channel with the largest magnitude wins and keeps its sign: red -80, green 30 and
// blue 60 give -80. On equal magnitudes blue goes before green, and either of them before red.
// Index i needs two samples on each side in the array.
float PixelLineWindow::gradientAt(int32_t i) const {
  if (isGrey) return kernel([this](int32_t k) { return values[std::size_t(k)]; }, i);
  const auto channel = [this, i](int c) {
    return kernel([this, c](int32_t k) { return colorValues[std::size_t(k)][std::size_t(c)]; }, i);
  };
  const float gR = channel(0), gG = channel(1), gB = channel(2);
  const float gGB = std::fabs(gG) > std::fabs(gB) ? gG : gB;
  return std::fabs(gR) > std::fabs(gGB) ? gR : gGB;
}

// The output is indexed like the samples, not from 0: out[from] to out[to] are written, so the
// buffer must reach index to.
void PixelLineWindow::gradients(int32_t from, int32_t to, float* out) const {
  if (!isGrey) {
    for (int32_t i = from; i <= to; ++i) out[i] = gradientAt(i);
    return;
  }
  const float* v = values.data();
  for (int32_t i = from; i <= to; ++i) out[i] = kernel([v](int32_t k) { return v[k]; }, i);
}

// Adding 1 before the logarithm keeps 0 at 0. The curve stretches dark values: 15 becomes 127.5,
// half of the scale, while 255 stays 255. The scaling works in place, so a second call would
// compress the profile again, and it has to precede the gradients.
void PixelLineWindow::applyLogScaling() {
  for (int32_t i = firstPixel; i <= lastPixel && i < int32_t(values.size()); ++i) {
    if (i < 0) continue;
    float& v = values[std::size_t(i)];
    v = float(std::log(double(v) + 1.0) * kLogScale);
  }
}

// Inverse of the index layout, also for fractions. With midPoint 30, centre (100, 50) and normal
// (0, -1), t = 32.5 is 2.5 steps along the normal and gives (100, 47.5).
PixelLineWindow::Point2f PixelLineWindow::positionAtFraction(float t) const {
  const float d = t - float(midPoint);
  return {d * normalDirection[0] + center[0], d * normalDirection[1] + center[1]};
}

namespace {

// The index offset of `pattern` laid on `index`, or false when its valid
// samples do not all fall inside `window`.
bool patternOffset(const PixelLineWindow& window, const PixelLineWindow& pattern, int32_t index, int64_t& offset) {
  const int64_t n = int64_t(pattern.lastPixel) - pattern.firstPixel + 1;
  if (n <= 0 || pattern.firstPixel < 0 || int64_t(pattern.lastPixel) >= int64_t(pattern.values.size())) return false;
  // The pattern's midPoint is laid on index. A pattern with midPoint 5 and valid samples 0 to 10,
  // placed at index 20, has offset 15 and covers 15 to 25.
  offset = int64_t(index) - pattern.midPoint;
  return pattern.firstPixel + offset >= 0 && pattern.lastPixel + offset < int64_t(window.values.size());
}

}  // namespace

float PixelLineWindow::meanSquaredDifference(const PixelLineWindow& pattern, int32_t index) const {
  int64_t o = 0;
  // Not-a-number marks a pattern that does not fit. It compares false with everything, so a search
  // for the minimum has to test for it explicitly.
  if (!patternOffset(*this, pattern, index, o)) return std::numeric_limits<float>::quiet_NaN();
  float sum = 0.0f;
  for (int32_t k = pattern.firstPixel; k <= pattern.lastPixel; ++k) {
    const float d = values[std::size_t(k + o)] - pattern.values[std::size_t(k)];
    sum += d * d;
  }
  // Differences of 1, -2 and 2 give 9 / 3 = 3; identical profiles give 0.
  return sum / float(pattern.lastPixel - pattern.firstPixel + 1);
}

float PixelLineWindow::normalizedCrossCorrelation(const PixelLineWindow& pattern, int32_t index) const {
  int64_t o = 0;
  if (!patternOffset(*this, pattern, index, o)) return std::numeric_limits<float>::quiet_NaN();
  const float n = float(pattern.lastPixel - pattern.firstPixel + 1);
  float ma = 0.0f, mb = 0.0f;
  for (int32_t k = pattern.firstPixel; k <= pattern.lastPixel; ++k) {
    ma += values[std::size_t(k + o)];
    mb += pattern.values[std::size_t(k)];
  }
  // Subtracting the means makes the score independent of a brightness offset between the profiles,
  // and the division at the end removes a contrast factor.
  ma /= n;
  mb /= n;
  float ab = 0.0f, aa = 0.0f, bb = 0.0f;
  for (int32_t k = pattern.firstPixel; k <= pattern.lastPixel; ++k) {
    const float a = values[std::size_t(k + o)] - ma;
    const float b = pattern.values[std::size_t(k)] - mb;
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  // The score is 1 for equal shapes and -1 for inverted ones, apart from rounding. If all
  // deviations of one profile are 0, this is 0 / 0 and yields not-a-number.
  return ab / std::sqrt(aa * bb);
}

// The element and attribute names must match those in read(). Each addChild is paired with a
// leaveElement, so Center, Direction, NormalDirection, Pixels and Values become siblings.
void PixelLineWindow::write(XMLSupport& xml) const {
  writeXY(xml, "Center", center);
  writeXY(xml, "Direction", direction);
  writeXY(xml, "NormalDirection", normalDirection);
  xml.addChild("Pixels");
  xml.setAttributeValue("firstPixel", firstPixel);
  xml.setAttributeValue("lastPixel", lastPixel);
  xml.setAttributeValue("midPoint", midPoint);
  xml.leaveElement();
  xml.addChild("Values");
  xml.setAttributeValue("size", uint64_t(values.size()));
  for (float v : values) {
    xml.addChild("Value");
    xml.setAttributeValue("val", double(v));
    xml.leaveElement();
  }
  xml.leaveElement();
}

// Elements are recognised by name, so their order does not matter and unknown ones are passed
// over. At both levels leaveElement is called only after hasChildren returned true.
void PixelLineWindow::read(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "Center") {
      readXY(xml, center);
    } else if (name == "Direction") {
      readXY(xml, direction);
    } else if (name == "NormalDirection") {
      readXY(xml, normalDirection);
    } else if (name == "Pixels") {
      xml.getAttributeValue("firstPixel", firstPixel);
      xml.getAttributeValue("lastPixel", lastPixel);
      xml.getAttributeValue("midPoint", midPoint);
    } else if (name == "Values" && xml.hasChildren()) {
      std::string child;
      while (xml.nextElement(child)) {
        double v = 0.0;
        if (child == "Value" && xml.getAttributeValue("val", v)) values.push_back(float(v));
      }
      xml.leaveElement();
    }
  }
  xml.leaveElement();
}

// The layout is a version number, three vectors of two floats, the three indices, the sample count
// and the samples. readBinary depends on exactly this order.
void PixelLineWindow::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt32(1);
  for (const Point2f* p : {&center, &direction, &normalDirection}) {
    out.writeFloat((*p)[0]);
    out.writeFloat((*p)[1]);
  }
  out.writeInt32(firstPixel);
  out.writeInt32(lastPixel);
  out.writeInt32(midPoint);
  out.writeInt32(int32_t(values.size()));
  for (float v : values) out.writeFloat(v);
}

void PixelLineWindow::readBinary(BinarySerializerInputStream& in) {
  if (in.readInt32() != 1) throw BinarySerializerError("PixelLineWindow::readBinary: No valid version ...");
  // Everything goes into a temporary first, so an exception on the way leaves this window
  // unchanged.
  PixelLineWindow read;
  for (Point2f* p : {&read.center, &read.direction, &read.normalDirection}) {
    (*p)[0] = in.readFloat();
    (*p)[1] = in.readFloat();
  }
  read.firstPixel = in.readInt32();
  read.lastPixel = in.readInt32();
  read.midPoint = in.readInt32();
  const int32_t count = in.readInt32();
  const int64_t remaining = int64_t(in.getSize()) - int64_t(in.getPosition());
  // The count is checked before the allocation, so a damaged stream cannot demand a huge array. A
  // count of 100 needs 600 remaining bytes; the product is formed in 64 bits and cannot overflow.
  if (count < 0 || int64_t(count) * kElementBytes > remaining)
    throw BinarySerializerError("PixelLineWindow::readBinary: invalid sample count " + std::to_string(count));
  read.values.resize(std::size_t(count));
  for (float& v : read.values) v = in.readFloat();
  // The stream has been read completely by now, and only plain assignments and a vector move
  // remain.
  center = read.center;
  direction = read.direction;
  normalDirection = read.normalDirection;
  firstPixel = read.firstPixel;
  lastPixel = read.lastPixel;
  midPoint = read.midPoint;
  values = std::move(read.values);
}

}  // namespace KRV
