/*
 * Aligns a template patch with an image by position, gain and bias, taking Gauss-Newton steps from
 * the coarsest usable pyramid level to the finest. Each iteration samples the image into the
 * inherited workPatch, narrows the region to what template and sample share, sums the mismatch and
 * adds the solved step to the estimate. The unmasked and masked trackers share the summing helpers
 * but differ in when the 4 × 4 matrix is rebuilt. workPatch must adopt the template's geometry
 * before sampling, because one pixel index addresses both. Position is kept in pixels of the
 * current level.
 */
#include "KLTTracker/KRVLKOpticalFlowBI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/KRVSmallInverses.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVLKOpticalFlow";
constexpr uint8_t kMaxBILevels = 5;

// Half-open pixel bounds: x1 and y1 are excluded. The default of −1 differs from a region with
// non-negative bounds, so trackWithMask can use a fresh Rect to mean that no matrix has been built
// yet.
struct Rect {
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  bool operator==(const Rect&) const = default;
};

// Narrows the region of `work` in place as well as returning it. Columns 0 to 20 against 3 to 25
// leave 3 to 20.
Rect intersectRegions(KLTPatch& work, const KLTPatch& T) {
  const Rect r{std::max(work.regionX0, T.regionX0), std::min(work.regionX1, T.regionX1),
               std::max(work.regionY0, T.regionY0), std::min(work.regionY1, T.regionY1)};
  work.setRegion(r.x0, r.x1, r.y0, r.y1);
  return r;
}

// Σ v·vᵀ with v = (gx, gy, T, 1) over `region` of the template, for the
// pixels `use` accepts (row-major 4 × 4).
template <typename Use>
void normalMatrix(const KLTPatch& T, const Rect& region, double* M, Use use) {
  std::fill_n(M, 16, 0.0);
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
  for (int r = region.y0; r < region.y1; ++r)
    for (int c = region.x0; c < region.x1; ++c) {
      const int i = r * stride + c;
      if (!use(i)) continue;
      // A gain change alters a pixel in proportion to its value, a bias change by the same amount
      // everywhere, hence T and 1. The order must match b in mismatch and the use of d[0..3] in
      // the trackers.
      const double v[4] = {gx[i], gy[i], t[i], 1.0};
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) M[a * 4 + b] += v[a] * v[b];
    }
}

// b = Σ e·(gx, gy, T, 1), e = T − W, over `region` for the pixels `use` accepts.
template <typename Use>
void mismatch(const KLTPatch& T, const KLTPatch& work, const Rect& region, double* b, Use use) {
  std::fill_n(b, 4, 0.0);
  const int stride = T.getWidth();
  const float* t = T.getPixels();
  const float* w = work.getPixels();
  const float* gx = T.getGradX();
  const float* gy = T.getGradY();
  for (int r = region.y0; r < region.y1; ++r)
    for (int c = region.x0; c < region.x1; ++c) {
      const int i = r * stride + c;
      if (!use(i)) continue;
      // Template minus sample, so the solved step is added to the estimate. Widening both operands
      // first keeps the subtraction in double precision.
      const double e = static_cast<double>(t[i]) - static_cast<double>(w[i]);
      b[0] += e * gx[i];
      b[1] += e * gy[i];
      b[2] += e * t[i];
      b[3] += e;
    }
}

Rect regionOf(const KLTPatch& patch) { return {patch.regionX0, patch.regionX1, patch.regionY0, patch.regionY1}; }

}  // namespace

LKOpticalFlowBI::LKOpticalFlowBI() = default;

// The 100 fills the base's level limit, which the trackers here do not read; their own level
// arguments bound them instead.
LKOpticalFlowBI::LKOpticalFlowBI(uint32_t maxIterations_, float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, 100, 0, convergenceThreshold_) {}

LKOpticalFlowBI::~LKOpticalFlowBI() = default;

void LKOpticalFlowBI::computeInverseHessian(const KLTPatch& patch, double* inverse) {
  double M[16] = {};
  // Without gradients M stays zero and cannot be inverted, so the caller gets NaN entries; track
  // recognises them by testing the first one.
  if (patch.hasGradients()) normalMatrix(patch, regionOf(patch), M, [](int) { return true; });
  if (!MatrixFunctions::invertMatrix4(inverse, M)) std::fill_n(inverse, 16, std::numeric_limits<double>::quiet_NaN());
}

int LKOpticalFlowBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) {
  return track(templ, images, params, kMaxBILevels);
}

int LKOpticalFlowBI::track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                           uint8_t levelLimit) {
  const double sx = params[0], sy = params[1], gain0 = params[2], bias0 = params[3];
  double gain = gain0, bias = bias0;
  const int n = std::min({static_cast<int>(templ.getNumOfLevels()), static_cast<int>(images.getNumberOfLevels()),
                          static_cast<int>(levelLimit)});
  // Half the coarsest level's scale, because the loop doubles the position before using it. With
  // three levels, a scale that halves per level and x = 100, px starts at 12.5 and becomes 25, 50
  // and 100.
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = sx * startScale, py = sy * startScale;
  // Carried across levels: once one has converged, a finer one that only runs out of iterations
  // keeps both status and estimate, while one that leaves the image or is singular replaces the
  // status and triggers the reset below.
  int status = LK_NOT_CONVERGED;
  const double threshold = convergenceThreshold;
  for (int level = n - 1; level >= minLevel; --level) {
    px += px;
    py += py;
    KLTPatch& T = *templ.getPatch(level);
    workPatch.adoptGeometry(T);
    bool converged = false;
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
    } else {
      const ImageGREY& image = *images.getLevel(level);
      const auto W = static_cast<int64_t>(image.getWidth()), H = static_cast<int64_t>(image.getHeight());
      double inverse[16];
      bool haveInverse = false;
      for (uint32_t k = 0; k < maxIterations; ++k) {
        iteration = k;
        if (LKDetail::windowOutside(workPatch, px, py, W, H)) {
          status = LK_OUTSIDE;
          break;
        }
        workPatch.sampleBI(image, px, py, bias, gain);
        const Rect R = intersectRegions(workPatch, T);
        // Fewer than 100 shared pixels end the level without touching status: 10 × 10 passes, 9 ×
        // 11 does not.
        if ((R.x1 - R.x0) * (R.y1 - R.y0) < 100) {
          KRV_LOG(LOG_DEBUG, kSource, "Patch area too small\n");
          break;
        }
        // The matrix covers the template's whole region, not R, so one inverse serves all
        // iterations of the level.
        if (!haveInverse) {
          computeInverseHessian(T, inverse);
          if (!std::isfinite(inverse[0])) {
            status = LK_SINGULAR;
            break;
          }
          haveInverse = true;
        }
        double b[4];
        mismatch(T, workPatch, R, b, [](int) { return true; });
        double d[4] = {};
        for (int a = 0; a < 4; ++a)
          for (int j = 0; j < 4; ++j) d[a] += inverse[a * 4 + j] * b[j];
        px += d[0];
        py += d[1];
        gain += d[2];
        bias += d[3];
        // The threshold is compared with the squared step, so 0.01 accepts a move shorter than 0.1
        // pixel. Gain and bias steps are not tested, and the step has already been applied.
        if (d[0] * d[0] + d[1] * d[1] < threshold) {
          status = LK_CONVERGED;
          converged = true;
          break;
        }
      }
    }
    // Restarts from the caller's values at this level's scale, so that a drifted estimate is not
    // handed on; the doubling at the next level then brings the position to that level's scale.
    if (!converged && status != LK_CONVERGED) {
      const double scale = ImagePyramid::getScale(level);
      px = sx * scale;
      py = sy * scale;
      gain = gain0;
      bias = bias0;
    }
  }
  params[0] = px;
  params[1] = py;
  params[2] = gain;
  params[3] = bias;
  return status;
}

