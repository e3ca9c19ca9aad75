/*
 * Adapts ViSP::Tracker to the SDK's transforms and intrinsics and to BGR images. Poses pass
 * through toViSP on the way in and fromViSP on the way out, and BGR frames through convertBGR.
 * start must come before the first track.
 */
#include "ViSPReferenceTracker.h"

namespace KRV::Bench {

namespace {

ViSP::Pose toViSP(const EuclideanTransform& pose) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  ViSP::Pose m;
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) m[4 * r + c] = R(r, c);
    // The translation closes each row, at indices 3, 7 and 11.
    m[4 * r + 3] = t[r];
  }
  return m;
}

EuclideanTransform fromViSP(const ViSP::Pose& m) {
  // The identity supplies the bottom row 0 0 0 1, which the 12 numbers do not hold.
  OXM::Math::MatrixF<double, 4, 4> h = OXM::Math::MatrixF<double, 4, 4>::identity();
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 4; ++c) h(r, c) = m[4 * r + c];
  return EuclideanTransform::fromHomogeneousMatrix(h);
}

}  // namespace

// Moves the principal point between the pixel conventions: a cx of 320 becomes 319.5.
ViSPReferenceTracker::ViSPReferenceTracker(const std::string& caoFile, const IntrinsicData& intrinsics,
                                           ViSP::Features features)
    : tracker_(caoFile, intrinsics.getFx(), intrinsics.getFy(), intrinsics.getCx() - 0.5, intrinsics.getCy() - 0.5,
               features) {}

void ViSPReferenceTracker::start(const cv::Mat& image, const EuclideanTransform& cameraFromModel) {
  tracker_.initFromPose(*ViSP::convertBGR(image), toViSP(cameraFromModel));
}

std::optional<EuclideanTransform> ViSPReferenceTracker::track(const cv::Mat& image) {
  // The converted image is a temporary that lives until the call returns, so the reference passed
  // on stays valid.
  return track(*ViSP::convertBGR(image));
}

std::optional<EuclideanTransform> ViSPReferenceTracker::track(const ViSP::GreyImage& image) {
  const std::optional<ViSP::Pose> pose = tracker_.track(image);
  if (!pose) return std::nullopt;
  return fromViSP(*pose);
}

}  // namespace KRV::Bench
