/*
 * Estimates the homography that carries a template patch into an image. The plain, normalized and
 * masked trackers hand a level to runLevel, which samples the image into workPatch, sums the error
 * against steepest-descent rows, multiplies by the inverse Hessian cached on the template and
 * composes the homography with the inverse of that increment. The additive tracker instead solves
 * with the Jacobian stored in the template and adds its step to the entries. workPatch must take
 * the template's geometry before sampling, since one index addresses both.
 */
#include "KLTTracker/KRVLKOpticalFlowProjective.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/KRVSmallInverses.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVLKOpticalFlow";
constexpr int kNoTest = -1;  // the level's iterations ran out

// The steepest-descent row of the pixel at offset (u, v); its order fixes
// the order of the increment d.
inline void steepestDescent(double gx, double gy, double u, double v, double* s) {
  s[0] = gx;
  s[1] = gy;
  s[2] = u * gx;
  s[3] = v * gx;
  s[4] = u * gy;
  s[5] = v * gy;
  // The two entries that follow are −u and −v times (u·gx + v·gy), the derivative of dividing by 1
  // + d[6]·u + d[7]·v at zero increment. For u = 2, v = 1, gx = 3, gy = 1 the row is 3, 1, 6, 3,
  // 2, 1, −14, −7.
  s[6] = -u * u * gx - u * v * gy;
  s[7] = -u * v * gx - v * v * gy;
}

template <typename Skip>
void inverseHessianOver(const KLTPatch& patch, double* inverse, Skip skip) {
  double A[64] = {};
  const float* gx = patch.getGradX();
  const float* gy = patch.getGradY();
  const int stride = patch.getWidth();
  // Without gradients the sum stays zero and ends as NaN entries, like other singular matrices.
  if (gx && gy)
    for (int r = patch.regionY0; r < patch.regionY1; ++r)
      for (int c = patch.regionX0; c < patch.regionX1; ++c) {
        const int i = r * stride + c;
        if (skip(i)) continue;
        double s[8];
        // Offsets count from the pixel at (halfLeft, halfUp). The error sums must use the same
        // origin, or the Hessian and b would describe different increments.
        steepestDescent(gx[i], gy[i], c - patch.getHalfLeft(), r - patch.getHalfUp(), s);
        for (int a = 0; a < 8; ++a)
          for (int b = 0; b < 8; ++b) A[a * 8 + b] += s[a] * s[b];
      }
  // A singular Hessian stays in the cache as NaN entries, which the tracker
  // refuses with status 5.
  if (!MatrixFunctions::invert8x8(inverse, A)) std::fill_n(inverse, 64, std::numeric_limits<double>::quiet_NaN());
}

// b = Σ s·e, E = Σ e², n = Σ 1 over the work patch's region, e = work −
// template value (single-precision difference, widened), pixel by pixel in
// row order. SSE2 keeps the eight sums in four pairs, each pair's lanes
// adding the same terms in the same order as the per-pixel sums.
void accumulate(const KLTPatch& T, const KLTPatch& work, double* b, double& squares, double& count) {
  // b has to arrive zeroed: the SSE2 branch overwrites it while the scalar branch adds to it.
  // squares and count are added to in both.
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* w = work.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
#if defined(__SSE2__)
  __m128d b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd(), b45 = _mm_setzero_pd(), b67 = _mm_setzero_pd();
  for (int r = work.regionY0; r < work.regionY1; ++r) {
    const double v = r - T.getHalfUp();
    const __m128d vv = _mm_set1_pd(v);
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int k = r * stride + c;
      const double e = static_cast<double>(w[k] - t[k]);
      const double u = c - T.getHalfLeft();
      // setr places u in the low lane, so the low half of b23 belongs to s[2] and the high half to
      // s[3], the order the stores below rely on.
      const __m128d uv = _mm_setr_pd(u, v);
      const __m128d gxv = _mm_set1_pd(gx[k]), gyv = _mm_set1_pd(gy[k]);
      const __m128d ev = _mm_set1_pd(e);
      // (gx, gy), (u·gx, v·gx), (u·gy, v·gy), (−u·u·gx − u·v·gy, −u·v·gx − v·v·gy)
      const __m128d s01 = _mm_unpacklo_pd(gxv, gyv);
      const __m128d s23 = _mm_mul_pd(uv, gxv);
      const __m128d s45 = _mm_mul_pd(uv, gyv);
      const __m128d s67 = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-u), uv), gxv),
                                     _mm_mul_pd(_mm_mul_pd(uv, vv), gyv));
      b01 = _mm_add_pd(b01, _mm_mul_pd(s01, ev));
      b23 = _mm_add_pd(b23, _mm_mul_pd(s23, ev));
      b45 = _mm_add_pd(b45, _mm_mul_pd(s45, ev));
      b67 = _mm_add_pd(b67, _mm_mul_pd(s67, ev));
      squares += e * e;
      count += 1.0;
    }
  }
  // b is a plain double array without a promised 16-byte alignment, hence the unaligned stores.
  _mm_storeu_pd(b, b01);
  _mm_storeu_pd(b + 2, b23);
  _mm_storeu_pd(b + 4, b45);
  _mm_storeu_pd(b + 6, b67);
