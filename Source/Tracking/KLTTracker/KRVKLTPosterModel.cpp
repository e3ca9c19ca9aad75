/*
 * Turns a picture file into a planar tracking target. The constructor loads the picture, and
 * init() then derives in strict order the scaled and blurred colour image, the grey image, the
 * pyramid, the virtual camera and the seeded KLT model, each step reading the result of an earlier
 * one. The quality rating comes last because it reads the grey image. The placement, held as a
 * translation and a rotation vector, and metricScale_ tie working pixels to model coordinates,
 * both in the seeding and in the two mapping methods at the end.
 */
#include "KLTTracker/KRVKLTPosterModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

namespace {

constexpr kwErrorCode kPosterNotLoaded = 350;
constexpr int kPosterQualityLow = 351;

// Wraps the image's own memory without copying, so OpenCV writes land in the image. The view must
// not outlive that buffer, and allocate() has to come before it.
cv::Mat rgbView(ImageRGB& image) {
  return cv::Mat(static_cast<int>(image.getHeight()), static_cast<int>(image.getWidth()), CV_8UC3, image.getData());
}

}  // namespace

KLTPosterModel::KLTPosterModel(const std::string& imageURI, uint32_t processingWidth, uint32_t gaussMaskSize,
                               const std::array<double, 3>& translation, const std::array<double, 3>& rotation,
                               InitIssueList& issues, float realWidth)
    : posterImage_(std::make_shared<ImageRGB>()),
      processingImage_(std::make_shared<ImageRGB>()),
      greyImage_(std::make_shared<ImageGREY>()),
      kltModel_(std::make_shared<KLTModel>()),
      translation_(translation),
      rotation_(rotation),
      realWidth_(realWidth),
      hasRealWidth_(realWidth > 0.0f),
      processingWidth_(static_cast<int32_t>(processingWidth)),
      gaussMaskSize_(gaussMaskSize) {
  if (!posterImage_->loadFile(imageURI)) throw IssueException(kPosterNotLoaded, "", imageURI);
  init();
  const double quality = computePosterQuality(*greyImage_);
  // A low rating does not stop construction: the model is already complete, and the caller learns
  // of it through issues.
  if (quality < 0.1) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", quality);
    issues.add(InitIssue(kPosterQualityLow, text,
                         std::string("Poster quality is low (") + text + "); please use a different poster."));
  }
}

