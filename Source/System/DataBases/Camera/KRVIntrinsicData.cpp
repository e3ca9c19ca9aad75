/*
 * Derives the pixel matrix K and its inverse from values normalised by the image size, and maps
 * points between camera space and pixels with them. Setters store a normalised value and mark the
 * cached pair stale; the next read through getK() or getInverseK() recomputes both, provided the
 * calibrated flag is set. Projection distorts before applying K and unprojection undistorts after
 * applying the inverse, so the lens model works on coordinates at depth 1. Empty resolutions and
 * zero focal lengths are refused because the inverse divides by them.
 */
#include "DataBases/Camera/KRVIntrinsicData.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVIntrinsicData";
constexpr double kTiny = static_cast<double>(1e-15f);
constexpr const char* kEmptyResolution =
    "IntrinsicData with empty resolution is not allowed. Height and width must not be zero.";
constexpr const char* kZeroFocalLength = "IntrinsicData with focal lenght zero is not allowed.";

}  // namespace

IntrinsicData::IntrinsicData() = default;

// The calibrated flag must be set before updateCachedMatrices(), which otherwise returns without
// computing anything.
IntrinsicData::IntrinsicData(const Resolution& res, double fx, double fy, double cx, double cy, double skew) {
  calibratedFlag = true;
  cxNorm = cx;
  cyNorm = cy;
  skewNorm = skew;
  setResolution(res);
  checkFocalLength(fx);
  checkFocalLength(fy);
  fxNorm = fx;
  fyNorm = fy;
  kStale = true;
  updateCachedMatrices();
}

IntrinsicData::IntrinsicData(const Resolution& res, const Matrix3& K) { setCameraMatrix(K, res); }

IntrinsicData::IntrinsicData(const Resolution& res, const Matrix3& K, const LensDistortionPerspective& d) {
  setCameraMatrix(K, res);
  distortion = d;
}

// Picks normalised values that give the same focal length in pixels on both axes. For 640x480, fx
// is 960/1120 = 0.857 and fy is 1280/1120 = 1.143, and both come to about 548.6 pixels.
IntrinsicData IntrinsicData::makeGuessed(const Resolution& res) {
  if (res.isEmpty())
    throw std::runtime_error(
        "IntrinsicData::makeGuessed() intrinsic cannot be computed with given resolution. One of the values is "
        "equal to zero.\n");
  const double w = static_cast<double>(res.getWidth());
  const double h = static_cast<double>(res.getHeight());
  return IntrinsicData(res, 2.0 * h / (w + h), 2.0 * w / (w + h), 0.5, 0.5, 0.0);
}

void IntrinsicData::checkResolution(const Resolution& value) const {
  if (value.isEmpty()) throw RuntimeException(kEmptyResolution);
}

// Only an exact zero is refused; negative and NaN values pass.
void IntrinsicData::checkFocalLength(double value) {
  if (value == 0.0) throw InternalError(kZeroFocalLength);
}

void IntrinsicData::setFxNorm(double value) {
  checkFocalLength(value);
  fxNorm = value;
  kStale = true;
}

void IntrinsicData::setFyNorm(double value) {
  checkFocalLength(value);
  fyNorm = value;
  kStale = true;
}

void IntrinsicData::setCxNorm(double value) {
  cxNorm = value;
  kStale = true;
}

void IntrinsicData::setCyNorm(double value) {
  cyNorm = value;
  kStale = true;
}

void IntrinsicData::setSkewNorm(const double& value) {
  skewNorm = value;
  kStale = true;
}

// The pixel getters read the cached K, so they follow a setter only while the calibrated flag is
// set. Without it they return what the cache last held.
double IntrinsicData::getFx() const { return getK()(0, 0); }
double IntrinsicData::getFy() const { return getK()(1, 1); }
double IntrinsicData::getCx() const { return getK()(0, 2); }
double IntrinsicData::getCy() const { return getK()(1, 2); }
double IntrinsicData::getSkew() const { return getK()(0, 1); }

// Writes the normalised value directly and so works without calibration. It depends on the current
// width: 320 at width 640 is stored as 0.5, and a later setResolution() moves the pixel value
// along.
void IntrinsicData::setCx(const double& value) {
  cxNorm = value / static_cast<double>(getWidth());
  kStale = true;
}

