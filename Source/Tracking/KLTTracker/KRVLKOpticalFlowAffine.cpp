/*
 * Refines a feature's position together with a 2×2 warp and, in some trackers, brightness and
 * contrast. The runs share one course: adaptWarpScale picks how many template levels to skip, then
 * each level warps the frame into workPatch, sums the differences against the template, and turns
 * them into an increment. The fully affine trackers multiply by an inverse Hessian cached in the
 * template patch and fold the result in with composeAffineIncrement; LKOpticalFlowAffineBI_Trans
 * keeps the warp fixed and solves for position alone. Params hold x, y, the four warp entries,
 * then contrast and brightness. The members residual, iteration and scaleLevelOffset describe the
 * latest run.
 */
#include "KLTTracker/KRVLKOpticalFlowAffine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "Math/KRVSmallInverses.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVLKOpticalFlow";
}  // namespace

// Doubles the warp until its mean scale, the root of its determinant, is at least 0.8, and returns
// the number of doublings. A warp of 0.3 times identity goes 0.3, 0.6, 1.2 and returns 2. Callers
// pair image level L with template level L + k, and scale the entries by 2^-k before storing them
// in params.
int LKDetail::adaptWarpScale(double* A) {
  const double det = A[0] * A[3] - A[1] * A[2];
  double s = std::sqrt(det);
  // Both tests are negated so that NaN entries are refused too; a mirrored warp has a negative
  // determinant and also ends here. A positive determinant is what lets the loop below finish.
  if (!(det > 0.0) || !(s <= 10000.0)) return -1;
  int k = 0;
  while (s < 0.8) {
    for (int i = 0; i < 4; ++i) A[i] *= 2.0;
    s *= 2.0;
    ++k;
  }
  return k;
}

// Replaces A by A·N, where N is the inverse of I - D and D = (d2 d3; d4 d5). For d2 = 0.5 and the
// rest zero, det is 0.5 and N = (2 0; 0 1), so the first column of A doubles.
void LKDetail::composeAffineIncrement(double* A, double d2, double d3, double d4, double d5) {
  const double det = (1.0 - d2) * (1.0 - d5) - d3 * d4;
  double N[4] = {0.0, 0.0, 0.0, 0.0};
  if (det != 0.0) N[0] = (1.0 - d5) / det, N[1] = d3 / det, N[2] = d4 / det, N[3] = (1.0 - d2) / det;
  // All four products are computed before A is written, because each one needs old entries.
  const double a0 = A[0] * N[0] + A[1] * N[2], a1 = A[0] * N[1] + A[1] * N[3];
  const double a2 = A[2] * N[0] + A[3] * N[2], a3 = A[2] * N[1] + A[3] * N[3];
  A[0] = a0, A[1] = a1, A[2] = a2, A[3] = a3;
}

// Projects the second column of A onto the first, in units of the first column's length. A
// rotation gives 0 and passes; (1 1.5; 0 1) gives q = 1.5 and is refused, since 2.25 > 1.
bool LKDetail::shearTooLarge(const double* A) {
  const double q = (A[0] * A[1] + A[2] * A[3]) / (A[0] * A[0] + A[2] * A[2]);
  return q * q > 1.0;
}

namespace {

// b = Σ e·J over the work patch's region with e = T − W and the six-parameter
// J = (gx, gy, u·gx, v·gx, u·gy, v·gy); marked (−1) samples are skipped when
// asked. The residual is the root mean square of e.
double sixParameterSums(const KLTPatch& T, const KLTPatch& work, bool skipMarked, double* b) {
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* w = work.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
  std::fill_n(b, 6, 0.0);
  double squares = 0.0;
  int count = 0;
  for (int r = work.regionY0; r < work.regionY1; ++r)
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int i = r * stride + c;
      if (skipMarked && w[i] == -1.0f) continue;
      const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
      // Offsets from the patch centre: with a left half size of 10, column 13 has u = 3. The
      // Hessian must use the same offsets, or the increments would refer to another origin.
      const double u = c - T.getHalfLeft(), v = r - T.getHalfUp();
      const double J[6] = {gx[i], gy[i], u * gx[i], v * gx[i], u * gy[i], v * gy[i]};
      for (int a = 0; a < 6; ++a) b[a] += e * J[a];
      squares += e * e;
      ++count;
    }
  // With no pixel counted this is 0/0, a NaN, which fails the callers' convergence comparison.
  return std::sqrt(squares / count);
}

