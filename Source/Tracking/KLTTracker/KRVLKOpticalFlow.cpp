/*
 * Finds how far a template patch has moved in a new frame, by translation alone, working from the
 * coarsest shared pyramid level to the finest. trackFromImages cuts the template pyramid and
 * passes it to the virtual track; track and trackNormalized both hand over to trackTranslation, in
 * float and in double. That loop samples the frame into the member workPatch, sums
 * gradient-weighted differences over the region both patches cover, and solves a 2×2 system for
 * the next step. Since a run overwrites workPatch, one tracker object must not serve two runs at
 * the same time. The sums use eight lanes added in a fixed order, so that the vector forms agree
 * with each other.
 */
#include "KLTTracker/KRVLKOpticalFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTWarpRows.h"
#include "KLTTracker/KRVKLTWarpRowsKernels.h"

namespace KRV {

LKOpticalFlowBase::LKOpticalFlowBase() = default;

LKOpticalFlowBase::LKOpticalFlowBase(uint32_t maxIterations_, uint32_t maxLevels_, uint8_t minLevel_,
                                     float convergenceThreshold_)
    : convergenceThreshold(convergenceThreshold_), maxIterations(maxIterations_), maxLevels(maxLevels_),
      minLevel(minLevel_) {}

LKOpticalFlowBase::~LKOpticalFlowBase() = default;

// Works on the integer centre and the patch's half sizes. With half sizes of 10 and a width of
// 640, x = -10.5 floors to -11 and is outside (-11 + 10 < 0), x = -10 still touches column 0, x =
// 649.9 still touches column 639, and x = 650 is outside.
bool LKDetail::windowOutside(const KLTPatch& patch, double x, double y, int64_t width, int64_t height) {
  // NaN would make every comparison below false and so count as inside; this test has to come
  // first.
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  const double ix = std::floor(x), iy = std::floor(y);
  return ix + patch.getHalfRight() < 0 || iy + patch.getHalfDown() < 0 ||
         ix - patch.getHalfLeft() > static_cast<double>(width - 1) ||
         iy - patch.getHalfUp() > static_cast<double>(height - 1);
}

int LKOpticalFlowBase::trackFromImages(const ImagePyramid& templateImages, const ImagePyramid& images,
                                       std::vector<double>& params, int winSizeX, int winSizeY) {
  const int n = std::min(templateImages.getNumberOfLevels(), images.getNumberOfLevels());
  KLTPatchPyramid templ(static_cast<uint8_t>(n), static_cast<uint32_t>(winSizeX), static_cast<uint32_t>(winSizeY));
  const float x = static_cast<float>(params[0]);
  const float y = static_cast<float>(params[1]);
  if (n > 0) {
    const auto level0 = templateImages.getLevel(0);
    // Tested before the template is cut, so a start window with no pixel in the image ends the
    // call with params untouched. The half sizes come from the level 0 patch, and the position is
    // the one already narrowed to float.
    if (LKDetail::windowOutside(*templ.getPatch(0), x, y, static_cast<int64_t>(level0->getWidth()),
                                static_cast<int64_t>(level0->getHeight())))
      return LK_OUTSIDE;
  }
  templ.setFromImagePyramid(templateImages, x, y);
  return track(templ, images, params);
}

LKOpticalFlow::LKOpticalFlow() = default;

LKOpticalFlow::LKOpticalFlow(uint32_t maxIterations_, float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, 100, 0, convergenceThreshold_) {}

LKOpticalFlow::~LKOpticalFlow() = default;

namespace {

// A half-open pixel rectangle, x1 and y1 excluded. The default of -1 in all four fields has zero
// area, so it can't equal a region that passed the area test in trackTranslation; that forces a
// matrix build on the first iteration of a level.
struct Rect {
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  bool operator==(const Rect&) const = default;
};

// Intersects the work patch's region with the template's and stores it back.
Rect intersectRegions(KLTPatch& work, const KLTPatch& templ) {
  // The larger start and the smaller end on each axis: a template region of columns 0 to 21 and a
  // sample region of 5 to 30 give 5 to 21.
  Rect r{std::max(work.regionX0, templ.regionX0), std::min(work.regionX1, templ.regionX1),
         std::max(work.regionY0, templ.regionY0), std::min(work.regionY1, templ.regionY1)};
  work.setRegion(r.x0, r.x1, r.y0, r.y1);
  return r;
}

// Sums over one rectangle of e = T − W weighted by the template gradients.
// Eight partial sums keep a fixed order: element c of a row goes to lane
// (c − x0) mod 8. accumulateFloat below gives the same sums in single
// precision with four-lane vectors (one eight-lane vector where the AVX2
// kernels are in use).
template <typename Real, bool WithMatrix>
void accumulate(const KLTPatch& templ, const KLTPatch& work, const Rect& r, Real& bx, Real& by, Real& gxx, Real& gxy,
                Real& gyy) {
  constexpr int kLanes = 8;
  Real sbx[kLanes] = {}, sby[kLanes] = {}, sxx[kLanes] = {}, sxy[kLanes] = {}, syy[kLanes] = {};
  const int stride = templ.getWidth();
  const float* t = templ.getPixels();
  const float* w = work.getPixels();
  const float* gx = templ.getGradX();
  const float* gy = templ.getGradY();
  for (int row = r.y0; row < r.y1; ++row) {
    const int base = row * stride;
    for (int c = r.x0; c < r.x1; ++c) {
      // The mask works as a modulo because kLanes is a power of two: with x0 = 5, column 14 gives
      // 9 & 7 = lane 1. Lanes restart at x0 on each row, so the order of additions depends on the
      // rectangle and not on its position in the buffer.
      const int lane = (c - r.x0) & (kLanes - 1);
      const int i = base + c;
      const Real e = static_cast<Real>(t[i]) - static_cast<Real>(w[i]);
      const Real ggx = static_cast<Real>(gx[i]);
      const Real ggy = static_cast<Real>(gy[i]);
      sbx[lane] += e * ggx;
      sby[lane] += e * ggy;
      if constexpr (WithMatrix) {
        sxx[lane] += ggx * ggx;
        sxy[lane] += ggx * ggy;
        syy[lane] += ggy * ggy;
      }
    }
  }
  // The matrix outputs are zeroed even without WithMatrix, so a caller that wants to keep an
  // earlier matrix must pass other variables.
  bx = by = gxx = gxy = gyy = Real(0);
  for (int lane = 0; lane < kLanes; ++lane) {
    bx += sbx[lane];
    by += sby[lane];
    if constexpr (WithMatrix) {
      gxx += sxx[lane];
      gxy += sxy[lane];
      gyy += syy[lane];
    }
  }
}

using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
  Float4 v;
  // The copy lets p have any float alignment; dereferencing a Float4 pointer would require 16-byte
  // alignment.
  std::memcpy(&v, p, sizeof v);
  return v;
}

using Int4 = int32_t __attribute__((vector_size(16)));

// The lanes of v where keep is set, +0 in the others.
inline Float4 keepLanes(Float4 v, Int4 keep) { return Float4(Int4(v) & keep); }

// The eight lanes of one sum: lanes 0-3 and 4-7.
struct LaneSums {
  Float4 low{}, high{};
  float lane(int i) const { return i < 4 ? low[i] : high[i - 4]; }
  // Adds lanes 0 to 7 one after another. Float addition is not associative, so pairing lanes here
  // would change the last bits against the AVX2 branch.
  float total() const {
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) sum += lane(i);
    return sum;
  }
};