// Rodrigues' formula for a rotation vector whose length is the angle in radians; the result is
// row-major. The vector (0, 0, π/2) gives {0, −1, 0, 1, 0, 0, 0, 0, 1}, which turns the x axis
// onto the y axis.
std::array<double, 9> KLTPosterModel::rotationMatrix() const {
  const auto& r = rotation_;
  const double theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  std::array<double, 9> R{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Without this exit a zero vector would be divided by its zero length.
  if (theta <= 1e-15) return R;
  const double x = r[0] / theta, y = r[1] / theta, z = r[2] / theta;
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
          t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

void KLTPosterModel::init() {
  const auto W0 = static_cast<double>(posterImage_->getWidth()), H0 = static_cast<double>(posterImage_->getHeight());
  if (W0 == 0.0 || H0 == 0.0) throw InternalError("KLTPosterModel::init: image size is 0, could not read ?");
  // Scales the shorter side to processingWidth_ and never enlarges: 2000 × 1000 with a width of
  // 500 gives f = 0.5 and 1000 × 500. A width of 0 or less keeps the original size.
  const double f = processingWidth_ <= 0 ? 1.0 : std::min(processingWidth_ / std::min(W0, H0), 1.0);
  const auto W1 = static_cast<unsigned>(W0 * f), H1 = static_cast<unsigned>(H0 * f);
  processingImage_->allocate(W1, H1);
  // Model units per working pixel: a real width of 2 over 1000 pixels gives 0.002. With no real
  // width the scale is left as it was, initially 1, so one pixel is one model unit.
  if (hasRealWidth_) metricScale_ = static_cast<double>(realWidth_ / static_cast<float>(W1));

  cv::Mat processed = rgbView(*processingImage_);
  // The destination already has the requested size and type, so OpenCV fills processingImage_
  // itself instead of allocating a new buffer.
  cv::resize(rgbView(*posterImage_), processed, processed.size(), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(processed, processed, cv::Size(3, 3), 0);
  {
    DataBase::ScopedReadLock processingLock(*processingImage_);
    DataBase::ScopedReadLock greyLock(*greyImage_);
    greyImage_->allocate(W1, H1);
    cv::Mat grey(static_cast<int>(H1), static_cast<int>(W1), CV_8UC1, greyImage_->getData());
    cv::cvtColor(processed, grey, cv::COLOR_RGB2GRAY);
    greyImage_->setTimeStamp(processingImage_->getTimeStamp());
  }
  posterPyramid_ = std::make_shared<ImagePyramid>(greyImage_, 8, static_cast<uint8_t>(gaussMaskSize_), 1);

  // The virtual camera sees the poster face-on at depth 1000 · metricScale
  // with a focal length of 1000 pixels: one picture pixel per image pixel.
  const auto& r = rotation_;
  const double theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  OXM::Math::QuaternionT<double> q(1.0, 0.0, 0.0, 0.0);
  if (theta > static_cast<double>(1e-6f)) {
    const double s = std::sin(theta / 2.0) / theta;
    // The negated vector part makes this the inverse of the poster's rotation, since the camera
    // takes model points into its own frame.
    q = OXM::Math::QuaternionT<double>(std::cos(theta / 2.0), -s * r[0], -s * r[1], -s * r[2]);
    const double norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (norm != 1.0) q = OXM::Math::QuaternionT<double>(q.w / norm, q.x / norm, q.y / norm, q.z / norm);
  }
  const std::array<double, 9> R = rotationMatrix();
  const auto& t = translation_;
  // This is −Rᵀt plus the viewing depth along z, so the poster's origin t lands on the optical
  // axis at (0, 0, 1000 · metricScale_).
  const OXM::Math::VectorF<double, 3> cameraTranslation(
      -(R[0] * t[0] + R[3] * t[1] + R[6] * t[2]), -(R[1] * t[0] + R[4] * t[1] + R[7] * t[2]),
      metricScale_ * 1000.0 - (R[2] * t[0] + R[5] * t[1] + R[8] * t[2]));
  // Focal lengths are given as fractions of the image size, hence the division by W1 and H1; 0.5
  // puts the principal point in the middle.
  camera_ = Camera(IntrinsicData(Resolution(W1, H1), 1000.0 / W1, 1000.0 / H1, 0.5, 0.5, 0.0),
                   EuclideanTransform(cameraTranslation, q, true));
  camera_.ComputeP();

  // The seeding takes a non-const float reference, which the double member cannot bind to.
  // qualityLevel_ starts at −1, which makes the seeding use its default threshold.
  float pixelSize = static_cast<float>(metricScale_);
  kltModel_->seedFromPlanarTarget(*posterPyramid_, camera_, qualityLevel_, translation_, rotation_, pixelSize);
}

// Measures from the picture centre to the centre of pixel (u, v), as seedFromPlanarTarget does. In
// a picture 640 wide, u = 320 lies half a pixel right of the centre: 0.001 at a scale of 0.002.
std::array<double, 3> KLTPosterModel::getModelPoint(double u, double v) const {
  const std::array<double, 9> R = rotationMatrix();
  const double W = static_cast<double>(processingImage_->getWidth() / 2);
  const double H = static_cast<double>(processingImage_->getHeight() / 2);
  const double a = metricScale_ * (u - W + 0.5), b = metricScale_ * (v - H + 0.5);
  return {translation_[0] + R[0] * a + R[1] * b, translation_[1] + R[3] * a + R[4] * b,
          translation_[2] + R[6] * a + R[7] * b};
}

std::array<double, 16> KLTPosterModel::getPlaneToModelMatrix() const {
  const std::array<double, 9> R = rotationMatrix();
  const double hw = static_cast<double>(processingImage_->getWidth()) / 2.0;
  const double hh = static_cast<double>(processingImage_->getHeight()) / 2.0;
  std::array<double, 16> M{};
  for (int i = 0; i < 3; ++i) {
    M[i * 4 + 0] = metricScale_ * R[i * 3 + 0];
    M[i * 4 + 1] = metricScale_ * R[i * 3 + 1];
    M[i * 4 + 2] = metricScale_ * R[i * 3 + 2];
    // Chosen so that the picture centre (hw, hh) maps exactly to translation_.
    M[i * 4 + 3] = translation_[i] - metricScale_ * (R[i * 3 + 0] * hw + R[i * 3 + 1] * hh);
  }
  M[15] = 1.0;
  return M;
}

}  // namespace KRV