#else
  for (int r = work.regionY0; r < work.regionY1; ++r)
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int k = r * stride + c;
      const double e = static_cast<double>(w[k] - t[k]);
      double s[8];
      steepestDescent(gx[k], gy[k], c - T.getHalfLeft(), r - T.getHalfUp(), s);
      for (int a = 0; a < 8; ++a) b[a] += s[a] * e;
      squares += e * e;
      count += 1.0;
    }
#endif
}

// The same, leaving out the pixels whose work value is exactly −1.
void accumulateMasked(const KLTPatch& T, const KLTPatch& work, double* b, double& squares, double& count) {
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* w = work.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
  for (int r = work.regionY0; r < work.regionY1; ++r)
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int k = r * stride + c;
      // Tested after gain and bias were applied, so that correction has to leave the −1 marker as
      // it is. A skipped pixel adds to neither b nor count, which keeps it out of the residual's
      // mean.
      if (w[k] == -1.0f) continue;
      const double e = static_cast<double>(w[k] - t[k]);
      double s[8];
      steepestDescent(gx[k], gy[k], c - T.getHalfLeft(), r - T.getHalfUp(), s);
      for (int a = 0; a < 8; ++a) b[a] += s[a] * e;
      squares += e * e;
      count += 1.0;
    }
}

}  // namespace

// Replaces H by H · D⁻¹, where D is the increment as a matrix with 1 in its last corner, and
// rescales so that H[8] is 1. With H the identity and only d[0] = 2 set, D shifts x by 2 and H[2]
// becomes −2. H is written only on success, so after a false return it still holds the previous
// homography.
bool LKDetail::composeInverseIncrement(double* H, const double* d) {
  const double a = 1.0 + d[2], b = d[3], c = d[0];
  const double e = d[4], f = 1.0 + d[5], g = d[1];
  const double h = d[6], k = d[7];
  const double det = a * f - a * g * k - b * e + b * g * h + c * e * k - c * f * h;
  if (det == 0.0) return false;
  // Adjugate of [[a, b, c], [e, f, g], [h, k, 1]] divided by det.
  const double inv[9] = {(f - g * k) / det, (c * k - b) / det,     (b * g - c * f) / det,
                         (g * h - e) / det, (a - c * h) / det,     (c * e - a * g) / det,
                         (e * k - f * h) / det, (b * h - a * k) / det, (a * f - b * e) / det};
  double product[9];
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col)
      product[r * 3 + col] = H[r * 3] * inv[col] + H[r * 3 + 1] * inv[3 + col] + H[r * 3 + 2] * inv[6 + col];
  const double scale = product[8];
  if (scale == 0.0) return false;
  // The finite check also catches NaN increments, which pass both comparisons with zero above.
  for (double& value : product) {
    value /= scale;
    if (!std::isfinite(value)) return false;
  }
  std::copy_n(product, 9, H);
  return true;
}