// Each row runs in whole blocks of eight lanes (two four-lane vectors per
// sum) and a shorter tail, element by element into the same lanes.
template <bool WithMatrix>
void accumulateFloat(const KLTPatch& templ, const KLTPatch& work, const Rect& r, float& bx, float& by, float& gxx,
                     float& gxy, float& gyy) {
#if defined(KW_KLT_AVX2_ROWS)
  if (KLTDetail::rowKernelsInUse() == KLTDetail::RowKernels::AVX2) {
    // The same lanes eight wide; the totals as LaneSums::total adds them.
    float sums[40] = {};
    // Fills five groups of eight lanes, which total() below reduces by their first index: 0 and 8
    // for the right-hand side, 16, 24 and 32 for the matrix.
    KLTDetail::RowKernelParts::translationSumsAVX2(templ.getPixels(), work.getPixels(), templ.getGradX(),
                                                   templ.getGradY(), templ.getWidth(), r.x0, r.x1, r.y0, r.y1,
                                                   WithMatrix, sums);
    auto total = [&](int first) {
      float sum = 0.0f;
      for (int i = 0; i < 8; ++i) sum += sums[first + i];
      return sum;
    };
    bx = total(0);
    by = total(8);
    gxx = gxy = gyy = 0.0f;
    if constexpr (WithMatrix) {
      gxx = total(16);
      gxy = total(24);
      gyy = total(32);
    }
    return;
  }
#endif
  LaneSums sbx, sby, sxx, sxy, syy;
  const int stride = templ.getWidth();
  for (int row = r.y0; row < r.y1; ++row) {
    const int base = row * stride;
    const float* t = templ.getPixels() + base;
    const float* w = work.getPixels() + base;
    const float* gx = templ.getGradX() + base;
    const float* gy = templ.getGradY() + base;
    auto block = [&](int c, Float4& bxs, Float4& bys, Float4& xxs, Float4& xys, Float4& yys) {
      const Float4 e = load4(t + c) - load4(w + c);
      const Float4 ggx = load4(gx + c), ggy = load4(gy + c);
      bxs += e * ggx;
      bys += e * ggy;
      if constexpr (WithMatrix) {
        xxs += ggx * ggx;
        xys += ggx * ggy;
        yys += ggy * ggy;
      }
    };
    int c = r.x0;
    // A row of 21 columns gives two whole blocks and a tail of 5; the tail then fills the four low
    // lanes and the first high lane.
    for (; c + 8 <= r.x1; c += 8) {
      block(c, sbx.low, sby.low, sxx.low, sxy.low, syy.low);
      block(c + 4, sbx.high, sby.high, sxx.high, sxy.high, syy.high);
    }
    // The tail's element c + i goes to lane i: the same products, with +0
    // in the lanes past the row's end (which leaves those sums as they are:
    // a sum that starts at +0 never becomes -0). The reads past the row stay
    // in the patch buffers' spare elements.
    auto tailBlock = [&](int from, int count, Float4& bxs, Float4& bys, Float4& xxs, Float4& xys, Float4& yys) {
      // The comparison yields all-one bits for true lanes and zero for the rest: a count of 2
      // keeps lanes 0 and 1, and a count of 4 or more keeps all four.
      const Int4 keep = Int4{0, 1, 2, 3} < count;
      const Float4 e = load4(t + from) - load4(w + from);
      const Float4 ggx = load4(gx + from), ggy = load4(gy + from);
      bxs += keepLanes(e * ggx, keep);
      bys += keepLanes(e * ggy, keep);
      if constexpr (WithMatrix) {
        xxs += keepLanes(ggx * ggx, keep);
        xys += keepLanes(ggx * ggy, keep);
        yys += keepLanes(ggy * ggy, keep);
      }
    };
    const int tail = r.x1 - c;
    if (tail > 0) tailBlock(c, tail, sbx.low, sby.low, sxx.low, sxy.low, syy.low);
    if (tail > 4) tailBlock(c + 4, tail - 4, sbx.high, sby.high, sxx.high, sxy.high, syy.high);
  }
  bx = sbx.total();
  by = sby.total();
  gxx = gxy = gyy = 0.0f;
  if constexpr (WithMatrix) {
    gxx = sxx.total();
    gxy = sxy.total();
    gyy = syy.total();
  }
}