// b = Σ e·J over the work patch's region with e = T − W and the
// eight-parameter J = (gx, gy, u·gx, v·gx, u·gy, v·gy, T, 1); returns the
// root mean square of e. SSE2 keeps the eight sums in four pairs whose lanes
// add the same terms in the same order as the per-pixel sums.
double eightParameterSums(const KLTPatch& T, const KLTPatch& work, double* b) {
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* w = work.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
  double squares = 0.0;
  int count = 0;
#if defined(__SSE2__)
  // The pairs follow the order of J: (gx, gy), (u·gx, v·gx), (u·gy, v·gy), (T, 1). The inverse
  // Hessian is indexed in this order, so a change here must also be made in the scalar branch and
  // in computeInverseHessian.
  __m128d b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd(), b45 = _mm_setzero_pd(), b67 = _mm_setzero_pd();
  for (int r = work.regionY0; r < work.regionY1; ++r) {
    const double v = r - T.getHalfUp();
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int i = r * stride + c;
      const double ti = t[i];
      const double e = ti - static_cast<double>(w[i]);
      const __m128d uv = _mm_setr_pd(c - T.getHalfLeft(), v);
      const __m128d gxv = _mm_set1_pd(gx[i]), gyv = _mm_set1_pd(gy[i]), ev = _mm_set1_pd(e);
      b01 = _mm_add_pd(b01, _mm_mul_pd(ev, _mm_unpacklo_pd(gxv, gyv)));
      b23 = _mm_add_pd(b23, _mm_mul_pd(ev, _mm_mul_pd(uv, gxv)));
      b45 = _mm_add_pd(b45, _mm_mul_pd(ev, _mm_mul_pd(uv, gyv)));
      b67 = _mm_add_pd(b67, _mm_mul_pd(ev, _mm_setr_pd(ti, 1.0)));
      squares += e * e;
      ++count;
    }
  }
  // Unaligned stores, as the callers pass plain double arrays.
  _mm_storeu_pd(b, b01);
  _mm_storeu_pd(b + 2, b23);
  _mm_storeu_pd(b + 4, b45);
  _mm_storeu_pd(b + 6, b67);
#else
  std::fill_n(b, 8, 0.0);
  for (int r = work.regionY0; r < work.regionY1; ++r)
    for (int c = work.regionX0; c < work.regionX1; ++c) {
      const int i = r * stride + c;
      const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
      const double u = c - T.getHalfLeft(), v = r - T.getHalfUp();
      const double J[8] = {gx[i], gy[i], u * gx[i], v * gx[i], u * gy[i], v * gy[i], t[i], 1.0};
      for (int a = 0; a < 8; ++a) b[a] += e * J[a];
      squares += e * e;
      ++count;
    }
#endif
  return std::sqrt(squares / count);
}

// Leaves in the work patch only the pixels that the template covers too; the six-parameter sums
// loop over this region and read T at the same indices.
void intersectWithTemplate(KLTPatch& work, const KLTPatch& T) {
  work.setRegion(std::max(work.regionX0, T.regionX0), std::min(work.regionX1, T.regionX1),
                 std::max(work.regionY0, T.regionY0), std::min(work.regionY1, T.regionY1));
}

// The six-parameter inverse, also used by LKOpticalFlowAffineBI::trackNormalized. It has its own
// cache tag, apart from the 64-entry AffineBI matrix kept for the same patch.
const double* affineInverse(KLTPatch& T) {
  return T.getCachedMatrix(KLTPatchMatrixCache::Affine,
                           [&](double* storage) { LKOpticalFlowAffine::computeInverseHessian(T, storage); });
}

}  // namespace