namespace {

// adjugate(H) / det(H) row-major; false when det(H) is exactly 0.
bool inverse3x3(const double* H, double* inv) {
  const double det = H[0] * (H[4] * H[8] - H[5] * H[7]) - H[1] * (H[3] * H[8] - H[5] * H[6]) +
                     H[2] * (H[3] * H[7] - H[4] * H[6]);
  if (det == 0.0) return false;
  inv[0] = (H[4] * H[8] - H[5] * H[7]) / det;
  inv[1] = (H[2] * H[7] - H[1] * H[8]) / det;
  inv[2] = (H[1] * H[5] - H[2] * H[4]) / det;
  inv[3] = (H[5] * H[6] - H[3] * H[8]) / det;
  inv[4] = (H[0] * H[8] - H[2] * H[6]) / det;
  inv[5] = (H[2] * H[3] - H[0] * H[5]) / det;
  inv[6] = (H[3] * H[7] - H[4] * H[6]) / det;
  inv[7] = (H[1] * H[6] - H[0] * H[7]) / det;
  inv[8] = (H[0] * H[4] - H[1] * H[3]) / det;
  return true;
}

}  // namespace

LKOpticalFlowProjective::LKOpticalFlowProjective() = default;

LKOpticalFlowProjective::LKOpticalFlowProjective(uint32_t maxIterations_, uint32_t maxLevels_,
                                                 float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowProjective::~LKOpticalFlowProjective() = default;

void LKOpticalFlowProjective::computeInverseHessian(const KLTPatch& templatePatch, double* inverseHessian) {
  inverseHessianOver(templatePatch, inverseHessian, [](int) { return false; });
}

void LKOpticalFlowProjective::computeInverseHessianMasked(const KLTPatch& templatePatch,
                                                          const KLTPatch& validityPatch, double* inverseHessian) {
  const float* validity = validityPatch.getPixels();
  const int size = validityPatch.getWidth() * validityPatch.getHeight();
  // The validity patch is indexed like the template, so both need the same row width. An index
  // past its end counts as invalid instead of being read.
  inverseHessianOver(templatePatch, inverseHessian, [&](int i) { return i >= size || validity[i] == -1.0f; });
}

// Iterates on one level and returns a status together with endRun, which tells a caller with
// several levels to abandon the rest. H, gain and bias are updated in place, so an early return
// leaves what the preceding steps produced.
LKOpticalFlowProjective::LevelResult LKOpticalFlowProjective::runLevel(KLTPatch& T, const ImageGREY& image, double* H,
                                                                        double& gain, double& bias, Form form,
                                                                        double* store) {
  double meanT = 0.0, varianceT = 0.0;
  if (form != Form::Plain) T.computeMeanVariance(meanT, varianceT);
  // The largest double keeps the first residual from counting as grown or as converged.
  double previous = DBL_MAX;
  const double threshold = convergenceThreshold;
  for (uint32_t i = 0; i < maxIterations; ++i) {
    // The plain form leaves the `iteration` member as it was.
    if (form != Form::Plain) iteration = i;
    bool changed = false;
    double meanW = 0.0, varianceW = 0.0;
    if (form == Form::Masked) {
      changed = workPatch.sampleProjective(image, H);
      workPatch.computeMeanVariance(meanW, varianceW);
    } else if (form == Form::Normalized) {
      // The sample's statistics are gathered as it is taken.
      if (!workPatch.sampleProjectiveInside(image, H, meanW, varianceW)) return {LK_OUTSIDE, false};
    } else if (!workPatch.sampleProjectiveInside(image, H)) {
      return {LK_OUTSIDE, true};
    }
    // Only the plain form cuts the sample down to the template's region; the other two sum over
    // the region the sampler left in workPatch.
    if (form == Form::Plain)
      workPatch.setRegion(std::max(workPatch.regionX0, T.regionX0), std::min(workPatch.regionX1, T.regionX1),
                          std::max(workPatch.regionY0, T.regionY0), std::min(workPatch.regionY1, T.regionY1));
    if (form != Form::Plain) {
      // A uniform sample, or one without valid pixels, has no usable gain.
      if (!(varianceW > 0.0)) return {LK_OUTSIDE, true};
      // Matches the sample's spread and mean to the template's. Variances of 400 and 100 with
      // means of 120 and 50 give gain 20 / 10 = 2 and bias 120 − 2 · 50 = 20, which takes the
      // sample mean of 50 to 120.
      gain = std::sqrt(varianceT) / std::sqrt(varianceW);
      bias = meanT - gain * meanW;
      workPatch.applyBrightnessContrast(bias, gain);
    }
    double b[8] = {};
    double squares = 0.0;
    double count = 0.0;
    if (form == Form::Masked)
      accumulateMasked(T, workPatch, b, squares, count);
    else
      accumulate(T, workPatch, b, squares, count);
    const double rms = std::sqrt(squares / count);
    // Returns before `residual` is assigned, so the member keeps the smaller value of the
    // iteration before.
    if (form == Form::Normalized && rms > previous) return {LK_RESIDUAL_GREW, false};
    residual = rms;
    const double* inverse = nullptr;
    if (form == Form::Masked) {
      // The masked Hessian depends on which pixels are valid in the sample, so the cached one is
      // dropped when the sampler returns true. The unmasked one below depends on the template
      // alone and can serve one iteration after another.
      if (changed) T.invalidateCache();
      inverse = T.getCachedMatrix(KLTPatchMatrixCache::Projective,
                                  [&](double* m) { computeInverseHessianMasked(T, workPatch, m); });
    } else {
      inverse = T.getCachedMatrix(KLTPatchMatrixCache::Projective, [&](double* m) { computeInverseHessian(T, m); });
    }
    // The builders fill all 64 entries with NaN on failure, so testing the first is enough.
    if (!std::isfinite(inverse[0])) return {LK_SINGULAR, true};
    double d[8] = {};
    for (int a = 0; a < 8; ++a)
      for (int j = 0; j < 8; ++j) d[a] += inverse[a * 8 + j] * b[j];
    // A singular increment ends the level with the last homography.
    if (!LKDetail::composeInverseIncrement(H, d)) return {LK_SINGULAR, false};
    if (store) std::copy_n(H, 9, store);
    // Tests the change of the residual, not the size of the step: with a threshold of 0.1,
    // residuals of 12, 9 and 8.95 stop at the third iteration. That iteration's step is already
    // composed into H.
    if (std::abs(previous - rms) < threshold) return {LK_CONVERGED, false};
    previous = rms;
  }
  return {kNoTest, false};
}

// Runs on level 0 alone and does not read maxLevels. params holds the first eight entries row by
// row, and the ninth is fixed at 1.
int LKOpticalFlowProjective::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  double H[9];
  std::copy_n(params.begin(), 8, H);
  H[8] = 1.0;
  // Halved here and doubled again further down, so the translation reaches runLevel multiplied by
  // getScale(0).
  const double halve = ImagePyramid::getScale(0) * 0.5;
  H[2] *= halve;
  H[5] *= halve;
  auto writeBack = [&] { std::copy_n(H, 8, params.begin()); };
  if (minLevel > 0) {
    writeBack();
    return LK_NOT_CONVERGED;
  }
  H[2] += H[2];
  H[5] += H[5];
  if (templ.getNumOfLevels() == 0 || images.getNumberOfLevels() == 0) {
    writeBack();
    return LK_NOT_CONVERGED;
  }
  KLTPatch& T = *templ.getPatch(0);
  workPatch.adoptGeometry(T);
  if (!T.hasGradients()) {
    KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", 0);
    writeBack();
    return LK_NOT_CONVERGED;
  }
  double gain = 1.0, bias = 0.0;
  const LevelResult result = runLevel(T, *images.getLevel(0), H, gain, bias, Form::Plain, nullptr);
  // A singular Hessian leaves params untouched. A singular increment comes with endRun false and
  // still writes the last homography back.
  if (result.status == LK_SINGULAR && result.endRun) return LK_SINGULAR;
  writeBack();
  return result.status == kNoTest ? LK_NOT_CONVERGED : result.status;
}

