/*
 * Fits existing intrinsics to another image size, or to the part of the image that a 3D box
 * covers. Scaling only swaps the resolution, since the stored values are normalised; the cropping
 * variants also change focal lengths and principal point. For a box, its corners are projected
 * through the pose, a window is chosen around the result and new intrinsics are built for that
 * window. The functions return new objects, and the box-based ones fall back to the input
 * intrinsics when no usable window exists.
 */
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV::IntrinsicDataHelper {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVIntrinsicDataHelper";

// Starts inverted, so the first extend() sets all four sides. A box still inverted afterwards
// received no point, which the callers test with min > max.
struct Box2 {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  void extend(float x, float y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
};

bool hasNaN(const IntrinsicData& i) {
  return std::isnan(i.getCx()) || std::isnan(i.getCy()) || std::isnan(i.getFx()) || std::isnan(i.getFy());
}

}  // namespace

void checkResolution(const Resolution& resolution, const std::string& function) {
  if (resolution.isEmpty()) throw InternalError(function + ": Input resolution has size 0");
}

// Only warns and never throws. It compares cross products and tolerates a difference below the
// larger intrinsic side, which absorbs rounding. For 640x480, a target of 321x240 differs by 480
// and passes, while 320x241 differs by 640 and is reported.
void checkAspectRatio(const IntrinsicData& intrinsic, const Resolution& resolution) {
  const uint32_t wi = intrinsic.getWidth(), hi = intrinsic.getHeight();
  const uint32_t wr = static_cast<uint32_t>(resolution.getWidth());
  const uint32_t hr = static_cast<uint32_t>(resolution.getHeight());
  // 64-bit arithmetic: the 32-bit products overflow above about 46341 pixels.
  const int64_t d = int64_t(wi) * int64_t(hr) - int64_t(hi) * int64_t(wr);
  const int64_t a = d < 0 ? -d : d;
  if (int64_t(std::max(wi, hi)) > a) return;
  Log::the().logMessage(
      string_format("Aspect ratio of intrinsic camera parameters (%u:%u) does not match aspect ratio of image "
                    "(%u:%u). This results in faulty intrinsic camera parameters.\n",
                    wi, hi, wr, hr),
      LOG_WARNING, kSource, 190);
}

IntrinsicData getScaledIntrinsic(const IntrinsicData& intrinsic, const Resolution& target) {
  checkResolution(target, "getScaledIntrinsic");
  if (target == intrinsic.getResolution()) return intrinsic;
  checkAspectRatio(intrinsic, target);
  IntrinsicData scaled(intrinsic);
  scaled.setResolution(target);
  return scaled;
}

// Fills the target without distorting the picture by cropping one axis around the image centre.
// Going from 1280x960 to 1280x720 gives r = 0.75: fyNorm is divided by 0.75, so fy in pixels stays
// the same, and a cyNorm of 0.6 becomes 0.1/0.75 + 0.5 = 0.633.
IntrinsicData getCroppedInOneDimensionAndScaledIntrinsic(const IntrinsicData& intrinsic, const Resolution& target) {
  checkResolution(target, "getCroppedInOneDimensionAndScaledIntrinsic");
  if (target == intrinsic.getResolution()) return intrinsic;
  if (intrinsic.getCalibrated()) checkAspectRatio(intrinsic, target);
  IntrinsicData result(intrinsic);
  result.setResolution(target);
  const double ratioIntrinsic = double(intrinsic.getWidth()) / double(intrinsic.getHeight());
  const double ratioTarget = double(target.getWidth()) / double(target.getHeight());
  const double r = ratioIntrinsic / ratioTarget;
  if (r < 1.0) {
    result.setFyNorm(result.getFyNorm() / r);
    result.setCyNorm((result.getCyNorm() - 0.5) / r + 0.5);
  } else {
    // The target is narrower than the source, so the sides are cropped. From 640x480 to 480x480, r
    // is 1.333 and fx in pixels again stays the same.
    result.setFxNorm(result.getFxNorm() * r);
    result.setCxNorm((result.getCxNorm() - 0.5) * r + 0.5);
  }
  return result;
}

// The principal point must lie strictly between 0.1 and 0.9 of the image on both axes. The
// calibration error has a lower bound but no upper one.
bool isPlausible(const IntrinsicData& intrinsic) {
  return intrinsic.getCalibrated() && intrinsic.getCalibrationError() > 0.025 &&
         std::fabs(intrinsic.getCxNorm() - 0.5) < 0.4 && std::fabs(intrinsic.getCyNorm() - 0.5) < 0.4;
}

namespace {

/// The pixel box of the projected corners of `box`; an edge that crosses the
/// camera plane stretches it to infinity on its side.
Box2 projectBox(const IntrinsicData& intrinsic, const EuclideanTransform& pose, const FloatBox& box) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  OXM::Math::VectorF<double, 3> corners[8];
  for (int i = 0; i < 8; ++i) {
    // The three bits of i select the corner: i = 5 takes maxX, minY and maxZ.
    const OXM::Math::VectorF<double, 3> corner((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                               (i & 4) ? box.maxZ : box.minZ);
    OXM::Math::VectorF<double, 3> c;
    for (std::size_t r = 0; r < 3; ++r) c[r] = R(r, 0) * corner[0] + R(r, 1) * corner[1] + R(r, 2) * corner[2] + t[r];
    corners[i] = c;
  }
  Box2 projected;
  for (int i = 0; i < 8; ++i) {
    const auto& ci = corners[i];
    // Corners on or behind the camera plane have no usable image and are left to the crossing test
    // below. Distortion is ignored, so the box is in ideal pixel coordinates.
    if (float(ci[2]) > 0.0f) {
      const HomgPoint2T<double> pixel = intrinsic.projectCameraPoint2Pixel(ci, true);
      projected.extend(float(pixel.x()), float(pixel.y()));
    }
    // Tests all 28 corner pairs, diagonals included, not just the 12 edges.
    for (int j = i + 1; j < 8; ++j) {
      const float dx = float(corners[j][0] - ci[0]), dy = float(corners[j][1] - ci[1]),
                  dz = float(corners[j][2] - ci[2]);
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      const float divisor = length == 0.0f ? 1.0f : length;
      const float ux = dx / divisor, uy = dy / divisor, uz = dz / divisor;
      // Distance from corner i to the plane z = 0 along the unit direction. From z = 2 straight to
      // z = -2 the length is 4 and s is 2, a crossing. For a segment parallel to the plane, uz = 0
      // makes s infinite or NaN, and the range test rejects both.
      const float s = -float(ci[2]) / uz;
      if (s > 0.0f && s < length) {
        const float qx = float(ci[0]) + s * ux, qy = float(ci[1]) + s * uy;
        projected.extend(qx > 0.0f ? FLT_MAX : -FLT_MAX, qy > 0.0f ? FLT_MAX : -FLT_MAX);
      }
    }
  }
  return projected;
}

}  // namespace

// Gives the longer side of the projected box in pixels, or nothing for an inverted box or one with
// no part in front of the camera. If the box crosses the camera plane the result is huge and can
// be infinite.
std::optional<float> projectedBoxExtent(const IntrinsicData& intrinsic, const EuclideanTransform& pose,
                                        const FloatBox& box) {
  if (box.minX > box.maxX || box.minY > box.maxY || box.minZ > box.maxZ) return std::nullopt;
  const Box2 projected = projectBox(intrinsic, pose, box);
  if (projected.minX > projected.maxX || projected.minY > projected.maxY) return std::nullopt;
  return std::max(projected.maxX - projected.minX, projected.maxY - projected.minY);
}

IntrinsicData tryAdaptIntrinsic(const IntrinsicData& intrinsic, const EuclideanTransform& pose, const FloatBox& box,
                                uint64_t width, uint64_t height, float minZoom, float maxZoom) {
  if (box.minX > box.maxX || box.minY > box.maxY || box.minZ > box.maxZ) return intrinsic;
  uint64_t W = width == 0 ? intrinsic.getWidth() : width;
  // Rounds the width up to a multiple of 16, so 641 becomes 656 while 640 stays. The height is
  // used as given.
  W = (W + 15) / 16 * 16;
  const uint64_t H = height == 0 ? intrinsic.getHeight() : height;
  const float wi = float(intrinsic.getWidth()), hi = float(intrinsic.getHeight());

  Box2 projected = projectBox(intrinsic, pose, box);
  if (projected.minX > projected.maxX || projected.minY > projected.maxY) return intrinsic;
  // Written as a negated comparison so that a NaN area is turned away together with a zero one.
  if (!((projected.maxX - projected.minX) * (projected.maxY - projected.minY) > 0.0f)) return intrinsic;
  // A margin of three source pixels on each side; it also enters the zoom computed below.
  projected.minX -= 3.0f;
  projected.minY -= 3.0f;
  projected.maxX += 3.0f;
  projected.maxY += 3.0f;
  const float bw = projected.maxX - projected.minX, bh = projected.maxY - projected.minY;
  const float Wf = float(W), Hf = float(H);
  // s0 is the scale at which the box just fits the target, and s1 is chosen so that zoom 1 covers
  // the whole source image. With source and target both 640x480 and a 160x120 box, s0 is 4 and s1
  // is 1; a maxZoom of 2 limits the window to 320x240.
  const float s0 = std::min(Wf / bw, Hf / bh);
  const float s1 = std::max(wi / Wf, hi / Hf);
  // The upper limit is applied last, so maxZoom wins if the two limits contradict each other.
  const float zoom = std::min(maxZoom, std::max(minZoom, s0 * s1));
  const float f = zoom / s1;
  const float cw = Wf / f, ch = Hf / f;

  // Places the window on one axis, centred unless the box leaves a gap at one end; then it is
  // aligned with the box edge there. With size 640 and extent 320 the centred window is 160 to
  // 480: a box from 200 to 300 moves it to 200 to 520, and one from 100 to 500 leaves it centred.
  auto window = [](float lower, float upper, float size, float extent, float& from, float& to) {
    const float offset = (size - extent) * 0.5f;
    if (lower > offset) {
      from = lower;
      to = lower + extent;
    } else if (size - offset > upper) {
      from = upper - extent;
      to = upper;
    } else {
      from = offset;
      to = size - offset;
    }
  };
  float left, right, top, bottom;
  window(projected.minX, projected.maxX, wi, cw, left, right);
  window(projected.minY, projected.maxY, hi, ch, top, bottom);
  const float windowWidth = right - left, windowHeight = bottom - top;
  if (!(std::fabs(windowWidth) > FLT_EPSILON) || !(std::fabs(windowHeight) > FLT_EPSILON)) return intrinsic;

  try {
    // Expresses focal length and principal point relative to the window: fx = 800 over a window
    // 320 wide gives 2.5, or 1600 pixels at width 640. Skew is set to zero and the distortion
    // coefficients are not carried over.
    const IntrinsicData result(Resolution(W, H), intrinsic.getFx() / windowWidth, intrinsic.getFy() / windowHeight,
                               (intrinsic.getCx() - left) / windowWidth, (intrinsic.getCy() - top) / windowHeight,
                               0.0);
    if (!hasNaN(result)) return result;
  } catch (const Exception&) {
    // A zero focal length from uncalibrated input: keep the input.
  }
  // Reached only when no usable result was built; the error is logged only if the input itself
  // contains NaN.
  if (hasNaN(intrinsic))
    Log::the().logMessage("IntrinsicDataHelper::tryAdaptIntrinsic: Input intrinsic was corrupt.\n", LOG_ERROR,
                          kSource, 164);
  return intrinsic;
}

// The pose is passed on unchanged, because cropping and zooming the image do not move the camera.
Camera tryAdaptCamera(const Camera& camera, const FloatBox& box, uint64_t width, uint64_t height, float minZoom,
                      float maxZoom) {
  const IntrinsicData adapted = tryAdaptIntrinsic(camera.getIntrinsicData(), camera.getExtrinsicData(), box, width,
                                                  height, minZoom, maxZoom);
  return Camera(adapted, camera.getExtrinsicData());
}

}  // namespace KRV::IntrinsicDataHelper
