/*
 * Turns the intensity profile across each projected control point into edge hypotheses. For every
 * point a window is sampled along the normal, optionally log scaled, and differentiated; local
 * extrema of the gradient that reach the acceptance threshold become candidates with a position, a
 * strength and a weight. Depending on the mode, all candidates stay or they are reduced to the
 * strongest or the closest one. The window and the buffers are reused from point to point, so each
 * step must overwrite whatever the previous point left in them.
 */
#include "EdgeTracker/KRVLineHypothesisGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "EdgeTracker/KRVPixelLineWindow.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/EdgeTracker/KRVLineHypothesisGenerator";

// Not-a-number comes out as 0, because std::max keeps its first argument when the comparison
// fails.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Bit k set where g[k] is a candidate peak: |g[k]| >= acceptance (never for
// not-a-number) and the differences d1 = g[k] - g[k - 1], d2 = g[k + 1] - g[k]
// have d1 * d2 <= 0 and are not both 0; for k < count <= 32. Reads g[-1] and
// up to g[count + 3].
uint32_t peakSamples(const float* g, int32_t count, float acceptance) {
  // A plateau counts at both of its ends: for 10, 60, 60, 10 each 60 has one zero difference, so
  // both bits are set. Samples in the middle of a longer plateau have two zero differences and are
  // dropped.
  uint32_t bits = 0;
#if defined(__SSE2__)
  // Clearing the sign bit gives the absolute value of each lane.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 limit = _mm_set1_ps(acceptance), zero = _mm_setzero_ps();
  for (int32_t k = 0; k < count; k += 4) {
    const __m128 v = _mm_loadu_ps(g + k);
    const __m128 d1 = _mm_sub_ps(v, _mm_loadu_ps(g + k - 1));
    const __m128 d2 = _mm_sub_ps(_mm_loadu_ps(g + k + 1), v);
    const __m128 strong = _mm_cmpge_ps(_mm_and_ps(v, magnitude), limit);
    const __m128 turning = _mm_cmple_ps(_mm_mul_ps(d1, d2), zero);
    const __m128 flat = _mm_and_ps(_mm_cmpeq_ps(d1, zero), _mm_cmpeq_ps(d2, zero));
    bits |= uint32_t(_mm_movemask_ps(_mm_andnot_ps(flat, _mm_and_ps(strong, turning)))) << k;
  }
#else
  for (int32_t k = 0; k < count; ++k) {
    const float d1 = g[k] - g[k - 1], d2 = g[k + 1] - g[k];
    const bool peak = std::fabs(g[k]) >= acceptance && d1 * d2 <= 0.0f && !(d1 == 0.0f && d2 == 0.0f);
    bits |= uint32_t(peak) << k;
  }
#endif
  // The last group of four may run past count, so its surplus bits are cut off. A shift by 32
  // would be undefined, hence the separate case.
  return count == 32 ? bits : bits & ((1u << count) - 1u);
}

// The candidates of one window: every local extremum of the signed gradient
// profile at or above the acceptance threshold, from the negative to the
// positive side of the normal.
void findCandidates(const PixelLineWindow& window, std::vector<float>& gradient,
                    const LineHypothesisGenerator::Settings& settings, float acceptance,
                    std::vector<LineControlPointHypothesis>& out) {
  out.clear();
  const int32_t first = window.firstPixel, last = window.lastPixel;
  // Only first + 2 ... last - 2 are written and read; the screen below reads
  // up to four values past last - 3.
  gradient.resize(std::size_t(last - 1) + 3);
  // The gradient kernel reaches two samples to each side, so it can start only at first + 2 and
  // must end at last - 2.
  window.gradients(first + 2, last - 2, gradient.data());
  const float T = settings.gradientThreshold, tol = settings.thresholdTolerance;
  const auto candidate = [&](int32_t i) {
    const float g = gradient[std::size_t(i)];
    LineControlPointHypothesis h;
    PixelLineWindow::Point2d p;
    if (settings.subPixelPeaks) {
      const double gm = gradient[std::size_t(i - 1)], g0 = g, gp = gradient[std::size_t(i + 1)];
      // The vertex of the parabola through the three gradients lies at i + (gm - gp) / (2c). For
      // 40, 60, 50 at i = 10, c is -30 and the position 10.17. A candidate's two differences never
      // have the same sign nor are both zero, so c is not 0 and the shift stays within half a
      // sample.
      const double c = gm - 2.0 * g0 + gp;
      p = window.positionAtFraction((double(i) * c + (gm - gp) * 0.5) / c);
    } else {
      p = window.positionAtD(i);
    }
    h.x = p[0];
    h.y = p[1];
    h.gradientValue = std::fabs(g);
    // The weight climbs linearly from 0 at T * (1 - tol) over 0.5 at T to 1 at T * (1 + tol). With
    // T = 50 and tol = 0.2, a gradient of 45 gets 0.25 and one of 60 gets 1.
    h.weight = tol <= 0.0f ? 1.0 : double(clamp01((std::fabs(g) - T) / (2.0f * tol * T) + 0.5f));
    out.push_back(h);
  };
  // The peak test needs a gradient on either side, which costs one more index at each end. A
  // window with last - first = 6 therefore has exactly one index to test.
  const int32_t from = first + 3, to = last - 3;
  // The peaks of 32 indices at a time, then their hypotheses in order.
  for (int32_t base = from; base <= to; base += 32) {
    const int32_t count = std::min<int32_t>(32, to - base + 1);
    uint32_t peaks = peakSamples(gradient.data() + base, count, acceptance);
    while (peaks != 0) {
      candidate(base + int32_t(__builtin_ctz(peaks)));
      // Clears the lowest set bit, so the peaks are visited in ascending index order.
      peaks &= peaks - 1;
    }
  }
}