void IntrinsicData::setCy(const double& value) {
  cyNorm = value / static_cast<double>(getHeight());
  kStale = true;
}

// Skew sits in the first row of K, so it is normalised by the width, not the height.
void IntrinsicData::setSkew(const double& value) {
  skewNorm = value / static_cast<double>(getWidth());
  kStale = true;
}

// The reference points into the mutable cache, so its contents change with the next recomputation.
// Copy the matrix to keep it across a setter.
const IntrinsicData::Matrix3& IntrinsicData::getK() const {
  updateCachedMatrices();
  return cachedK;
}

const IntrinsicData::Matrix3& IntrinsicData::getInverseK() const {
  updateCachedMatrices();
  return cachedInverseK;
}

// Divides the first row of K by the width and the second by the height: a focal length of 800 at
// width 640 is stored as 1.25. The other entries are not read, so K must be upper triangular with
// 1 in its last place.
void IntrinsicData::setCameraMatrix(const Matrix3& K, const Resolution& res) {
  checkResolution(res);
  // Validate everything before changing anything, so a failure leaves the
  // object as it was.
  const double w = static_cast<double>(static_cast<uint32_t>(res.getWidth()));
  const double h = static_cast<double>(static_cast<uint32_t>(res.getHeight()));
  const double fx = K(0, 0) / w;
  const double fy = K(1, 1) / h;
  checkFocalLength(fx);
  checkFocalLength(fy);
  setResolution(res);
  calibratedFlag = true;
  fxNorm = fx;
  fyNorm = fy;
  skewNorm = K(0, 1) / w;
  cxNorm = K(0, 2) / w;
  cyNorm = K(1, 2) / h;
  // Needed even after setResolution(), which leaves the cache alone when the size is unchanged
  // although K is new.
  kStale = true;
  updateCachedMatrices();
}

// Leaves the normalised values untouched, which rescales the camera: a cxNorm of 0.5 means pixel
// 320 at width 640 and pixel 640 at width 1280.
void IntrinsicData::setResolution(const Resolution& value) {
  checkResolution(value);
  if (value == resolution) return;
  resolution = value;
  kStale = true;
}

// Radians, straight from the normalised focal length, so neither the cache nor the calibrated flag
// matters. An fxNorm of 0.5 gives 2·atan(1), or 90 degrees. The principal point is taken to be
// central.
double IntrinsicData::getFovX() const { return 2.0 * std::atan(0.5 / fxNorm); }
double IntrinsicData::getFovY() const { return 2.0 * std::atan(0.5 / fyNorm); }

// Inverts K in closed form, which works because K is upper triangular. The entries below the
// diagonal are not assigned although the projection reads them, so the code relies on a new
// Matrix3 being zero.
void IntrinsicData::computeMatrices() const {
  const double w = static_cast<double>(getWidth());
  const double h = static_cast<double>(getHeight());
  Matrix3 K;
  K(0, 0) = w * fxNorm;
  K(0, 1) = w * skewNorm;
  K(0, 2) = w * cxNorm;
  K(1, 1) = h * fyNorm;
  K(1, 2) = h * cyNorm;
  K(2, 2) = 1.0;
  if (getWidth() == 0 || getHeight() == 0)
    throw InternalError("Cannot compute inverse K matrix with empty Resolution.");
  if (fxNorm == 0.0 || fyNorm == 0.0)
    throw InternalError("Cannot compute inverse K matrix with focal length being zero.");
  const double fx = fxNorm, fy = fyNorm, cx = cxNorm, cy = cyNorm, s = skewNorm;
  Matrix3 Ki;
  Ki(0, 0) = 1.0 / (w * fx);
  // In pixel terms this is -skew/(fx·fy); the width cancels, since skew and fx both carry it, and
  // only the height remains.
  Ki(0, 1) = -s / (fx * fy * h);
  Ki(0, 2) = s * cy / (fx * fy) - cx / fx;
  Ki(1, 1) = 1.0 / (h * fy);
  Ki(1, 2) = -cy / fy;
  Ki(2, 2) = 1.0;
  // Both caches are assigned after the checks, so an exception leaves the previous pair intact.
  cachedK = K;
  cachedInverseK = Ki;
}

