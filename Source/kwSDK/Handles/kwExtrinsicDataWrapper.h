/*
 * Gives a host access to a camera pose through plain float arrays, converting to and from the
 * pose's own types on each call. An array call first checks the pointer and count, then locks the
 * pose, then converts, so a refused call leaves both the pose and the host's array as they were.
 * The shared logic sits in a base template over interface, pose class and wrapping policy, and the
 * leaf adds only construction and copying. Failures come back as false or null.
 */
#pragma once

// Extrinsic data (camera pose) handles: the pose maps world into camera
// coordinates, p_camera = R p_world + t; the model-view matrix flips the
// camera's y and z axes for a renderer looking along -z with y up.

#include <memory>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Handles/kwDataBaseWrapper.h"
#include "Handles/kwPoseArrays.h"

namespace KRV {
namespace kwSDK {

namespace detail {
inline constexpr const char* kExtrinsicWrapperSource = "Source/kwSDK/kwExtrinsicDataWrapper";
}

// T has to offer the pose accessors used below. Nothing is cached here: each call reads or writes
// the wrapped pose itself, so handles sharing one pose see each other's changes.
template <typename Interface, typename T, typename Wrapping>
class ExtrinsicDataWrapperBase : public DataBaseWrapperBase<Interface, T, Wrapping> {
 public:
  using DataBaseWrapperBase<Interface, T, Wrapping>::DataBaseWrapperBase;

  // False has two meanings: the pose is marked invalid, or there is no pose left to ask. Only the
  // second logs a warning.
  bool getValid() const override {
    std::shared_ptr<T> pose = object();
    return pose ? pose->isValid() : false;
  }
  bool setValid(bool valid) override {
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    pose->setValid(valid);
    return true;
  }
  bool getModelViewMatrix(float* matrix, uint32_t count) const override {
    if (!detail::checkArray(matrix, count, detail::ArrayKind::Matrix, detail::kExtrinsicWrapperSource)) return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    double rowMajor[16];
    pose->getModelViewMatrix(rowMajor);
    // Transposes while narrowing to float: the pose delivers rows, the host receives columns. The
    // x translation, at row 0 and column 3, moves from rowMajor[3] to matrix[12], and the y
    // translation from rowMajor[7] to matrix[13].
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) matrix[4 * column + row] = static_cast<float>(rowMajor[4 * row + column]);
    return true;
  }
  bool getT(float* vector, uint32_t count) const override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kExtrinsicWrapperSource)) return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    detail::writeVector(pose->getT(), vector);
    return true;
  }
  bool setT(const float* vector, uint32_t count) override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kExtrinsicWrapperSource)) return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    pose->setT(detail::readVector(vector));
    return true;
  }
  bool getR(float* quaternion, uint32_t count) const override {
    if (!detail::checkArray(quaternion, count, detail::ArrayKind::Quaternion, detail::kExtrinsicWrapperSource))
      return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    detail::writeQuaternion(pose->getR(), quaternion);
    return true;
  }
  bool setR(const float* quaternion, uint32_t count) override {
    if (!detail::checkArray(quaternion, count, detail::ArrayKind::Quaternion, detail::kExtrinsicWrapperSource))
      return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    // The quaternion is read into a local first, so input that readQuaternion refuses never
    // reaches the pose and the old rotation stays.
    OXM::Math::QuaternionT<double> q;
    if (!detail::readQuaternion(quaternion, q, detail::kExtrinsicWrapperSource)) return false;
    pose->setR(q);
    return true;
  }
  // This is the camera centre in world coordinates, not t: the point that the pose maps to zero,
  // -R^T t. With R the identity and t = (1, 2, 3) it is (-1, -2, -3).
  bool getCamPosWorld(float* vector, uint32_t count) const override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kExtrinsicWrapperSource)) return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    detail::writeVector(pose->getCamPosWorld(), vector);
    return true;
  }
  bool setCamPosWorld(const float* vector, uint32_t count) override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kExtrinsicWrapperSource)) return false;
    std::shared_ptr<T> pose = object();
    if (!pose) return false;
    pose->setCamPosWorld(detail::readVector(vector));
    return true;
  }

 private:
  // Callers keep the returned pointer until they finish, which holds a borrowed pose alive for the
  // whole call. The warning is logged here, so callers just return their failure value.
  std::shared_ptr<T> object() const {
    std::shared_ptr<T> pose = this->lock();
    if (!pose) KRV_LOG(LOG_WARNING, detail::kExtrinsicWrapperSource, "ExtrinsicData pointer not valid\n");
    return pose;
  }
};

template <typename Wrapping>
class ExtrinsicDataWrapper
    : public ExtrinsicDataWrapperBase<ExtrinsicDataWrapperInterface, ExtrinsicData, Wrapping> {
 public:
  explicit ExtrinsicDataWrapper(const std::shared_ptr<ExtrinsicData>& pose)
      : ExtrinsicDataWrapperBase<ExtrinsicDataWrapperInterface, ExtrinsicData, Wrapping>(pose) {}
  // The copy is always co-owned by its new handle, even when this handle only borrows, so it
  // outlives the source pose. The caller owns the returned handle; null means there was no pose or
  // it could not be copied.
  ExtrinsicDataWrapperInterface* clone() const override {
    std::shared_ptr<ExtrinsicData> copy = detail::cloneObject(this->lock(), detail::kExtrinsicWrapperSource);
    return copy ? new ExtrinsicDataWrapper<SharedPtrWrapping>(copy) : nullptr;
  }
};

}  // namespace kwSDK
}  // namespace KRV
