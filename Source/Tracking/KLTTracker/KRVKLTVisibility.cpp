// Per-frame geometry of a KLT feature: patch set-up, helper points on the
// surface around the model point, and the visibility update for a camera.
#include <cmath>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTCorrespondency.h"

namespace KRV {

namespace {

// Third row of P times the homogeneous model point.
double projectiveDepth(Camera& camera, const HomgPoint3d& X) {
  // P is cached in the camera, so it must be brought up to date before its third row is read.
  if (camera.isPStale()) camera.ComputeP();
  const auto& P = camera.getP();
  return P(2, 0) * X.x() + P(2, 1) * X.y() + P(2, 2) * X.z() + P(2, 3) * X.w();
}

struct Point3 {
  double x, y, z;
};

// The point must have a nonzero w.
Point3 dehomogenised(const HomgPoint3d& p) { return {p.x() / p.w(), p.y() / p.w(), p.z() / p.w()}; }

// Unit vector pointing from b to a. The points must differ, or the division by the length has no
// usable result.
Point3 unitDifference(const Point3& a, const Point3& b) {
  const Point3 d{a.x - b.x, a.y - b.y, a.z - b.z};
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / length, d.y / length, d.z / length};
}

}  // namespace

void KLTCorrespondency::initPatches(const ImagePyramid& images, uint32_t winX, uint32_t winY, uint8_t level, float x,
                                    float y) {
  // Both pyramids start as the same samples: cut them once and share them.
  // Nothing changes a template in place but a new cut (this function again)
  // and copyTrackingState, which separates them first; reading a record
  // gives the read pyramid patches of its own.
  currentPatches.setFromImagePyramid(images, winX, winY, level, x, y);
  initialPatches = currentPatches;
  // Identity warp, no brightness offset and unit contrast: the neutral start for patches that are
  // still identical.
  affine = {1.0, 0.0, 0.0, 1.0};
  brightness = 0.0;
  contrast = 1.0;
}

// Helper point 1 lies one half window up and helper point 2 one to the right in patch coordinates,
// both carried through the current warp and unprojected at the model point's depth. It inverts the
// warp computation in updateVisibility: h1.x = x - wy * affine[1] gives affine[1] back after
// subtracting x and dividing by -wy.
void KLTCorrespondency::placeHelperPointsFromWarp(Camera& camera) {
  const double wx = initialPatches.getWinSizeX(), wy = initialPatches.getWinSizeY();
  const double d = projectiveDepth(camera, get3DPoint());
  const double x = get2DPoint().x(), y = get2DPoint().y();
  helperPoint1 = camera.unproject(HomgPoint2d(x - wy * affine[1], y - wy * affine[3]), d, false);
  helperPoint2 = camera.unproject(HomgPoint2d(x + wx * affine[0], y + wx * affine[2]), d, false);
}

// Uses unwarped offsets from the projected model point, so this view becomes the reference:
// projecting the helper points with the same camera gives the identity warp.
void KLTCorrespondency::placeHelperPointsFromProjection(Camera& camera) {
  const double wx = initialPatches.getWinSizeX(), wy = initialPatches.getWinSizeY();
  const double d = projectiveDepth(camera, get3DPoint());
  const HomgPoint2d p = camera.project(get3DPoint(), false);
  helperPoint1 = camera.unproject(HomgPoint2d(p.x(), p.y() - wy), d, false);
  helperPoint2 = camera.unproject(HomgPoint2d(p.x() + wx, p.y()), d, false);
}

// Keeps where the helper points appear in this camera but moves them to the model point's depth.
void KLTCorrespondency::reanchorHelperPoints(Camera& camera) {
  const double d = projectiveDepth(camera, get3DPoint());
  helperPoint1 = camera.unproject(camera.project(helperPoint1, false), d, false);
  helperPoint2 = camera.unproject(camera.project(helperPoint2, false), d, false);
}