int LKOpticalFlowProjective::trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images,
                                             Homography& homography, double& gain, double& bias, int startLevel) {
  const uint8_t templateLevels = templ.getNumOfLevels();
  int L = 0;
  // startLevel shifts the template against the images. With 5 template levels, startLevel 2, 4
  // image levels and maxLevels 100, L is min(100, 4, 3) = 3, and template patches 4, 3, 2 meet
  // image levels 2, 1, 0. A startLevel outside the template pyramid leaves L at 0.
  if (startLevel >= 0 && startLevel < templateLevels)
    L = std::min({static_cast<int>(maxLevels & 0xffu), static_cast<int>(images.getNumberOfLevels()),
                  static_cast<int>(static_cast<uint8_t>(templateLevels - startLevel))});
  double H[9];
  std::copy_n(homography.data(), 9, H);
  // Saved up front because runLevel writes to homography, gain and bias while it iterates, and a
  // singular Hessian has to undo all three.
  const Homography input = homography;
  const double inputGain = gain, inputBias = bias;
  const double factor = ImagePyramid::getScale(L - 1) * 0.5;
  H[2] *= factor;
  H[5] *= factor;
  int status = LK_NOT_CONVERGED;
  for (int level = L - 1; level >= minLevel; --level) {
    // Doubled before the gradient test, so a level skipped for missing gradients still hands the
    // translation on at the right scale.
    H[2] += H[2];
    H[5] += H[5];
    KLTPatch& T = *templ.getPatch(startLevel + level);
    workPatch.adoptGeometry(T);
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    const LevelResult result =
        runLevel(T, *images.getLevel(level), H, gain, bias, Form::Normalized, homography.data());
    if (result.endRun && result.status == LK_SINGULAR) {
      // The template cannot be aligned: nothing of the run is kept.
      homography = input;
      gain = inputGain;
      bias = inputBias;
      return LK_SINGULAR;
    }
    // A uniform sample ends the run with the outputs as last written.
    if (result.endRun) return result.status;
    // Running out of iterations leaves the status of a coarser level standing: if level 1
    // converged and level 0 used up its iterations, the result is still LK_CONVERGED.
    if (result.status != kNoTest) status = result.status;
  }
  std::copy_n(H, 9, homography.data());
  return status;
}