void IntrinsicData::updateCachedMatrices() const {
  // Without calibration the stale mark stays set, so the first read after calibrated(true) still
  // computes the matrices.
  if (!kStale || !calibratedFlag) return;
  computeMatrices();
  kStale = false;
}

// With fx = 500, cx = 320, no skew and no distortion, the point (1, 0, 2) gives x = 500 + 640 =
// 1140 and w = 2, hence pixel 570.
HomgPoint2T<double> IntrinsicData::projectCameraPoint2Pixel(const Vector3& point,
                                                            const bool& ignoreDistortion) const {
  Vector3 q = point;
  if (!ignoreDistortion) {
    double divisor = point[2];
    if (divisor == 0.0) {
      Log::the().logMessage("IntrinsicData::projectCameraPoint2Pixel:z = 0!\n", LOG_ERROR, kSource, 437);
      divisor = 0.01;
    }
    const auto [xd, yd] = distortion.distort(point[0] / divisor, point[1] / divisor);
    // For a nonzero depth the third component becomes 1, so K yields w = 1 and the division below
    // is skipped.
    q = Vector3(xd, yd, point[2] / divisor);
  }
  const Matrix3& K = getK();
  HomgPoint2T<double> pixel(K(0, 0) * q[0] + K(0, 1) * q[1] + K(0, 2) * q[2],
                            K(1, 0) * q[0] + K(1, 1) * q[1] + K(1, 2) * q[2],
                            K(2, 0) * q[0] + K(2, 1) * q[1] + K(2, 2) * q[2]);
  // A w close to zero is left undivided, so the result may be a homogeneous point with w other
  // than 1. Check w before using x and y as pixels.
  if (pixel.w() != 1.0 && std::fabs(pixel.w()) > kTiny) {
    pixel.x() /= pixel.w();
    pixel.y() /= pixel.w();
    pixel.w() = 1.0;
  }
  return pixel;
}

// Returns a unit vector in camera coordinates. The lens model expects depth 1, so the pixel should
// have w = 1 when distortion is applied; normalising has to come after that step.
IntrinsicData::Vector3 IntrinsicData::unprojectPixel2CameraRay(const HomgPoint2T<double>& pixel,
                                                               const bool& ignoreDistortion) const {
  const Matrix3& Ki = getInverseK();
  Vector3 r(Ki(0, 0) * pixel.x() + Ki(0, 1) * pixel.y() + Ki(0, 2) * pixel.w(),
            Ki(1, 0) * pixel.x() + Ki(1, 1) * pixel.y() + Ki(1, 2) * pixel.w(),
            Ki(2, 0) * pixel.x() + Ki(2, 1) * pixel.y() + Ki(2, 2) * pixel.w());
  if (!ignoreDistortion) {
    const auto [x, y] = distortion.undistort(r[0], r[1]);
    r[0] = x;
    r[1] = y;
  }
  const double length = r.norm();
  if (length != 0.0) r /= length;
  return r;
}

// Depth is the z coordinate, not the distance along the ray: for the ray (0.6, 0, 0.8) and depth 4
// the factor is 5 and the point is (3, 0, 4).
IntrinsicData::Vector3 IntrinsicData::unprojectPixel2CameraPoint(const HomgPoint2T<double>& pixel,
                                                                 const double& depth,
                                                                 const bool& ignoreDistortion) const {
  const Vector3 ray = unprojectPixel2CameraRay(pixel, ignoreDistortion);
  return ray * (depth / ray[2]);
}