// Projects the model point, sets the state, then derives the warp from the helper points. Without
// updateAll, features in state NEW or TRACKED are left alone.
void KLTCorrespondency::updateVisibility(const ImageGREY& image, Camera& camera, bool updateAll) {
  if (getState() == 0) return;
  if (kltState == DELETED) return;
  if (!updateAll && (kltState == NEW || kltState == TRACKED)) return;

  const double W = static_cast<double>(image.getWidth()), H = static_cast<double>(image.getHeight());
  auto unprojectable = [&] {
    set2DPoint(-10.0, -100.0, 1.0);
    kltState = UNPROJECTABLE;
    affine = {1.0, 0.0, 0.0, 1.0};
  };
  // Tested before projecting, because a point behind the camera can still project to plausible
  // pixel coordinates.
  if (!camera.isInFront(get3DPoint())) return unprojectable();
  set2DPoint(camera.project(get3DPoint(), false));
  const HomgPoint2d& q = get2DPoint();
  const double x = q.x() / q.w(), y = q.y() / q.w();
  // Allows ten image sizes either side of the centre: for a width of 640, x from -6080 to 6720.
  // Negating <= also rejects an infinite coordinate.
  if (!(std::max(std::abs(x / W - 0.5), std::abs(y / H - 0.5)) <= 10.0)) return unprojectable();

  const double wx = initialPatches.getWinSizeX(), wy = initialPatches.getWinSizeY();
  const double sx = q.x(), sy = q.y();
  // The whole window must fit: with a width of 640 and wx = 10, sx may run from 10 to 629. A
  // feature coming back from OUT_OF_VIEW becomes LOST.
  if (wx <= sx && sx <= W - 1 - wx && wy <= sy && sy <= H - 1 - wy) {
    if (kltState != NEW && kltState != TRACKED && kltState != 5) kltState = LOST;
  } else {
    kltState = OUT_OF_VIEW;
  }
  // A zero w in either helper point ends the update here, leaving the warp unchanged and skipping
  // the facing and scale tests.
  if (helperPoint1.w() == 0.0 || helperPoint2.w() == 0.0) return;

  const HomgPoint2d h1 = camera.project(helperPoint1, false);
  const HomgPoint2d h2 = camera.project(helperPoint2, false);
  // Each column is the image offset of one helper point per window unit: with wx = 10, a point 8
  // pixels to the right gives affine[0] = 0.8. Helper point 1 lies upwards, hence the negative
  // divisor.
  affine[0] = (h2.x() - sx) / wx;
  affine[2] = (h2.y() - sy) / wx;
  affine[1] = (h1.x() - sx) / -wy;
  affine[3] = (h1.y() - sy) / -wy;

  const Point3 X = dehomogenised(get3DPoint());
  const Point3 e1 = unitDifference(dehomogenised(helperPoint1), X);
  const Point3 e2 = unitDifference(dehomogenised(helperPoint2), X);
  // The order of the cross product makes n point away from the viewer on a visible surface. With y
  // down and z forward, e1 = (0,-1,0) and e2 = (1,0,0) give n = (0,0,1), along the viewing ray v;
  // a negative product means the back is seen.
  const Point3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  const auto centre = camera.getCamPosWorld();
  const Point3 v = unitDifference(X, {centre[0], centre[1], centre[2]});
  if (v.x * n.x + v.y * n.y + v.z * n.z < 0.0) {
    kltState = OUT_OF_VIEW;
    return;
  }
  if (checkScale) {
    // The root of the warp's determinant is its mean linear scale: a patch shrunk to half size on
    // both axes has determinant 0.25 and scale 0.5.
    const double s = std::sqrt(affine[0] * affine[3] - affine[2] * affine[1]);
    if (!isScaleInRange(s)) kltState = SCALE_REJECTED;
  }
}

void KLTCorrespondency::copyTrackingState(const KLTCorrespondency& other) {
  set2DPoint(other.get2DPoint());
  set3DPoint(other.get3DPoint());
  setState(other.getState());
  kltState = other.kltState;
  // Pyramids that share their patches (after initPatches) get patches of
  // their own first, so that the second copy does not overwrite the first.
  if (initialPatches.getNumOfLevels() > 0 && initialPatches.getPatch(0) == currentPatches.getPatch(0)) {
    initialPatches.releasePatches();
    initialPatches.allocateLevels();
  }
  currentPatches.copyFrom(other.currentPatches);
  initialPatches.copyFrom(other.initialPatches);
  affine = other.affine;
  brightness = other.brightness;
  contrast = other.contrast;
  initialImagePoint = other.initialImagePoint;
  helperPoint1 = other.helperPoint1;
  helperPoint2 = other.helperPoint2;
  minScale = other.minScale;
  maxScale = other.maxScale;
  persistent = other.persistent;
  checkScale = other.checkScale;
  // The debug setting is not taken from the source; a copy starts with it off.
  withVisualDebugOutput = false;
}

}  // namespace KRV
