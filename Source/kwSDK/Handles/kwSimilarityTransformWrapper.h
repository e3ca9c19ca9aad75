/*
 * Forwards each handle call to a similarity transform that the handle either co-owns or borrows,
 * as its Wrapping parameter decides. The base template holds the accessors, and the derived one
 * adds clone(), which needs the concrete classes. Each accessor turns the wrapping into a shared
 * pointer first and gives its failure value when that is empty. The array accessors check the
 * caller's array before that, so a bad array is reported even on a handle without an object.
 * Values cross the interface as float and are handed to the transform as double.
 */
#pragma once

// Similarity transform handles: rotation, translation, scale and a valid flag.

#include <memory>

#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "Handles/kwDataBaseWrapper.h"
#include "Handles/kwPoseArrays.h"

namespace KRV {
namespace kwSDK {

namespace detail {
inline constexpr const char* kSimilarityWrapperSource = "Source/kwSDK/kwSimilarityTransformWrapper";
}

template <typename Interface, typename T, typename Wrapping>
class SimilarityTransformWrapperBase : public DataBaseWrapperBase<Interface, T, Wrapping> {
 public:
  using DataBaseWrapperBase<Interface, T, Wrapping>::DataBaseWrapperBase;

  // False means either that the transform is marked invalid or that there is none; just the second
  // case logs a warning.
  bool getValid() const override {
    std::shared_ptr<T> transform = object();
    return transform ? transform->getValid() : false;
  }
  bool setValid(bool valid) override {
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    transform->setValid(valid);
    return true;
  }
  bool getT(float* vector, uint32_t count) const override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kSimilarityWrapperSource)) return false;
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    detail::writeVector(transform->getT(), vector);
    return true;
  }
  bool setT(const float* vector, uint32_t count) override {
    if (!detail::checkArray(vector, count, detail::ArrayKind::Vector, detail::kSimilarityWrapperSource)) return false;
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    transform->setT(detail::readVector(vector));
    return true;
  }
  bool getR(float* quaternion, uint32_t count) const override {
    if (!detail::checkArray(quaternion, count, detail::ArrayKind::Quaternion, detail::kSimilarityWrapperSource))
      return false;
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    // Written as x, y, z, w, the order setR reads, so the result can be passed straight back.
    detail::writeQuaternion(transform->getR(), quaternion);
    return true;
  }
  bool setR(const float* quaternion, uint32_t count) override {
    if (!detail::checkArray(quaternion, count, detail::ArrayKind::Quaternion, detail::kSimilarityWrapperSource))
      return false;
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    OXM::Math::QuaternionT<double> q;
    // The transform is touched only after the quaternion was accepted, so a refused one leaves the
    // old rotation in place. Input 0, 0, 0, 2 has length 2 and is stored as w = 1.
    if (!detail::readQuaternion(quaternion, q, detail::kSimilarityWrapperSource)) return false;
    transform->setR(q);
    return true;
  }
  bool setS(float scale) override {
    std::shared_ptr<T> transform = object();
    if (!transform) return false;
    transform->setS(static_cast<double>(scale));
    return true;
  }
  float getS() const override {
    std::shared_ptr<T> transform = object();
    // A missing object gives -1, the failure value of this getter, which has no bool to return.
    return transform ? static_cast<float>(transform->getScale()) : -1.0f;
  }

 private:
  // The returned pointer keeps the transform alive until the accessor is done, even if a borrowing
  // handle's last outside owner lets go meanwhile. Accessors should call it once and test the
  // result, as each failing call logs a line.
  std::shared_ptr<T> object() const {
    std::shared_ptr<T> transform = this->lock();
    if (!transform) KRV_LOG(LOG_WARNING, detail::kSimilarityWrapperSource, "SimilarityTransform pointer not valid\n");
    return transform;
  }
};

template <typename Wrapping>
class SimilarityTransformWrapper
    : public SimilarityTransformWrapperBase<SimilarityTransformWrapperInterface, SimilarityTransformDatabaseWrapper,
                                            Wrapping> {
 public:
  explicit SimilarityTransformWrapper(const std::shared_ptr<SimilarityTransformDatabaseWrapper>& transform)
      : SimilarityTransformWrapperBase<SimilarityTransformWrapperInterface, SimilarityTransformDatabaseWrapper,
                                       Wrapping>(transform) {}
  // The copy is put in a SharedPtrWrapping handle whatever this handle's own Wrapping is, so a
  // clone of a borrowing handle outlives the borrowed object. The caller deletes it. It uses
  // lock() directly, so the warning of object() is not logged here.
  SimilarityTransformWrapperInterface* clone() const override {
    std::shared_ptr<SimilarityTransformDatabaseWrapper> copy =
        detail::cloneObject(this->lock(), detail::kSimilarityWrapperSource);
    return copy ? new SimilarityTransformWrapper<SharedPtrWrapping>(copy) : nullptr;
  }
};

}  // namespace kwSDK
}  // namespace KRV