namespace {

// Goes from pixel to depth-1 coordinates, applies the model and returns through K. Nothing divides
// by w, so the pixel must come in with w = 1.
template <typename F>
void transformPixel(const IntrinsicData& intrinsics, HomgPoint2T<double>& pixel, F model) {
  const IntrinsicData::Matrix3& Ki = intrinsics.getInverseK();
  const double qx = Ki(0, 0) * pixel.x() + Ki(0, 1) * pixel.y() + Ki(0, 2) * pixel.w();
  const double qy = Ki(1, 0) * pixel.x() + Ki(1, 1) * pixel.y() + Ki(1, 2) * pixel.w();
  const double qz = Ki(2, 0) * pixel.x() + Ki(2, 1) * pixel.y() + Ki(2, 2) * pixel.w();
  const auto [dx, dy] = model(qx, qy);
  const IntrinsicData::Matrix3& K = intrinsics.getK();
  pixel.x() = K(0, 0) * dx + K(0, 1) * dy + K(0, 2) * qz;
  pixel.y() = K(1, 0) * dx + K(1, 1) * dy + K(1, 2) * qz;
  pixel.w() = K(2, 0) * dx + K(2, 1) * dy + K(2, 2) * qz;
}

}  // namespace

// Matches the full projection: projecting with distortion ignored and then calling this gives the
// same pixel, up to rounding, as projecting with distortion.
void IntrinsicData::distortPixel(HomgPoint2T<double>& pixel) const {
  transformPixel(*this, pixel, [this](double x, double y) { return distortion.distort(x, y); });
}

void IntrinsicData::undistortPixel(HomgPoint2T<double>& pixel) const {
  transformPixel(*this, pixel, [this](double x, double y) { return distortion.undistort(x, y); });
}

// Cuts out a pixel region without scaling, so focal lengths in pixels stay and the principal point
// shifts. With fx = 800, cx = 320 and a region at x = 100 of width 320, fxNorm becomes 2.5 and
// cxNorm (320 - 100)/320 = 0.6875.
IntrinsicData IntrinsicData::getCroppedIntrinsic(const IntRect& region) const {
  const Resolution target(static_cast<uint64_t>(static_cast<uint32_t>(region.width)),
                          static_cast<uint64_t>(static_cast<uint32_t>(region.height)));
  checkResolution(target);
  IntrinsicData copy(*this);
  copy.setResolution(target);
  const double width = static_cast<double>(static_cast<uint32_t>(region.width));
  const double height = static_cast<double>(static_cast<uint32_t>(region.height));
  // Pixel values come from this object, not from the copy, whose resolution has already changed.
  const double fx = getFx() / width;
  checkFocalLength(fx);
  const double fy = getFy() / height;
  checkFocalLength(fy);
  copy.fxNorm = fx;
  copy.fyNorm = fy;
  copy.cxNorm = (getCx() - region.x) / width;
  copy.cyNorm = (getCy() - region.y) / height;
  // The fields were written without their setters, and setResolution() marks nothing when the
  // region has the old size.
  copy.kStale = true;
  return copy;
}

// Compares pixel values exactly, with no tolerance. Calibration error and time stamp play no part.
bool IntrinsicData::operator==(const IntrinsicData& other) const {
  if (this == &other) return true;
  return getWidth() == other.getWidth() && getHeight() == other.getHeight() && getFx() == other.getFx() &&
         getFy() == other.getFy() && getCx() == other.getCx() && getCy() == other.getCy() &&
         calibratedFlag == other.calibratedFlag && distortion == other.distortion;
}

bool IntrinsicData::hasSameResolutionAndDistortion(const IntrinsicData& other) const {
  return getWidth() == other.getWidth() && getHeight() == other.getHeight() && distortion == other.distortion;
}

std::ostream& operator<<(std::ostream& out, const IntrinsicData& intrinsics) {
  auto e = [](double v) { return NumberText::formatScientific(v, 10); };
  const double w = static_cast<double>(intrinsics.getWidth());
  const double h = static_cast<double>(intrinsics.getHeight());
  // Built in a separate stream so that number formatting set on the caller's stream does not alter
  // the text.
  std::ostringstream text;
  text << " w = " << intrinsics.getWidth() << " h = " << intrinsics.getHeight()
       << " cx = " << e(intrinsics.getCxNorm() * w) << " cy = " << e(intrinsics.getCyNorm() * h) << "\n";
  text << " fx = " << e(intrinsics.getFx()) << " fy = " << e(intrinsics.getFy()) << " s = "
       << e(intrinsics.getSkew()) << "\n";
  text << intrinsics.getDistortionParameters().toString();
  return out << text.str();
}

}  // namespace KRV