// One level by default, so a run iterates on image level 0 alone unless maxLevels is raised.
LKOpticalFlowAffine::LKOpticalFlowAffine() { maxLevels = 1; }

LKOpticalFlowAffine::LKOpticalFlowAffine(uint32_t maxIterations_, uint32_t maxLevels_, float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowAffine::~LKOpticalFlowAffine() = default;

bool LKOpticalFlowAffine::invertMatrix6(double* out, const double* in) { return MatrixFunctions::invertMatrix6(out, in); }

// Sums J·Jᵀ over the template's whole region, independent of the frame, which is why the result
// can be cached. The matrix therefore stays the same when some samples of an iteration are left
// out.
void LKOpticalFlowAffine::computeInverseHessian(const KLTPatch& patch, double* inverse) {
  double H[36] = {};
  const int stride = patch.getWidth();
  const float* gx = patch.getGradX();
  const float* gy = patch.getGradY();
  if (gx && gy)
    for (int r = patch.regionY0; r < patch.regionY1; ++r)
      for (int c = patch.regionX0; c < patch.regionX1; ++c) {
        const int i = r * stride + c;
        const double u = c - patch.getHalfLeft(), v = r - patch.getHalfUp();
        const double J[6] = {gx[i], gy[i], u * gx[i], v * gx[i], u * gy[i], v * gy[i]};
        for (int a = 0; a < 6; ++a)
          for (int b = 0; b < 6; ++b) H[a * 6 + b] += J[a] * J[b];
      }
  // NaN entries are the failure signal: the trackers test inverse[0] with isfinite and return
  // LK_SINGULAR.
  if (!invertMatrix6(inverse, H)) std::fill_n(inverse, 36, std::numeric_limits<double>::quiet_NaN());
}

// Six-parameter tracker without photometric terms. The early returns, including the one for a
// singular Hessian at a finer level, leave params as the caller passed them; the other outcomes
// write back the last position and warp.
int LKOpticalFlowAffine::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  scaleLevelOffset = 0;
  double A[4] = {params[2], params[3], params[4], params[5]};
  const int k = LKDetail::adaptWarpScale(A);
  if (k < 0) return LK_BAD_WARP;
  scaleLevelOffset = static_cast<uint32_t>(k);
  if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  // The template contributes only the levels left after skipping k. With 4 template levels, k = 1,
  // 5 image levels and maxLevels 100, n is 3, and image levels 2, 1, 0 meet template levels 3, 2,
  // 1. Only the low eight bits of maxLevels count.
  const int n = std::min({static_cast<int>(static_cast<uint8_t>(templ.getNumOfLevels() - k)),
                          static_cast<int>(images.getNumberOfLevels()), static_cast<int>(maxLevels & 0xffu)});
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = params[0] * startScale;
  double py = params[1] * startScale;
  int status = LK_NOT_CONVERGED;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (int level = n - 1; level >= minLevel; --level) {
    // Done before the gradient test, so that a skipped level still brings the position to the next
    // scale.
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level + k);
    workPatch.adoptGeometry(T);
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    residual = kLargest;
    // Starting from the largest double keeps the first iteration from passing the residual test;
    // convergence takes at least two iterations on a level.
    double previous = kLargest;
    const double* inverse = affineInverse(T);
    if (!std::isfinite(inverse[0])) return LK_SINGULAR;
    const ImageGREY& image = *images.getLevel(level);
    for (uint32_t it = 0; it < maxIterations; ++it) {
      iteration = it;
      workPatch.sampleAffine(image, A, px, py);
      intersectWithTemplate(workPatch, T);
      // Samples outside the image carry no intensity: they are left out.
      double b[6];
      residual = sixParameterSums(T, workPatch, true, b);
      double d[6] = {};
      for (int a = 0; a < 6; ++a)
        for (int j = 0; j < 6; ++j) d[a] += inverse[a * 6 + j] * b[j];
      // The warp must be updated before the position: undoing the increment adds N·(d0, d1) in
      // template coordinates, and the new A already contains N.
      LKDetail::composeAffineIncrement(A, d[2], d[3], d[4], d[5]);
      px += A[0] * d[0] + A[1] * d[1];
      py += A[2] * d[0] + A[3] * d[1];
      // The break ends this level only. Finer levels go on from the current warp and may replace
      // the status.
      if (LKDetail::shearTooLarge(A)) {
        status = LK_BAD_WARP;
        break;
      }
      // Compares the change in root mean square error, not the step: at a threshold of 0.03, going
      // from 4.20 to 4.18 converges.
      if (std::abs(residual - previous) < convergenceThreshold) {
        status = LK_CONVERGED;
        break;
      }
      previous = residual;
    }
  }
  // Undoes the doublings of adaptWarpScale; k = 2 gives 0.25.
  const double unscale = std::ldexp(1.0, -k);
  params[0] = px;
  params[1] = py;
  for (int i = 0; i < 4; ++i) params[2 + i] = A[i] * unscale;
  return status;
}

