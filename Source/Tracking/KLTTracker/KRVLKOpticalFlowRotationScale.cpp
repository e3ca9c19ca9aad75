/*
 * Aligns a template patch pyramid with an image pyramid by coarse-to-fine Gauss-Newton steps, once
 * for a rotation with gain and bias and once for separate x and y scales. In both trackers a level
 * samples the image into the shared `workPatch`, sums the template-minus-sample error against the
 * template's gradients, multiplies by an inverse normal matrix held in the template's cache, and
 * folds the step into the running estimate. A start scale that is too small is first doubled k
 * times and matched against template levels k steps coarser; the doublings are undone on output.
 * Each run overwrites the members `workPatch`, `residual`, `iteration` and `scaleLevelOffset`, so
 * one tracker object cannot serve two runs at once.
 */
#include "KLTTracker/KRVLKOpticalFlowRotationScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVLKOpticalFlowAffine.h"
#include "Math/KRVSmallInverses.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVLKOpticalFlow";
// Larger than an ordinary residual, so the first iteration of a level cannot pass the convergence
// test; a level needs at least two iterations to converge.
constexpr double kPreviousResidual = 1.0e9;

// Σ v·vᵀ over the patch's region for the N-vector `vector(i, c, r, v)` of
// every pixel `use` accepts, inverted by `invert`; NaN entries when singular.
template <int N, typename Vector, typename Use>
void inverseNormalMatrix(const KLTPatch& patch, double* inverse, Vector vector, Use use,
                         bool (*invert)(double*, const double*)) {
  // Without gradients M stays zero, so the inversion fails and the caller gets NaN instead of a
  // stale matrix.
  double M[N * N] = {};
  const int stride = patch.getWidth();
  if (patch.hasGradients())
    for (int r = patch.regionY0; r < patch.regionY1; ++r)
      for (int c = patch.regionX0; c < patch.regionX1; ++c) {
        // c and r count from the patch's first pixel even when the region starts further in. The
        // trackers' error sums must use the same origin, or matrix and right-hand side would
        // describe different parameters.
        const int i = r * stride + c;
        if (!use(i)) continue;
        double v[N];
        vector(i, c, r, v);
        for (int a = 0; a < N; ++a)
          for (int b = 0; b < N; ++b) M[a * N + b] += v[a] * v[b];
      }
  // The trackers test only entry 0 for being finite, so a failed inversion has to overwrite that
  // entry at least.
  if (!invert(inverse, M)) std::fill_n(inverse, N * N, std::numeric_limits<double>::quiet_NaN());
}

// The level count of the rotation and scale trackers, after k doublings.
int levelCount(const KLTPatchPyramid& templ, const ImagePyramid& images, uint32_t maxLevels, int k) {
  // The k coarsest-side levels are lost because image level l is paired with template level l + k.
  // Callers make sure that k is below the template's level count, which keeps the difference
  // positive before the narrowing cast.
  return std::min({static_cast<int>(static_cast<uint8_t>(templ.getNumOfLevels() - k)),
                   static_cast<int>(images.getNumberOfLevels()), static_cast<int>(maxLevels & 0xffu)});
}

}  // namespace

// ---------------------------------------------------------------- rotation

LKOpticalFlowRotBI::LKOpticalFlowRotBI() = default;

LKOpticalFlowRotBI::LKOpticalFlowRotBI(uint32_t maxIterations_, uint32_t maxLevels_, float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowRotBI::~LKOpticalFlowRotBI() = default;

bool LKOpticalFlowRotBI::invertMatrix5(double* out, const double* in) { return MatrixFunctions::invertMatrix5(out, in); }

void LKOpticalFlowRotBI::computeInverseHessian(const KLTPatch& patch, double* inverse) {
  const float* t = patch.getPixels();
  const float* gx = patch.getGradX();
  const float* gy = patch.getGradY();
  inverseNormalMatrix<5>(
      patch, inverse,
      [&](int i, int c, int r, double* v) {
        v[0] = gx[i];
        v[1] = gy[i];
        // Derivative of the template for a small turn about the patch's first pixel: (c, r) moves
        // by (−r, c) per radian. With c = 3, r = 2, gx = 4, gy = 5 this gives 15 − 8 = 7.
        v[2] = c * static_cast<double>(gy[i]) - r * static_cast<double>(gx[i]);
        v[3] = t[i];
        v[4] = 1.0;
      },
      [](int) { return true; }, invertMatrix5);
}

int LKOpticalFlowRotBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  return track(templ, images, params, true);
}