int LKOpticalFlowProjective::trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images,
                                             std::vector<double>& params, int startLevel) {
  Homography H;
  std::copy_n(params.begin(), 8, H.data());
  H.data()[8] = 1.0;
  double gain = params[8], bias = params[9];
  const int status = trackNormalized(templ, images, H, gain, bias, startLevel);
  // Dropping the ninth entry loses nothing: it starts at 1, and composeInverseIncrement rescales
  // it to 1 after each step. Gain and bias follow as params[8] and params[9].
  std::copy_n(H.data(), 8, params.begin());
  params[8] = gain;
  params[9] = bias;
  return status;
}

int LKOpticalFlowProjective::trackNormalizedMasked(KLTPatchPyramid& templ, const ImagePyramid& images,
                                                   std::vector<double>& params) {
  double H[9];
  std::copy_n(params.begin(), 8, H);
  H[8] = 1.0;
  double gain = params[8], bias = params[9];
  // Only the low eight bits of maxLevels count, so 260 acts as 4.
  const int L = std::min({static_cast<int>(maxLevels & 0xffu), static_cast<int>(images.getNumberOfLevels()),
                          static_cast<int>(templ.getNumOfLevels())});
  const double factor = ImagePyramid::getScale(L - 1) * 0.5;
  H[2] *= factor;
  H[5] *= factor;
  int status = LK_NOT_CONVERGED;
  for (int level = L - 1; level >= minLevel; --level) {
    H[2] += H[2];
    H[5] += H[5];
    KLTPatch& T = *templ.getPatch(level);
    workPatch.adoptGeometry(T);
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    const LevelResult result = runLevel(T, *images.getLevel(level), H, gain, bias, Form::Masked, nullptr);
    // H, gain and bias are local here, so ending early leaves params as they were passed in,
    // unlike trackNormalized, whose outputs are written during the run.
    if (result.endRun) return result.status;
    if (result.status != kNoTest) status = result.status;
  }
  std::copy_n(H, 8, params.begin());
  params[8] = gain;
  params[9] = bias;
  return status;
}