template <typename Real, bool WithMatrix>
void accumulateSums(const KLTPatch& templ, const KLTPatch& work, const Rect& r, Real& bx, Real& by, Real& gxx,
                    Real& gxy, Real& gyy) {
  // Chosen at compile time, since accumulateFloat takes float references and would not compile for
  // double arguments.
  if constexpr (std::is_same_v<Real, float>)
    accumulateFloat<WithMatrix>(templ, work, r, bx, by, gxx, gxy, gyy);
  else
    accumulate<Real, WithMatrix>(templ, work, r, bx, by, gxx, gxy, gyy);
}

// The translation iteration shared by track (float, single precision
// singularity bound) and trackNormalized (double). `Normalize` corrects the
// sample before the sums; it returns false to end the run with status 4.
template <typename Real, typename Normalize, typename BeginLevel>
int trackTranslation(LKOpticalFlowBase& tracker, KLTPatchPyramid& templ, const ImagePyramid& images,
                     double& outX, double& outY, Real startX, Real startY, bool needGradients, Real epsilon,
                     BeginLevel beginLevel, Normalize normalize, bool& aborted) {
  // When this is set on return, outX and outY were not written, and the callers leave params as
  // they were.
  aborted = false;
  const int n = std::min<int>(templ.getNumOfLevels(), images.getNumberOfLevels());
  // The extra half is cancelled by the doubling at the top of the level loop, so the coarsest
  // level begins at start · getScale(n - 1).
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  Real px = static_cast<Real>(startX * startScale);
  Real py = static_cast<Real>(startY * startScale);
  int status = LK_NOT_CONVERGED;
  if (n <= tracker.minLevel) {
    outX = px;
    outY = py;
    return status;
  }
  KLTPatch& work = tracker.workPatch;
  const Real threshold = static_cast<Real>(tracker.convergenceThreshold);
  for (int level = n - 1; level >= tracker.minLevel; --level) {
    px += px;
    py += py;
    const KLTPatch& T = *templ.getPatch(level);
    beginLevel(T);
    // The sums index both patches with the template's stride, and the window test reads the work
    // patch's half sizes, so the geometry must match T before either runs.
    work.adoptGeometry(T);
    const ImageGREY& image = *images.getLevel(level);
    const auto W = static_cast<int64_t>(image.getWidth());
    const auto H = static_cast<int64_t>(image.getHeight());
    Rect remembered;
    Real gxx = 0, gxy = 0, gyy = 0, invDet = 0;
    bool levelFailed = false;
    bool converged = false;
    for (uint32_t k = 0; k < tracker.maxIterations; ++k) {
      if (LKDetail::windowOutside(work, px, py, W, H)) {
        status = LK_OUTSIDE;
        levelFailed = true;
        break;
      }
      // A failed sample records its status but does not leave the loop; the area test below
      // decides whether the iteration goes on.
      if (!work.sample(image, px, py)) status = LK_NOT_SAMPLED;
      const Rect r = intersectRegions(work, T);
      // Fewer than 100 common pixels end the level without changing the status. A 10 × 10 overlap
      // is just enough.
      if ((r.x1 - r.x0) * (r.y1 - r.y0) < 100) break;
      if (!normalize(work, k)) {
        aborted = true;
        return LK_OUTSIDE;
      }
      Real bx = 0, by = 0;
      if (r == remembered) {
        // Takes the zeroed matrix outputs, so that gxx, gxy, gyy and invDet from the last rebuild
        // stay valid for the step below.
        Real unused = 0;
        accumulateSums<Real, false>(T, work, r, bx, by, unused, unused, unused);
      } else {
        // Reached on the first iteration that gets this far on a level, because the remembered
        // region matches nothing yet; gradients are therefore checked before they are read.
        if (needGradients && !T.hasGradients()) {
          aborted = true;
          return LK_NOT_CONVERGED;
        }
        accumulateSums<Real, true>(T, work, r, bx, by, gxx, gxy, gyy);
        const Real det = gxx * gyy - gxy * gxy;
        // Written as a negation so that a NaN determinant also counts as singular.
        if (!(det >= epsilon)) {
          status = LK_SINGULAR;
          levelFailed = true;
          break;
        }
        invDet = Real(1) / det;
        remembered = r;
      }
      // The 2×2 inverse written out. With gxx = 4, gxy = 0, gyy = 2 and b = (8, 2), det is 8 and
      // the step is (2·8/8, 4·2/8) = (2, 1).
      const Real dx = invDet * (gyy * bx - gxy * by);
      const Real dy = invDet * (gxx * by - gxy * bx);
      px += dx;
      py += dy;
      // The threshold applies to the squared step: 0.03 accepts steps shorter than about 0.17
      // pixels of the current level.
      if (dx * dx + dy * dy < threshold) {
        status = LK_CONVERGED;
        converged = true;
        break;
      }
    }
    // Status carries over from coarser levels. A level that stops without converging keeps its
    // position if the status still says converged, and otherwise counts as failed.
    if (!converged && !levelFailed && status != LK_CONVERGED) levelFailed = true;
    if (levelFailed) {
      const double scale = ImagePyramid::getScale(level);
      // A failed level drops its estimate and restarts from the caller's start position at this
      // scale, which the next level doubles as usual.
      px = static_cast<Real>(startX * scale);
      py = static_cast<Real>(startY * scale);
    }
  }
  outX = px;
  outY = py;
  return status;
}

}  // namespace

