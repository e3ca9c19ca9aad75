/*
 * Moves one feature into the current frame by running Lucas-Kanade trackers on a parameter vector
 * built from it. Each trackCorrespondence fills params_, lets the trackers refine it in place,
 * then copies back all of it or only the position and sets kltState. params_ and the trackers' own
 * results are overwritten by every call, so one tracker object cannot serve two threads at once.
 */
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"

#include <cmath>
#include <limits>

#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"

namespace KRV {

namespace {

// The trackers work on plain pixel positions, so a homogeneous point is divided first: x = 10 with
// w = 2 enters as 5. Contrast goes in before brightness, and writeBack relies on the same order.
void buildParameters(const KLTCorrespondency& c, std::vector<double>& p) {
  p.resize(8);
  const HomgPoint2d& point = c.get2DPoint();
  const double w = point.w();
  p[0] = w != 1.0 ? point.x() / w : point.x();
  p[1] = w != 1.0 ? point.y() / w : point.y();
  for (int i = 0; i < 4; ++i) p[2 + i] = c.affine[i];
  p[6] = c.contrast;
  p[7] = c.brightness;
}

// Checks all eight values before storing the first, so a NaN or infinity anywhere leaves the
// feature as it was rather than half updated.
void writeBack(KLTCorrespondency& c, const std::vector<double>& p) {
  for (double value : p)
    if (!std::isfinite(value)) return;
  c.get2DPoint().x() = p[0];
  c.get2DPoint().y() = p[1];
  for (int i = 0; i < 4; ++i) c.affine[i] = p[2 + i];
  c.contrast = p[6];
  c.brightness = p[7];
}

// Both borders count as inside: with a width of 640, x = 639.0 passes and 639.5 does not. A NaN
// coordinate fails the comparisons and counts as outside.
bool isInside(const ImagePyramid& images, const KLTCorrespondency& c) {
  const auto level0 = images.getLevel(0);
  const double x = c.get2DPoint().x(), y = c.get2DPoint().y();
  return 0.0 <= x && x <= static_cast<double>(level0->getWidth()) - 1.0 && 0.0 <= y &&
         y <= static_cast<double>(level0->getHeight()) - 1.0;
}

// Judges the position stored in the feature. Callers come here without writing back, so that is
// the position from before the failed attempt.
void setFailureState(const ImagePyramid& images, KLTCorrespondency& c) {
  c.kltState = isInside(images, c) ? KLTCorrespondency::LOST : KLTCorrespondency::OUT_OF_VIEW;
}

// Mean squared difference of the tracker's last sample and the template's
// level 0 over that level's region; NaN for an empty region.
double meanSquaredDifference(const KLTPatch& work, const KLTPatch& templ) {
  double sum = 0.0;
  int count = 0;
  const int stride = templ.getWidth();
  const int workStride = work.getWidth();
  for (int r = templ.regionY0; r < templ.regionY1; ++r)
    for (int c = templ.regionX0; c < templ.regionX1; ++c) {
      // Pixels the work patch does not cover are left out of both sum and count, so the mean is
      // over compared pixels only.
      if (r >= work.getHeight() || c >= workStride) continue;
      const double d = static_cast<double>(work.getPixels()[r * workStride + c]) -
                       static_cast<double>(templ.getPixels()[r * stride + c]);
      sum += d * d;
      ++count;
    }
  return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / count;
}

}  // namespace

KLTTranslationTracker::KLTTranslationTracker(double maxResidual_) : maxResidual(maxResidual_) {}

void KLTTranslationTracker::trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& c) {
  buildParameters(c, params_);
  const int status = translationTracker.track(c.currentPatches, images, params_);
  const double e = c.currentPatches.getNumOfLevels() > 0
                       ? meanSquaredDifference(translationTracker.workPatch, *c.currentPatches.getPatch(0))
                       : std::numeric_limits<double>::quiet_NaN();
  // The limit applies to the root: with maxResidual 10, a mean square of 81 passes and 100 does
  // not. A NaN from an empty region or pyramid makes the comparison false and so counts as
  // failure.
  if (status == LK_CONVERGED && maxResidual > std::sqrt(e)) {
    writeBack(c, params_);
    c.kltState = KLTCorrespondency::TRACKED;
    return;
  }
  setFailureState(images, c);
}

KLTReacquiringTracker::KLTReacquiringTracker() = default;

void KLTReacquiringTracker::trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& c) {
  buildParameters(c, params_);
  // Stays in force when the scale check below skips tracking, so the feature then ends as LOST or
  // OUT_OF_VIEW.
  int status = LK_NOT_CONVERGED;
  if (c.kltState > KLTCorrespondency::TRACKED) {
    // The root of the determinant is the warp's mean linear scale: a warp of 2, 0, 0, 2 gives 2,
    // above the default maxScale of 1.65. A negative determinant gives NaN, which isScaleInRange
    // refuses.
    const double scale = std::sqrt(c.affine[0] * c.affine[3] - c.affine[1] * c.affine[2]);
    if (!c.checkScale || c.isScaleInRange(scale))
      status = reacquireTracker.trackInsideImage(c.initialPatches, images, params_);
  } else {
    status = translationTracker.track(c.currentPatches, images, params_);
  }
  // Written before the isInside test, which reads the feature and not params_. Warp and photometry
  // in params_ are dropped.
  c.get2DPoint().x() = params_[0];
  c.get2DPoint().y() = params_[1];
  if (!isInside(images, c))
    c.kltState = KLTCorrespondency::OUT_OF_VIEW;
  else
    c.kltState = status == LK_CONVERGED ? KLTCorrespondency::TRACKED : KLTCorrespondency::LOST;
}

KLTAffineTracker::KLTAffineTracker(uint32_t affineIterations, double maxResidual_)
    : affineTracker(affineIterations, 1, 0.03f), maxResidual(maxResidual_) {}

// The first stage only supplies a better starting position in params_; its status is ignored, and
// the affine stage alone decides about success.
void KLTAffineTracker::trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& c) {
  buildParameters(c, params_);
  if (c.kltState > KLTCorrespondency::TRACKED)
    reacquireTracker.trackInsideImage(c.initialPatches, images, params_);
  else
    translationTracker.track(c.currentPatches, images, params_);
  // Taken from the warp stored in the feature, which the first stage has not changed, not from
  // params_.
  const double scale = std::sqrt(c.affine[0] * c.affine[3] - c.affine[1] * c.affine[2]);
  if (!c.checkScale || c.isScaleInRange(scale)) {
    const int status = affineTracker.track(c.initialPatches, images, params_, !c.checkScale);
    if (status == LK_CONVERGED && maxResidual > affineTracker.residual) {
      writeBack(c, params_);
      c.kltState = KLTCorrespondency::TRACKED;
      return;
    }
  }
  setFailureState(images, c);
}

}  // namespace KRV