// Gauss-Newton on level 0 with the template's nine-column Jacobian and 9 × 9 normal matrix, which
// must be filled beforehand. Each iteration maps them to the eight free entries through the
// inverse of the current H, so the per-pixel Jacobian is not recomputed.
int LKOpticalFlowProjective::trackAdditive(KLTPatchPyramid& templ, const ImagePyramid& images,
                                           std::vector<double>& params) {
  double H[9];
  std::copy_n(params.begin(), 8, H);
  H[8] = 1.0;
  const double halve = ImagePyramid::getScale(0) * 0.5;
  H[2] *= halve;
  H[5] *= halve;
  auto writeBack = [&] { std::copy_n(H, 8, params.begin()); };
  if (minLevel > 0) {
    writeBack();
    return LK_NOT_CONVERGED;
  }
  H[2] += H[2];
  H[5] += H[5];
  if (templ.getNumOfLevels() == 0 || images.getNumberOfLevels() == 0) {
    writeBack();
    return LK_NOT_CONVERGED;
  }
  KLTPatch& T = *templ.getPatch(0);
  workPatch.adoptGeometry(T);
  const int pixels = T.getWidth() * T.getHeight();
  // Without the template's projective Jacobian there is nothing to solve with.
  if (T.jacobian.rows != pixels || T.jacobian.cols != 9 || T.normalMatrix.rows != 9 || T.normalMatrix.cols != 9) {
    writeBack();
    return LK_NOT_CONVERGED;
  }
  const ImageGREY& image = *images.getLevel(0);
  // The template does not change during the run, so one transpose outside the loop is enough.
  const DynamicMatrix Jt = transpose(T.jacobian);
  const int stride = T.getWidth();
  for (uint32_t it = 0; it < maxIterations; ++it) {
    if (!workPatch.sampleProjectiveInside(image, H)) {
      writeBack();
      return LK_OUTSIDE;
    }
    workPatch.setRegion(std::max(workPatch.regionX0, T.regionX0), std::min(workPatch.regionX1, T.regionX1),
                        std::max(workPatch.regionY0, T.regionY0), std::min(workPatch.regionY1, T.regionY1));
    // Sized to the whole patch to match the Jacobian's row count. The error is template minus
    // sample, the opposite sign to runLevel, because the step is added to H and not composed
    // inversely.
    std::vector<double> e(static_cast<std::size_t>(pixels), 0.0);
    std::size_t k = 0;
    const float* t = T.getPixels();
    const float* w = workPatch.getPixels();
    for (int r = workPatch.regionY0; r < workPatch.regionY1; ++r)
      for (int c = workPatch.regionX0; c < workPatch.regionX1; ++c)
        e[k++] = static_cast<double>(t[r * stride + c] - w[r * stride + c]);
    double Hinv[9];
    if (!inverse3x3(H, Hinv)) {
      writeBack();
      return LK_SINGULAR;
    }
    // Holds H⁻¹ three times along the diagonal. The ninth column is left out because H[8] stays
    // fixed, so the last block fills only columns 6 and 7 and the system to solve is 8 × 8.
    DynamicMatrix M(9, 8);
    for (int block = 0; block < 3; ++block)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3 && block * 3 + c < 8; ++c) M(block * 3 + r, block * 3 + c) = Hinv[r * 3 + c];
    const DynamicMatrix Mt = transpose(M);
    DynamicMatrix Ginv;
    // This exit and the one for a non-finite step return without writeBack, so params keep their
    // input values; the exit for a singular H above does write back.
    if (!MatrixFunctions::invert(Ginv, (Mt * T.normalMatrix) * M)) return LK_SINGULAR;
    const std::vector<double> d = Ginv * (Mt * (Jt * e));
    double length = 0.0;
    for (double v : d) length += v * v;
    if (!std::isfinite(length)) return LK_SINGULAR;
    // The step is in the column-major order of the homography's entries.
    static constexpr int kEntry[8] = {0, 3, 6, 1, 4, 7, 2, 5};
    // For example, d[2] goes to H[6] and d[6] to H[2]. Index 8 is absent from the table, which
    // keeps H[8] at 1.
    for (int i = 0; i < 8; ++i) H[kEntry[i]] += d[static_cast<std::size_t>(i)];
    // The threshold is compared here with the unsquared length over all eight entries, translation
    // and perspective alike, and only after the step has been added.
    if (std::sqrt(length) < convergenceThreshold) {
      writeBack();
      return LK_CONVERGED;
    }
  }
  writeBack();
  return LK_NOT_CONVERGED;
}

}  // namespace KRV
