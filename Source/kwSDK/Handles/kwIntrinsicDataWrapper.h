/*
 * Exposes a camera's intrinsics to a host as single numbers, a distortion array and a ready
 * projection matrix. Each call locks the wrapped object afresh, so a vanished object shows up as a
 * fallback value or false rather than a crash. Simple setters share one helper that does the
 * locking, while the array calls check the host's buffer before they look for the object. The
 * projection also needs intrinsics marked as calibrated, so a host that fills them in by hand has
 * to set that flag before asking for the matrix.
 */
#pragma once

// Camera intrinsics handles: normalised focal lengths (fx / width, fy /
// height), principal point and skew, calibration state, lens distortion
// (k1, k2, p1, p2, k3, k4, k5, k6) and the projection matrix a renderer needs
// to draw over the camera image on a screen of a given size and orientation.

#include <cstdint>
#include <memory>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Handles/kwDataBaseWrapper.h"
#include "Handles/kwPoseArrays.h"
#include "Handles/kwProjectionMatrix.h"

namespace KRV {
namespace kwSDK {

namespace detail {
inline constexpr const char* kIntrinsicWrapperSource = "Source/kwSDK/kwIntrinsicDataWrapper";

}  // namespace detail

// The getters read through the object's getIntrinsicData(), while most setters call the object
// itself; the calibrated flag is the exception and is written through getIntrinsicData().
template <typename Interface, typename T, typename Wrapping>
class IntrinsicDataWrapperBase : public DataBaseWrapperBase<Interface, T, Wrapping> {
 public:
  using DataBaseWrapperBase<Interface, T, Wrapping>::DataBaseWrapperBase;