// The early returns leave `params` as they were. Leaving the image window only ends the current
// level: the run goes on at the next finer one, and `params` is written at the end even if the
// status is then LK_OUTSIDE.
int LKOpticalFlowRotBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                              bool adaptScale) {
  const double sx = params[0], sy = params[1];
  double startA[4] = {params[2], params[3], params[4], params[5]};
  const double gain0 = params[6], bias0 = params[7];
  scaleLevelOffset = 0;
  int k = 0;
  if (adaptScale) {
    k = LKDetail::adaptWarpScale(startA);
    if (k < 0) return LK_BAD_WARP;
    scaleLevelOffset = static_cast<uint32_t>(k);
    if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  }
  const double startTheta = std::atan2(startA[2], startA[0]);
  double A[4] = {startA[0], startA[1], startA[2], startA[3]};
  double theta = startTheta, gain = gain0, bias = bias0;
  const int n = levelCount(templ, images, maxLevels, k);
  // Half the scale of the coarsest level, because the loop doubles the position on entering each
  // level. If level 2 has scale 0.25, x = 100 starts at 12.5 and becomes 25, 50 and 100 on levels
  // 2, 1 and 0.
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = sx * startScale, py = sy * startScale;
  // Carried across levels: a finer level that converges replaces an earlier LK_OUTSIDE, and
  // LK_CONVERGED survives a finer level that merely runs out of iterations.
  int status = LK_NOT_CONVERGED;
  for (int level = n - 1; level >= minLevel; --level) {
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level + k);
    // Gives the sample the template's layout, so that one index i with the template's stride
    // addresses both patches.
    workPatch.adoptGeometry(T);
    double previous = kPreviousResidual;
    bool converged = false;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
    } else {
      const ImageGREY& image = *images.getLevel(level);
      const auto W = static_cast<int64_t>(image.getWidth()), H = static_cast<int64_t>(image.getHeight());
      const int stride = T.getWidth();
      const double area = static_cast<double>(workPatch.getWidth()) * workPatch.getHeight();
      for (uint32_t it = 0; it < maxIterations; ++it) {
        iteration = it;
        if (LKDetail::windowOutside(workPatch, px, py, W, H) ||
            !workPatch.sampleAffineBIInside(image, A, px, py, bias, gain)) {
          status = LK_OUTSIDE;
          break;
        }
        const float* t = T.getPixels();
        const float* w = workPatch.getPixels();
        const float* gx = T.getGradX();
        const float* gy = T.getGradY();
        // These sums must keep the order and terms of the vector in computeInverseHessian, since
        // the inverse is applied to them entry by entry.
        double b[5] = {};
        double squares = 0.0;
        for (int r = workPatch.regionY0; r < workPatch.regionY1; ++r)
          for (int c = workPatch.regionX0; c < workPatch.regionX1; ++c) {
            const int i = r * stride + c;
            const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
            b[0] += e * gx[i];
            b[1] += e * gy[i];
            b[2] += e * (c * static_cast<double>(gy[i]) - r * static_cast<double>(gx[i]));
            b[3] += e * t[i];
            b[4] += e;
            squares += e * e;
          }
        // The sum covers the region, but the divisor is the whole patch area, so a smaller region
        // lowers the residual for the same error per pixel. The convergence threshold is compared
        // with changes on this scale.
        residual = std::sqrt(squares / area);
        // This matrix depends on the template alone, so later iterations can reuse it however the
        // estimate moves.
        const double* inverse = T.getCachedMatrix(KLTPatchMatrixCache::RotBI,
                                                  [&](double* storage) { computeInverseHessian(T, storage); });
        if (!std::isfinite(inverse[0])) return LK_SINGULAR;
        double d[5] = {};
        for (int a = 0; a < 5; ++a)
          for (int j = 0; j < 5; ++j) d[a] += inverse[a * 5 + j] * b[j];
        // The sample is modelled as (1 − d3)·T − d4; solving for T divides by g and adds d4 to the
        // bias. From gain 1 and bias 0, d3 = 0.2 and d4 = 4 give g = 0.8, gain 1.25 and bias 5.
        const double g = 1.0 - d[3];
        if (g == 0.0) return LK_OUTSIDE;
        theta += d[2];
        const double cs = std::cos(d[2]), sn = std::sin(d[2]);
        // The old rows are copied first because both new rows need them. The turn multiplies A
        // from the left, which leaves its scale and shear alone.
        const double r0[2] = {A[0], A[1]}, r1[2] = {A[2], A[3]};
        A[0] = cs * r0[0] - sn * r1[0];
        A[1] = cs * r0[1] - sn * r1[1];
        A[2] = sn * r0[0] + cs * r1[0];
        A[3] = sn * r0[1] + cs * r1[1];
        gain /= g;
        bias = (bias + d[4]) / g;
        // Written as a negated range so that NaN is rejected too.
        if (!(gain > 0.1 && gain < 10.0 && bias > -1000.0 && bias < 1000.0)) return LK_OUTSIDE;
        // theta already includes d[2] here; it turns the shift from the template's axes to those
        // of the image.
        px += std::cos(theta) * d[0] - std::sin(theta) * d[1];
        py += std::sin(theta) * d[0] + std::cos(theta) * d[1];
        // `residual` was measured before this iteration's step, so on convergence the estimate is
        // one step ahead of it.
        if (std::abs(residual - previous) < convergenceThreshold) {
          status = LK_CONVERGED;
          converged = true;
          break;
        }
        previous = residual;
      }
    }
    // Discards a failed level's drift and restarts the next one from the caller's values,
    // expressed at this level's scale. An estimate that converged on a coarser level is kept if
    // this level only runs out of iterations, but not if it leaves the image.
    if (!converged && status != LK_CONVERGED) {
      const double scale = ImagePyramid::getScale(level);
      px = sx * scale;
      py = sy * scale;
      std::copy_n(startA, 4, A);
      theta = startTheta;
      gain = gain0;
      bias = bias0;
    }
  }
  const double unscale = std::ldexp(1.0, -k);
  params[0] = px;
  params[1] = py;
  for (int i = 0; i < 4; ++i) params[2 + i] = A[i] * unscale;
  params[6] = gain;
  params[7] = bias;
  return status;
}