int LKOpticalFlowBI::trackWithMask(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                                   KLTPatchPyramid& mask, uint8_t lastLevel, double* translationInverse,
                                   int minValidPixels) {
  KRV_LOG(LOG_DEBUG, kSource, "-------------------------------------\nLKOpticalFlowBI::track with mask\n");
  const double sx = params[0], sy = params[1], gain0 = params[2], bias0 = params[3];
  double gain = gain0, bias = bias0;
  // The mask pyramid bounds the levels too: a level without mask patch cannot run.
  const int n = std::min({static_cast<int>(images.getNumberOfLevels()), static_cast<int>(templ.getNumOfLevels()),
                          static_cast<int>(lastLevel) + 1, static_cast<int>(mask.getNumOfLevels())});
  const double startScale = ImagePyramid::getScale(n - 1) * 0.5;
  double px = sx * startScale, py = sy * startScale;
  int status = LK_NOT_CONVERGED;
  const double threshold = convergenceThreshold;
  DynamicMatrix M(4, 4), inverse(4, 4);
  for (int level = n - 1; level >= minLevel; --level) {
    inverse = DynamicMatrix(4, 4);
    KLTPatch& T = *templ.getPatch(level);
    const KLTPatch& K = *mask.getPatch(level);
    workPatch.adoptGeometry(T);
    px += px;
    py += py;
    Rect remembered;
    double lastDx = 0.0, lastDy = 0.0;
    const ImageGREY& image = *images.getLevel(level);
    const auto W = static_cast<int64_t>(image.getWidth()), H = static_cast<int64_t>(image.getHeight());
    const int maskSize = K.getWidth() * K.getHeight();
    const float* maskValues = K.getPixels();
    // Compares exactly with 1, so fractional mask values do not count. The bound keeps a mask
    // smaller than the template from being read past its end.
    auto selected = [&](int i) { return i < maskSize && maskValues[i] == 1.0f; };
    if (!T.hasGradients()) {
      KRV_LOG(LOG_DEBUG, kSource, "OpticalFlow:PatchI has Ix and Iy = NULL! on level %d\n", level);
    } else {
      for (uint32_t k = 0; k < maxIterations; ++k) {
        iteration = k;
        if (LKDetail::windowOutside(workPatch, px, py, W, H)) {
          status = LK_OUTSIDE;
          lastDx = lastDy = 0.0;
          break;
        }
        workPatch.sampleBI(image, px, py, bias, gain);
        const Rect R = intersectRegions(workPatch, T);
        const int32_t valid = workPatch.integerSum(K);
        if (valid < minValidPixels) {
          KRV_LOG(LOG_DEBUG, kSource, "Valid patch area too small: %d valid pixels\n", valid);
          break;
        }
        // Here the matrix is summed over R and the mask, unlike in track, so it is rebuilt when R
        // changes and reused while the bounds repeat.
        if (!(R == remembered)) {
          normalMatrix(T, R, M.data(), selected);
          if (!MatrixFunctions::inv(M, inverse)) {
            status = LK_SINGULAR;
            lastDx = lastDy = 0.0;
            break;
          }
          remembered = R;
        }
        double b[4];
        mismatch(T, workPatch, R, b, selected);
        double d[4] = {};
        for (int a = 0; a < 4; ++a)
          for (int j = 0; j < 4; ++j) d[a] += inverse(a, j) * b[j];
        KRV_LOG(LOG_DEBUG, kSource, "Iteration: %d:: dx=%f, dy=%f, dc=%f, db=%f\n", static_cast<int>(k), d[0], d[1],
                d[2], d[3]);
        px += d[0];
        py += d[1];
        gain += d[2];
        bias += d[3];
        lastDx = d[0];
        lastDy = d[1];
        if (d[0] * d[0] + d[1] * d[1] < threshold) {
          // Inverts the upper left 2 × 2 block of M itself, which is not that block of the 4 × 4
          // inverse. For rows (4, 1) and (1, 2), det is 7 and the result is 2/7, −1/7, −1/7, 4/7;
          // a zero det gives four zeros. A finer level that converges later overwrites it.
          const double det = M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1);
          const double block[4] = {M(1, 1), -M(0, 1), -M(1, 0), M(0, 0)};
          for (int i = 0; i < 4; ++i) translationInverse[i] = det == 0.0 ? 0.0 : block[i] / det;
          status = LK_CONVERGED;
          break;
        }
      }
    }
    KRV_LOG(LOG_DEBUG, kSource, "Level: %d:: dx=%f, dy=%f, contrast=%f, brightness=%f\n", level, lastDx, lastDy, gain,
            bias);
    if (status != LK_CONVERGED) {
      const double scale = ImagePyramid::getScale(level);
      px = sx * scale;
      py = sy * scale;
      gain = gain0;
      bias = bias0;
    }
  }
  params[0] = px;
  params[1] = py;
  params[2] = gain;
  params[3] = bias;
  KRV_LOG(LOG_DEBUG, kSource, "-------------------------------------\n");
  return status;
}

}  // namespace KRV