LKOpticalFlowAffineBI_Trans::LKOpticalFlowAffineBI_Trans() = default;

LKOpticalFlowAffineBI_Trans::LKOpticalFlowAffineBI_Trans(uint32_t maxIterations_, uint32_t maxLevels_,
                                                         float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowAffineBI_Trans::~LKOpticalFlowAffineBI_Trans() = default;

// Allows the patch to hang over the image border: samples marked -1 are left out of the sums.
int LKOpticalFlowAffineBI_Trans::track(KLTPatchPyramid& templ, const ImagePyramid& images,
                                       std::vector<double>& params) {
  return run(templ, images, params, false);
}

// Requires the sampler to accept the whole warped patch, and gives LK_OUTSIDE for a level where it
// does not.
int LKOpticalFlowAffineBI_Trans::trackInsideImage(KLTPatchPyramid& templ, const ImagePyramid& images,
                                                  std::vector<double>& params) {
  return run(templ, images, params, true);
}

// Translation steps under a fixed warp, contrast and brightness. Those six values are read from
// params but not written back; only x and y change, and the early returns leave even these alone.
int LKOpticalFlowAffineBI_Trans::run(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                                     bool insideImage) {
  scaleLevelOffset = 0;
  double A[4] = {params[2], params[3], params[4], params[5]};
  const double contrast = params[6];
  const double brightness = params[7];
  const int k = LKDetail::adaptWarpScale(A);
  if (k < 0) return LK_BAD_WARP;
  scaleLevelOffset = static_cast<uint32_t>(k);
  if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  const int n = std::min({static_cast<int>(static_cast<uint8_t>(templ.getNumOfLevels() - k)),
                          static_cast<int>(images.getNumberOfLevels()), static_cast<int>(maxLevels & 0xffu)});
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = params[0] * startScale;
  double py = params[1] * startScale;
  int status = LK_NOT_CONVERGED;
  const double threshold = convergenceThreshold;
  for (int level = n - 1; level >= minLevel; --level) {
    KLTPatch& T = *templ.getPatch(level + k);
    workPatch.adoptGeometry(T);
    // Presets the buffer to the marker that the summing loop skips, so that pixels without a
    // sample do not enter the sums.
    if (!insideImage) std::fill_n(workPatch.getPixels(), workPatch.getWidth() * workPatch.getHeight(), -1.0f);
    px += px;
    py += py;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    const ImageGREY& image = *images.getLevel(level);
    const auto W = static_cast<int64_t>(image.getWidth());
    const auto H = static_cast<int64_t>(image.getHeight());
    double gxx = 0.0, gxy = 0.0, gyy = 0.0, invDet = 0.0;
    const int stride = T.getWidth();
    for (uint32_t it = 0; it < maxIterations; ++it) {
      iteration = it;
      // Ends the level but keeps the position reached so far for the next one; unlike
      // trackTranslation, this loop does not go back to the start position.
      if (LKDetail::windowOutside(workPatch, px, py, W, H)) {
        status = LK_OUTSIDE;
        break;
      }
      bool rebuild = false;
      if (insideImage) {
        if (!workPatch.sampleAffineBIInside(image, A, px, py, brightness, contrast)) {
          status = LK_OUTSIDE;
          break;
        }
        // With the whole patch inside the image, the set of contributing pixels doesn't depend on
        // the position, so one matrix serves the level.
        rebuild = it == 0;
      }
      const int x0 = std::max(workPatch.regionX0, T.regionX0), x1 = std::min(workPatch.regionX1, T.regionX1);
      const int y0 = std::max(workPatch.regionY0, T.regionY0), y1 = std::min(workPatch.regionY1, T.regionY1);
      workPatch.setRegion(x0, x1, y0, y1);
      // In this mode the sample follows the region update, and the return value tells whether the
      // matrix has to be built again.
      if (!insideImage) rebuild = workPatch.sampleAffineBI(image, A, px, py, brightness, contrast);

      const float* t = T.getPixels();
      const float* w = workPatch.getPixels();
      const float* gx = T.getGradX();
      const float* gy = T.getGradY();
      double bx = 0.0, by = 0.0, squares = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
      int count = 0;
      for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c) {
          const int i = r * stride + c;
          if (!insideImage && w[i] == -1.0f) continue;
          const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
          const double ggx = gx[i], ggy = gy[i];
          bx += e * ggx;
          by += e * ggy;
          squares += e * e;
          ++count;
          if (rebuild) {
            // Gathered over exactly the pixels that feed bx and by, so that marked samples are
            // missing from both sides of the system.
            sxx += ggx * ggx;
            sxy += ggx * ggy;
            syy += ggy * ggy;
          }
        }
      if (rebuild) {
        gxx = sxx;
        gxy = sxy;
        gyy = syy;
        const double det = gxx * gyy - gxy * gxy;
        if (!(det >= std::numeric_limits<double>::epsilon())) {
          status = LK_SINGULAR;
          break;
        }
        invDet = 1.0 / det;
      }
      // Kept for the caller; this loop decides convergence by step length.
      residual = std::sqrt(squares / count);
      const double dx = invDet * (gyy * bx - gxy * by);
      const double dy = invDet * (gxx * by - gxy * bx);
      // The step is solved in template coordinates and goes through A to become a move in the
      // image. The test below uses the step before this mapping.
      px += A[0] * dx + A[1] * dy;
      py += A[2] * dx + A[3] * dy;
      if (dx * dx + dy * dy < threshold) {
        // The position has moved since the check at the top of the loop, so it is tested again
        // before the level is called converged.
        status = LKDetail::windowOutside(workPatch, px, py, W, H) ? LK_OUTSIDE : LK_CONVERGED;
        break;
      }
    }
  }
  params[0] = px;
  params[1] = py;
  return status;
}