void reduceCandidates(std::vector<LineControlPointHypothesis>& candidates, int mode,
                      const LineHypothesisGenerator::Settings& settings, const LineControlPointCorrespondency& point) {
  if (candidates.empty()) return;
  if (mode == LineHypothesisGenerator::STRONGEST) {
    // The strict comparison keeps the earlier candidate on a tie, the one nearer the negative side
    // of the normal.
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k)
      if (candidates[k].gradientValue > candidates[best].gradientValue) best = k;
    const float M = candidates[best].gradientValue;
    float second = 0.0f;
    for (std::size_t k = 0; k < candidates.size(); ++k)
      if (k != best) second = std::max(second, candidates[k].gradientValue);
    LineControlPointHypothesis h = candidates[best];
    const float tol = settings.thresholdTolerance;
    // An ambiguous winner loses weight according to its lead over the runner-up. With a threshold
    // of 50 and tol = 0.2 the divisor is 30, so 90 against 75 halves the weight and a tie makes it
    // 0. A lone candidate is compared with 0.
    if (tol > 0.0f) h.weight *= double(clamp01((M - second) / (settings.gradientThreshold * 3.0f * tol)));
    candidates.assign(1, h);
  } else if (mode == LineHypothesisGenerator::CLOSEST) {
    const auto distance = [&point](const LineControlPointHypothesis& h) {
      return std::hypot(h.x - point.imagePoint()[0], h.y - point.imagePoint()[1]);
    };
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k)
      if (distance(candidates[k]) < distance(candidates[best])) best = k;
    // The copy is needed because assign must not receive a reference into the vector it
    // overwrites.
    const LineControlPointHypothesis h = candidates[best];
    candidates.assign(1, h);
  }
}

}  // namespace

Enum makeHypothesisModeEnum() {
  // The ids must equal the HypothesisMode enumerators, since generateHypotheses compares getId()
  // with them.
  Enum e;
  e.add(0, "MULTIPLE", "Keep multiple hypotheses for pose estimation (default).");
  e.add(1, "STRONGEST", "Use only one hypothesis with the strongest gradient value.");
  e.add(2, "CLOSEST", "Use only one hypothesis which is closest to the projected sample point.");
  e.set(0);
  return e;
}

LineHypothesisGenerator::Settings::Settings() : hypothesisMode(makeHypothesisModeEnum()) {}

int32_t LineHypothesisGenerator::searchLength(const Settings& settings, const Image& image) {
  const int32_t m = std::min(int32_t(image.getWidth()), int32_t(image.getHeight()));
  const int32_t v = int32_t(double(settings.searchLengthRelative) * double(m));
  // Three is the least half length that can yield a candidate: it gives 7 samples, just enough for
  // one tested index. A 640 x 480 image with the default fraction gives 480 * 0.0625 = 30.
  return v >= 4 ? v : 3;
}

int32_t LineHypothesisGenerator::checkBorderVoidRange(const Settings& settings, const Image& image) {
  // The limit is the largest float below 2^31, so the conversion to int32_t cannot overflow.
  if (settings.borderVoidRange > 1.0f) return int32_t(std::min(settings.borderVoidRange, 2147483520.0f));
  const int32_t width = int32_t(image.getWidth()), height = int32_t(image.getHeight());
  const float p = float(std::min(width, height)) * settings.borderVoidRange;
  const int32_t range = int32_t(double(p) + 0.5);
  if (!(width / 2 > range && height / 2 > range))
    Log::the().logMessage("BorderVoidRange covers the complete image\n", LOG_WARNING, kSource, 312);
  return range;
}

void LineHypothesisGenerator::generateHypotheses(const Image& image, const LineControlPointList& points,
                                                 const Settings& settings) {
  // Called only for its warning; the returned range is not used here.
  checkBorderVoidRange(settings, image);
  const auto* grey = dynamic_cast<const ImageGREY*>(&image);
  const auto* color = dynamic_cast<const ImageRGB*>(&image);
  if (points.empty()) return;
  if (!grey && !color) throw InternalError("Unsupported image type");
  const int32_t L = searchLength(settings, image);
  const float acceptance = (1.0f - settings.thresholdTolerance) * settings.gradientThreshold;
  const int mode = settings.hypothesisMode.getId();
  // One window, gradient buffer and candidate list serve every point.
  PixelLineWindow window;
  std::vector<float> gradient;
  std::vector<LineControlPointHypothesis> candidates;
  for (LineControlPointCorrespondency* point : points) {
    const auto& c = point->imagePoint();
    const auto& d = point->direction2D();
    if (grey)
      window.sampleGrey(c[0], c[1], d[0], d[1], *grey, L);
    else
      window.sampleColor(c[0], c[1], d[0], d[1], *color, L);
    if (settings.logScaling) window.applyLogScaling();
    // Fewer than 7 valid samples leave no index to test, and findCandidates relies on this check
    // for its index arithmetic. The old hypotheses must still go.
    if (window.lastPixel - window.firstPixel <= 5) {
      point->hypotheses().clear();
      continue;
    }
    if (mode != STRONGEST && mode != CLOSEST) {
      // Every candidate stays: they are found straight into the point's list.
      findCandidates(window, gradient, settings, acceptance, point->hypotheses());
      continue;
    }
    findCandidates(window, gradient, settings, acceptance, candidates);
    reduceCandidates(candidates, mode, settings, *point);
    point->hypotheses().assign(candidates.begin(), candidates.end());
  }
}

}  // namespace KRV
