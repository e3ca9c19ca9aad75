#include "KLTTracker/KRVLKOpticalFlowAffine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVLKOpticalFlow";
}  // namespace

int LKDetail::adaptWarpScale(double* A) {
  const double det = A[0] * A[3] - A[1] * A[2];
  double s = std::sqrt(det);
  if (!(det > 0.0) || !(s <= 10000.0)) return -1;
  int k = 0;
  while (s < 0.8) {
    for (int i = 0; i < 4; ++i) A[i] *= 2.0;
    s *= 2.0;
    ++k;
  }
  return k;
}

LKOpticalFlowAffineBI_Trans::LKOpticalFlowAffineBI_Trans() = default;

LKOpticalFlowAffineBI_Trans::LKOpticalFlowAffineBI_Trans(uint32_t maxIterations_, uint32_t maxLevels_,
                                                         float convergenceThreshold_)
    : LKOpticalFlowBase(maxIterations_, maxLevels_, 0, convergenceThreshold_) {}

LKOpticalFlowAffineBI_Trans::~LKOpticalFlowAffineBI_Trans() = default;

int LKOpticalFlowAffineBI_Trans::track(KLTPatchPyramid& templ, const ImagePyramid& images,
                                       std::vector<double>& params) {
  return run(templ, images, params, false);
}

int LKOpticalFlowAffineBI_Trans::trackInsideImage(KLTPatchPyramid& templ, const ImagePyramid& images,
                                                  std::vector<double>& params) {
  return run(templ, images, params, true);
}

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
        rebuild = it == 0;
      }
      const int x0 = std::max(workPatch.regionX0, T.regionX0), x1 = std::min(workPatch.regionX1, T.regionX1);
      const int y0 = std::max(workPatch.regionY0, T.regionY0), y1 = std::min(workPatch.regionY1, T.regionY1);
      workPatch.setRegion(x0, x1, y0, y1);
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
      residual = std::sqrt(squares / count);
      const double dx = invDet * (gyy * bx - gxy * by);
      const double dy = invDet * (gxx * by - gxy * bx);
      px += A[0] * dx + A[1] * dy;
      py += A[2] * dx + A[3] * dy;
      if (dx * dx + dy * dy < threshold) {
        status = LKDetail::windowOutside(workPatch, px, py, W, H) ? LK_OUTSIDE : LK_CONVERGED;
        break;
      }
    }
  }
  params[0] = px;
  params[1] = py;
  return status;
}

}  // namespace KRV