  // 0 stands for a missing object, as no negative marker fits an unsigned size.
  uint32_t getWidth() const override {
    auto o = object();
    return o ? static_cast<uint32_t>(o->getIntrinsicData().getWidth()) : 0;
  }
  uint32_t getHeight() const override {
    auto o = object();
    return o ? static_cast<uint32_t>(o->getIntrinsicData().getHeight()) : 0;
  }
  // -1.0 marks a missing object, a value no real focal length has. The principal point and
  // calibration error getters use the same marker.
  double getFxNorm() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getFxNorm() : -1.0;
  }
  double getFyNorm() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getFyNorm() : -1.0;
  }
  double getCxNorm() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getCxNorm() : -1.0;
  }
  double getCyNorm() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getCyNorm() : -1.0;
  }
  // Here the fallback is 0.0, which is also an ordinary skew, so the value alone does not tell a
  // host that the object is gone; the logged warning does.
  double getSkewNorm() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getSkewNorm() : 0.0;
  }
  bool getCalibrated() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getCalibrated() : false;
  }
  double getCalibrationError() const override {
    auto o = object();
    return o ? o->getIntrinsicData().getCalibrationError() : -1.0;
  }
  // The lambdas capture by reference, which holds because set() runs them before it returns and
  // stores nothing. Values are passed on without a range check.
  bool setFxNorm(double value) override { return set([&](T& o) { o.setFxNorm(value); }); }
  bool setFyNorm(double value) override { return set([&](T& o) { o.setFyNorm(value); }); }
  bool setCxNorm(double value) override { return set([&](T& o) { o.setCxNorm(value); }); }
  bool setCyNorm(double value) override { return set([&](T& o) { o.setCyNorm(value); }); }
  bool setSkewNorm(double value) override { return set([&](T& o) { o.setSkewNorm(value); }); }
  bool setCalibrated(bool calibrated) override {
    return set([&](T& o) { o.getIntrinsicData().calibrated(calibrated); });
  }

  // The order is k1, k2, p1, p2, k3, k4, k5, k6, so the short form of five ends with k3 at index
  // 4. A count of 5, 6 or 7 gets those five and leaves the remaining elements untouched; a count
  // of 8 gets the whole set.
  bool getDistortionParameters(double* values, uint32_t count) const override {
    if (values == nullptr) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "Buffer must not be NULL\n");
      return false;
    }
    if (count < 5) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "Buffer for radial distortion must have 5 or 8 elements\n");
      return false;
    }
    auto o = object();
    if (!o) return false;
    const auto& distortion = o->getIntrinsicData().getDistortionParameters().getCoefficients();
    const uint32_t written = count == 8 ? 8 : 5;
    for (uint32_t i = 0; i < written; ++i) values[i] = distortion[i];
    return true;
  }

  bool setDistortionParameters(const double* values, uint32_t count) override {
    if (values == nullptr) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "Buffer must not be NULL\n");
      return false;
    }
    if (count < 5) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "Radial distortion must have 5 elements\n");
      return false;
    }
    auto o = object();
    if (!o) return false;
    // Starting from zeros gives the short form a defined meaning: with 5, 6 or 7 values, k4, k5
    // and k6 become 0 and replace whatever the object held before. With 8 or more, the first eight
    // are used.
    double coefficients[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t read = count >= 8 ? 8 : 5;
    for (uint32_t i = 0; i < read; ++i) coefficients[i] = values[i];
    o->setDistortionParameters(LensDistortionPerspective(coefficients[0], coefficients[1], coefficients[2],
                                                         coefficients[3], coefficients[4], coefficients[5],
                                                         coefficients[6], coefficients[7]));
    return true;
  }

  // Checks run from cheap to costly: the array, the object, the calibrated flag, then the
  // computation. The last two each log their own message, so the log tells an uncalibrated camera
  // from unusable planes or screen values.
  bool getProjectionMatrix(float nearPlane, float farPlane, uint32_t screenWidth, uint32_t screenHeight,
                           uint32_t renderRotation, uint32_t fitMode, float* matrix, uint32_t count) const override {
    if (!detail::checkArray(matrix, count, detail::ArrayKind::Matrix, detail::kIntrinsicWrapperSource)) return false;
    auto o = object();
    if (!o) return false;
    // This reference points into the object, so o has to stay in scope until the input is filled.
    const auto& intrinsics = o->getIntrinsicData();
    if (!intrinsics.getCalibrated()) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "IntrinsicDataPerspective is not calibrated\n");
      return false;
    }
    // The fields are filled by position, so their order has to match ProjectionInput. The double
    // intrinsics are narrowed to float explicitly, as braces refuse an implicit narrowing.
    const detail::ProjectionInput input{static_cast<float>(intrinsics.getWidth()),
                                        static_cast<float>(intrinsics.getHeight()),
                                        static_cast<float>(intrinsics.getFxNorm()),
                                        static_cast<float>(intrinsics.getFyNorm()),
                                        static_cast<float>(intrinsics.getCxNorm()),
                                        static_cast<float>(intrinsics.getCyNorm()),
                                        nearPlane,
                                        farPlane,
                                        screenWidth,
                                        screenHeight,
                                        renderRotation,
                                        fitMode};
    // Computed into a local array, so degenerate parameters leave the host's matrix unchanged.
    float result[16];
    if (!detail::computeProjectionMatrix(input, result)) {
      KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "Projection matrix parameters are degenerate\n");
      return false;
    }
    for (int i = 0; i < 16; ++i) matrix[i] = result[i];
    return true;
  }

 private:
  std::shared_ptr<T> object() const {
    std::shared_ptr<T> o = this->lock();
    if (!o) KRV_LOG(LOG_WARNING, detail::kIntrinsicWrapperSource, "IntrinsicDataPerspective pointer not valid\n");
    return o;
  }
  // Runs f on the locked object and reports true once it has run; the result says that an object
  // was there, not that the value made sense.
  template <typename F>
  bool set(F&& f) {
    auto o = object();
    if (!o) return false;
    f(*o);
    return true;
  }
};

template <typename Wrapping>
class IntrinsicDataWrapper
    : public IntrinsicDataWrapperBase<IntrinsicDataWrapperInterface, IntrinsicDataPerspective, Wrapping> {
 public:
  explicit IntrinsicDataWrapper(const std::shared_ptr<IntrinsicDataPerspective>& intrinsics)
      : IntrinsicDataWrapperBase<IntrinsicDataWrapperInterface, IntrinsicDataPerspective, Wrapping>(intrinsics) {}
  // The new handle co-owns an independent copy whatever this handle's wrapping, so later setter
  // calls on one do not reach the other. The caller owns the handle, and null means that no copy
  // could be made.
  IntrinsicDataWrapperInterface* clone() const override {
    std::shared_ptr<IntrinsicDataPerspective> copy = detail::cloneObject(this->lock(), detail::kIntrinsicWrapperSource);
    return copy ? new IntrinsicDataWrapper<SharedPtrWrapping>(copy) : nullptr;
  }
};

}  // namespace kwSDK
}  // namespace KRV