// ------------------------------------------------------------------- scale

LKOpticalFlowScale::LKOpticalFlowScale() = default;

LKOpticalFlowScale::LKOpticalFlowScale(uint32_t maxIterations_, uint32_t maxLevels_, float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowScale::~LKOpticalFlowScale() = default;

namespace {
// Derivatives for shift and for stretching each axis about the patch's first pixel; both inverse
// matrices share them so that they differ only in the pixels used.
void scaleVector(const KLTPatch& patch, int i, int c, int r, double* v) {
  const double gx = patch.getGradX()[i], gy = patch.getGradY()[i];
  v[0] = gx;
  v[1] = gy;
  v[2] = c * gx;
  v[3] = r * gy;
}
}  // namespace

void LKOpticalFlowScale::computeInverseHessian(const KLTPatch& patch, double* inverse) {
  inverseNormalMatrix<4>(
      patch, inverse, [&](int i, int c, int r, double* v) { scaleVector(patch, i, c, r, v); },
      [](int) { return true; }, MatrixFunctions::invertMatrix4);
}

void LKOpticalFlowScale::computeInverseHessian(const KLTPatch& patch, const KLTPatch& validity, double* inverse) {
  const float* marks = validity.getPixels();
  const int size = validity.getWidth() * validity.getHeight();
  // The size test comes first, so a pixel beyond the end of `validity` is left out without being
  // read.
  inverseNormalMatrix<4>(
      patch, inverse, [&](int i, int c, int r, double* v) { scaleVector(patch, i, c, r, v); },
      [&](int i) { return i < size && marks[i] != -1.0f; }, MatrixFunctions::invertMatrix4);
}

int LKOpticalFlowScale::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  return track(templ, images, params, true);
}