// Runs trackTranslation with empty hooks, so missing gradients are the one case that leaves params
// unwritten. Other failures still write a position back, possibly the start position restored by a
// failed level.
int LKOpticalFlow::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  bool aborted = false;
  const float startX = static_cast<float>(params[0]);
  const float startY = static_cast<float>(params[1]);
  double x = 0.0, y = 0.0;
  const int status = trackTranslation<float>(
      *this, templ, images, x, y, startX, startY, true, std::numeric_limits<float>::epsilon(),
      [](const KLTPatch&) {}, [](KLTPatch&, uint32_t) { return true; }, aborted);
  if (!aborted) {
    params[0] = x;
    params[1] = y;
  }
  return status;
}

int LKOpticalFlow::trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  bool aborted = false;
  double templateMean = 0.0, templateVariance = 0.0, contrast = 1.0, brightness = 0.0;
  double x = 0.0, y = 0.0;
  // A template level without gradients would be read through null arrays:
  // the run ends as in track.
  const int status = trackTranslation<double>(
      *this, templ, images, x, y, params[0], params[1], true, std::numeric_limits<double>::epsilon(),
      [&](const KLTPatch& T) {
        T.computeMeanVariance(templateMean, templateVariance);
        contrast = 1.0;
        brightness = 0.0;
      },
      [&](KLTPatch& work, uint32_t k) {
        if (k == 0) {
          double mean = 0.0, variance = 0.0;
          work.computeMeanVariance(mean, variance);
          // A sample without variance has no usable contrast.
          if (!(variance > 0.0)) return false;
          // Matches spread, then mean. Template variance 400 and mean 120 against sample variance
          // 100 and mean 50 give contrast 20/10 = 2 and brightness 120 - 50·2 = 20, so 50 maps to
          // 120.
          contrast = std::sqrt(templateVariance) / std::sqrt(variance);
          brightness = templateMean - mean * contrast;
        }
        // Every iteration takes a new raw sample, so the correction is applied each time, with the
        // values found at iteration 0 of this level.
        work.applyBrightnessContrast(brightness, contrast);
        return true;
      },
      aborted);
  if (!aborted) {
    params[0] = x;
    params[1] = y;
  }
  return status;
}

}  // namespace KRV
