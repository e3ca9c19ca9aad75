#pragma once

// Homogeneous points as objects of the SDK's object model. Each derives, in
// this order, from the fixed-size vector of its coordinates and from Base, so
// the coordinates are contiguous and can be handed on as one array.
//   HomgPoint2T<T>    x, y, w        (the image point (x/w, y/w)), default (0, 0, 1)
//   HomgPoint3T<T>    x, y, z, w     (the point (x/w, y/w, z/w)), default (0, 0, 0, 1)
//   HomgPoint3CovT<T> a HomgPoint3T plus a row-major 3x3 covariance, default 0
// The double instances serve the numerics and tracking code, the float
// instances the type registry.

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace KRV {

template <typename T>
class KW_EXPORT HomgPoint2T : public OXM::Math::VectorF<T, 3>, public Base {
 public:
  using Vector = OXM::Math::VectorF<T, 3>;
  HomgPoint2T() : Vector(T(0), T(0), T(1)) {}
  HomgPoint2T(T x, T y, T w = T(1)) : Vector(x, y, w) {}
  explicit HomgPoint2T(const Vector& v) : Vector(v) {}
  HomgPoint2T(const HomgPoint2T&) = default;
  HomgPoint2T& operator=(const HomgPoint2T&) = default;
  ~HomgPoint2T() override = default;

  // XML and binary forms; the float instances' forms are defined with the
  // type table's point objects (KRVHomgPointRecords.cpp).
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  T& x() { return this->elements[0]; }
  T& y() { return this->elements[1]; }
  T& w() { return this->elements[2]; }
  const T& x() const { return this->elements[0]; }
  const T& y() const { return this->elements[1]; }
  const T& w() const { return this->elements[2]; }
  const Vector& vector() const { return *this; }
  Vector& vector() { return *this; }
};

template <typename T>
class KW_EXPORT HomgPoint3T : public OXM::Math::VectorF<T, 4>, public Base {
 public:
  using Vector = OXM::Math::VectorF<T, 4>;
  HomgPoint3T() : Vector(T(0), T(0), T(0), T(1)) {}
  HomgPoint3T(T x, T y, T z, T w = T(1)) : Vector(x, y, z, w) {}
  explicit HomgPoint3T(const Vector& v) : Vector(v) {}
  HomgPoint3T(const HomgPoint3T&) = default;
  HomgPoint3T& operator=(const HomgPoint3T&) = default;
  ~HomgPoint3T() override = default;

  // XML and binary forms; the float instances' forms are defined with the
  // type table's point objects (KRVHomgPointRecords.cpp).
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  T& x() { return this->elements[0]; }
  T& y() { return this->elements[1]; }
  T& z() { return this->elements[2]; }
  T& w() { return this->elements[3]; }
  const T& x() const { return this->elements[0]; }
  const T& y() const { return this->elements[1]; }
  const T& z() const { return this->elements[2]; }
  const T& w() const { return this->elements[3]; }
  const Vector& vector() const { return *this; }
  Vector& vector() { return *this; }
};

template <typename T>
class KW_EXPORT HomgPoint3CovT : public HomgPoint3T<T> {
 public:
  using Covariance = OXM::Math::MatrixF<T, 3, 3>;
  HomgPoint3CovT() = default;
  HomgPoint3CovT(T x, T y, T z, T w = T(1)) : HomgPoint3T<T>(x, y, z, w) {}
  HomgPoint3CovT(const HomgPoint3T<T>& point, const Covariance& covariance)
      : HomgPoint3T<T>(point), covariance_(covariance) {}
  HomgPoint3CovT(const HomgPoint3CovT&) = default;
  HomgPoint3CovT& operator=(const HomgPoint3CovT&) = default;
  ~HomgPoint3CovT() override = default;

  // XML and binary forms; the float instances' forms are defined with the
  // type table's point objects (KRVHomgPointRecords.cpp).
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  const Covariance& getCovariance() const { return covariance_; }
  Covariance& getCovariance() { return covariance_; }
  void setCovariance(const Covariance& covariance) { covariance_ = covariance; }

 private:
  Covariance covariance_;
};

using HomgPoint2d = HomgPoint2T<double>;
using HomgPoint3d = HomgPoint3T<double>;
using HomgPoint3Covd = HomgPoint3CovT<double>;
using HomgPoint2f = HomgPoint2T<float>;
using HomgPoint3f = HomgPoint3T<float>;
using HomgPoint3Covf = HomgPoint3CovT<float>;

extern template class HomgPoint2T<double>;
extern template class HomgPoint3T<double>;
extern template class HomgPoint3CovT<double>;
extern template class HomgPoint2T<float>;
extern template class HomgPoint3T<float>;
extern template class HomgPoint3CovT<float>;

}  // namespace KRV