LKOpticalFlowAffineBI::LKOpticalFlowAffineBI() { maxLevels = 1; }

LKOpticalFlowAffineBI::LKOpticalFlowAffineBI(uint32_t maxIterations_, uint32_t maxLevels_,
                                             float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowAffineBI::~LKOpticalFlowAffineBI() = default;

// Eight-parameter form of the Hessian: the template's own intensity and a constant 1 join the six
// geometric terms, for contrast and brightness. Without gradients the matrix stays zero.
void LKOpticalFlowAffineBI::computeInverseHessian(const KLTPatch& patch, double* inverse) {
  double H[64] = {};
  const int stride = patch.getWidth();
  const float* t = patch.getPixels();
  const float* gx = patch.getGradX();
  const float* gy = patch.getGradY();
  if (gx && gy)
    for (int r = patch.regionY0; r < patch.regionY1; ++r)
      for (int c = patch.regionX0; c < patch.regionX1; ++c) {
        const int i = r * stride + c;
        const double u = c - patch.getHalfLeft(), v = r - patch.getHalfUp();
        const double J[8] = {gx[i], gy[i], u * gx[i], v * gx[i], u * gy[i], v * gy[i], t[i], 1.0};
        for (int a = 0; a < 8; ++a)
          for (int b = 0; b < 8; ++b) H[a * 8 + b] += J[a] * J[b];
      }
  // A singular Hessian is kept as NaN entries, which the trackers refuse.
  if (!MatrixFunctions::invert8x8(inverse, H)) std::fill_n(inverse, 64, std::numeric_limits<double>::quiet_NaN());
}

int LKOpticalFlowAffineBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  return track(templ, images, params, true);
}

int LKOpticalFlowAffineBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                                 bool adaptScale) {
  scaleLevelOffset = 0;
  double A[4] = {params[2], params[3], params[4], params[5]};
  double contrast = params[6];
  double brightness = params[7];
  // Without scale adaptation the warp is used as given: no determinant check, template and image
  // levels pair one to one, and the final unscale factor is 1.
  int k = 0;
  if (adaptScale) {
    k = LKDetail::adaptWarpScale(A);
    if (k < 0) return LK_BAD_WARP;
    scaleLevelOffset = static_cast<uint32_t>(k);
    if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  }
  const int n = std::min({static_cast<int>(static_cast<uint8_t>(templ.getNumOfLevels() - k)),
                          static_cast<int>(images.getNumberOfLevels()), static_cast<int>(maxLevels & 0xffu)});
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = params[0] * startScale;
  double py = params[1] * startScale;
  int status = LK_NOT_CONVERGED;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (int level = n - 1; level >= minLevel; --level) {
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level + k);
    workPatch.adoptGeometry(T);
    residual = kLargest;
    double previous = kLargest;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    const double* inverse = T.getCachedMatrix(KLTPatchMatrixCache::AffineBI,
                                              [&](double* storage) { computeInverseHessian(T, storage); });
    if (!std::isfinite(inverse[0])) return LK_SINGULAR;
    const ImageGREY& image = *images.getLevel(level);
    for (uint32_t it = 0; it < maxIterations; ++it) {
      iteration = it;
      // Brightness and contrast are applied while sampling, so the differences are what the
      // current photometric estimate still leaves over.
      if (!workPatch.sampleAffineBIInside(image, A, px, py, brightness, contrast)) {
        status = LK_OUTSIDE;
        break;
      }
      const int x0 = std::max(workPatch.regionX0, T.regionX0), x1 = std::min(workPatch.regionX1, T.regionX1);
      const int y0 = std::max(workPatch.regionY0, T.regionY0), y1 = std::min(workPatch.regionY1, T.regionY1);
      workPatch.setRegion(x0, x1, y0, y1);
      double b[8] = {};
      residual = eightParameterSums(T, workPatch, b);
      double d[8] = {};
      for (int a = 0; a < 8; ++a)
        for (int j = 0; j < 8; ++j) d[a] += inverse[a * 8 + j] * b[j];
      // The model is T - W = d6·T + d7 plus the geometric terms. Solving it for T divides
      // everything by 1 - d6, which is why the warp and position increments are divided by g as
      // well.
      const double g = 1.0 - d[6];
      if (g == 0.0) return LK_OUTSIDE;
      LKDetail::composeAffineIncrement(A, d[2] / g, d[3] / g, d[4] / g, d[5] / g);
      contrast /= g;
      // With contrast 1, brightness 10, d6 = 0.2 and d7 = 2, g is 0.8, contrast becomes 1.25 and
      // brightness 12/0.8 = 15.
      brightness = (brightness + d[7]) / g;
      // The limits are exclusive, and the negated form refuses NaN too. This returns at once, so
      // progress from coarser levels is not written to params.
      if (!(contrast > 0.1 && contrast < 10.0 && brightness > -1000.0 && brightness < 1000.0)) return LK_OUTSIDE;
      const double tx = d[0] / g, ty = d[1] / g;
      px += A[0] * tx + A[1] * ty;
      py += A[2] * tx + A[3] * ty;
      if (LKDetail::shearTooLarge(A)) {
        status = LK_BAD_WARP;
        break;
      }
      if (std::abs(residual - previous) < convergenceThreshold) {
        status = LK_CONVERGED;
        break;
      }
      previous = residual;
    }
  }
  const double unscale = std::ldexp(1.0, -k);
  params[0] = px;
  params[1] = py;
  for (int i = 0; i < 4; ++i) params[2 + i] = A[i] * unscale;
  params[6] = contrast;
  params[7] = brightness;
  return status;
}

