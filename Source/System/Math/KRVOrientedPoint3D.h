#pragma once

// A 3-D point with its normal (stored as given, not normalised), and the
// text form of a 3-vector used by the XML of oriented-point lists:
// "[", the three numbers with 15 significant digits separated by single
// blanks (a blank after "[" when the first number is narrower than the
// widest), "]".

#include <iosfwd>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/OXMVectorF.h"

namespace KRV {

class KW_EXPORT OrientedPoint3D {
 public:
  using Vector3 = OXM::Math::VectorF<double, 3>;

  OrientedPoint3D() = default;
  OrientedPoint3D(const Vector3& point, const Vector3& normal) : point_(point), normal_(normal) {}

  Vector3& point() { return point_; }
  const Vector3& point() const { return point_; }
  Vector3& normal() { return normal_; }
  const Vector3& normal() const { return normal_; }

  /// "OrientedPoint3D", the element name of a point in XML.
  static const std::string& getTypeName();

 private:
  Vector3 point_;
  Vector3 normal_;
};

/// "[1 2 3]", "[ 1 -0.5 3]", "[0.1 0.2 0.3]".
KW_EXPORT std::string vector3ToString(const OXM::Math::VectorF<double, 3>& v);

/// The first three numbers of the text (an optional sign, digits with an
/// optional point, or a point and digits, and an optional exponent, so that
/// every text vector3ToString writes reads back); other characters are
/// passed over. Components without a number stay 0.
KW_EXPORT OXM::Math::VectorF<double, 3> stringToVector3(const std::string& text);

/// A point list has no text form of its own: output writes nothing and input
/// reads nothing (the list stays as it is).
KW_EXPORT std::ostream& operator<<(std::ostream& out, const std::vector<OrientedPoint3D>& points);
KW_EXPORT std::istream& operator>>(std::istream& in, std::vector<OrientedPoint3D>& points);

}  // namespace KRV