int LKOpticalFlowScale::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                              bool adaptScale) {
  const double startX = params[0], startY = params[1];
  double sxs = params[2], sys = params[3];
  scaleLevelOffset = 0;
  int k = 0;
  if (adaptScale) {
    // The geometric mean of the scales decides the doublings. The negated test refuses zero,
    // opposite signs and NaN; a zero mean would otherwise never leave the loop. Scales 0.25 and
    // 0.36 have mean 0.3, which goes to 0.6 and 1.2: k = 2, with scales 1 and 1.44.
    const double product = sxs * sys;
    double s = std::sqrt(product);
    if (!(product > 0.0) || !(s <= 10000.0)) return LK_BAD_WARP;
    while (s < 0.8) {
      s *= 2.0;
      sxs *= 2.0;
      sys *= 2.0;
      ++k;
    }
    scaleLevelOffset = static_cast<uint32_t>(k);
    if (k >= templ.getNumOfLevels()) return LK_BAD_WARP;
  }
  double sx = sxs, sy = sys;
  const int n = levelCount(templ, images, maxLevels, k);
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = startX * startScale, py = startY * startScale;
  int status = LK_NOT_CONVERGED;
  for (int level = n - 1; level >= minLevel; --level) {
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level + k);
    workPatch.adoptGeometry(T);
    double previous = kPreviousResidual;
    bool converged = false;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
    } else {
      const ImageGREY& image = *images.getLevel(level);
      const auto W = static_cast<int64_t>(image.getWidth()), H = static_cast<int64_t>(image.getHeight());
      const int stride = T.getWidth();
      const double area = static_cast<double>(workPatch.getWidth()) * workPatch.getHeight();
      for (uint32_t it = 0; it < maxIterations; ++it) {
        iteration = it;
        if (LKDetail::windowOutside(workPatch, px, py, W, H)) {
          status = LK_OUTSIDE;
          break;
        }
        // Must run before the sums and the matrix: it sets the −1 marks both rely on to skip
        // pixels, and its result decides whether the cached matrix is dropped.
        const bool changed = workPatch.sampleScale(image, px, py, sx, sy);
        const float* t = T.getPixels();
        const float* w = workPatch.getPixels();
        const float* gx = T.getGradX();
        const float* gy = T.getGradY();
        double b[4] = {};
        double squares = 0.0;
        for (int r = workPatch.regionY0; r < workPatch.regionY1; ++r)
          for (int c = workPatch.regionX0; c < workPatch.regionX1; ++c) {
            const int i = r * stride + c;
            if (w[i] == -1.0f) continue;
            const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
            b[0] += e * gx[i];
            b[1] += e * gy[i];
            b[2] += e * c * gx[i];
            b[3] += e * r * gy[i];
            squares += e * e;
          }
        residual = std::sqrt(squares / area);
        // The matrix leaves out the same pixels as the sums.
        if (changed) T.invalidateCache();
        const double* inverse = T.getCachedMatrix(
            KLTPatchMatrixCache::Scale, [&](double* storage) { computeInverseHessian(T, workPatch, storage); });
        if (!std::isfinite(inverse[0])) return LK_SINGULAR;
        double d[4] = {};
        for (int a = 0; a < 4; ++a)
          for (int j = 0; j < 4; ++j) d[a] += inverse[a * 4 + j] * b[j];
        KRV_LOG(LOG_DEBUG, kSource, "Iteration: %d:: dx=%f, dy=%f, dc=%f, db=%f\n", static_cast<int>(it), d[0], d[1],
                d[2], d[3]);
        KRV_LOG(LOG_DEBUG, kSource, "LKScale: %f %f    level:%i\n", std::abs(residual - previous), residual, level);
        const double gx1 = 1.0 - d[2], gy1 = 1.0 - d[3];
        // An update that would make a scale infinite is refused.
        if (gx1 == 0.0 || gy1 == 0.0) return LK_SINGULAR;
        // The position uses the scale from before the update, so it has to come first. With sx =
        // 1, d0 = 0.5 and d2 = 0.2, gx1 is 0.8, px grows by 0.625 and sx becomes 1.25.
        px += sx * d[0] / gx1;
        py += sy * d[1] / gy1;
        sx /= gx1;
        sy /= gy1;
        if (std::abs(residual - previous) < convergenceThreshold) {
          status = LK_CONVERGED;
          converged = true;
          break;
        }
        previous = residual;
      }
    }
    if (!converged && status != LK_CONVERGED) {
      const double scale = ImagePyramid::getScale(level);
      px = startX * scale;
      py = startY * scale;
      // These are the start scales after the k doublings, matching the template levels in use, not
      // the caller's raw values.
      sx = sxs;
      sy = sys;
    }
  }
  // The position is in pixels of level `minLevel` and the scales still carry k doublings. With
  // minLevel = 1 an x of 50 is written as 100; with k = 2 a scale of 1.2 is written as 0.3.
  const double toLevel0 = std::ldexp(1.0, minLevel), unscale = std::ldexp(1.0, -k);
  params[0] = px * toLevel0;
  params[1] = py * toLevel0;
  params[2] = sx * unscale;
  params[3] = sy * unscale;
  return status;
}

}  // namespace KRV