// Fits the six geometric parameters by least squares and gets contrast and brightness from mean
// and variance instead. The incoming params[6..7] do not affect the sampling; they are replaced as
// soon as one sample has been measured.
int LKOpticalFlowAffineBI::trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images,
                                           std::vector<double>& params) {
  scaleLevelOffset = 0;
  double A[4] = {params[2], params[3], params[4], params[5]};
  double contrast = params[6];
  double brightness = params[7];
  const int k = LKDetail::adaptWarpScale(A);
  if (k < 0) return LK_BAD_WARP;
  scaleLevelOffset = static_cast<uint32_t>(k);
  if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  const int n = std::min({static_cast<int>(static_cast<uint8_t>(templ.getNumOfLevels() - k)),
                          static_cast<int>(images.getNumberOfLevels()), static_cast<int>(maxLevels & 0xffu)});
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = params[0] * startScale;
  double py = params[1] * startScale;
  int status = LK_NOT_CONVERGED;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (int level = n - 1; level >= minLevel; --level) {
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level + k);
    workPatch.adoptGeometry(T);
    residual = kLargest;
    double previous = kLargest;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
      continue;
    }
    double templateMean = 0.0, templateVariance = 0.0;
    // The template's statistics do not change during a level, so they are taken once, ahead of the
    // iterations.
    T.computeMeanVariance(templateMean, templateVariance);
    const double* inverse = affineInverse(T);
    if (!std::isfinite(inverse[0])) return LK_SINGULAR;
    const ImageGREY& image = *images.getLevel(level);
    for (uint32_t it = 0; it < maxIterations; ++it) {
      iteration = it;
      // Sampled with brightness 0 and contrast 1, because the correction below must be derived
      // from uncorrected values.
      if (!workPatch.sampleAffineBIInside(image, A, px, py, 0.0, 1.0)) {
        status = LK_OUTSIDE;
        break;
      }
      double mean = 0.0, variance = 0.0;
      workPatch.computeMeanVariance(mean, variance);
      // A flat sample would make the contrast a division by zero. The call ends here without
      // writing params.
      if (!(variance > 0.0)) return LK_OUTSIDE;
      // Measured anew at every iteration, unlike LKOpticalFlow::trackNormalized, which keeps the
      // values of a level's first iteration.
      contrast = std::sqrt(templateVariance) / std::sqrt(variance);
      brightness = templateMean - mean * contrast;
      workPatch.applyBrightnessContrast(brightness, contrast);
      // Narrowed after the statistics and the correction, so both of those steps work on the
      // region that the sampler left.
      intersectWithTemplate(workPatch, T);
      double b[6];
      // Marked samples are not looked for, since the sampler has just accepted the whole patch.
      residual = sixParameterSums(T, workPatch, false, b);
      double d[6] = {};
      for (int a = 0; a < 6; ++a)
        for (int j = 0; j < 6; ++j) d[a] += inverse[a * 6 + j] * b[j];
      LKDetail::composeAffineIncrement(A, d[2], d[3], d[4], d[5]);
      // Same limits as in track, here on values measured from the sample rather than accumulated
      // over iterations.
      if (!(contrast > 0.1 && contrast < 10.0 && brightness > -1000.0 && brightness < 1000.0)) return LK_OUTSIDE;
      px += A[0] * d[0] + A[1] * d[1];
      py += A[2] * d[0] + A[3] * d[1];
      if (LKDetail::shearTooLarge(A)) {
        status = LK_BAD_WARP;
        break;
      }
      if (std::abs(residual - previous) < convergenceThreshold) {
        status = LK_CONVERGED;
        break;
      }
      previous = residual;
    }
  }
  const double unscale = std::ldexp(1.0, -k);
  params[0] = px;
  params[1] = py;
  for (int i = 0; i < 4; ++i) params[2 + i] = A[i] * unscale;
  params[6] = contrast;
  params[7] = brightness;
  return status;
}

}  // namespace KRV
