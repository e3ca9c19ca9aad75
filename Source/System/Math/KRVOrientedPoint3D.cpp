#include "Math/KRVOrientedPoint3D.h"

#include <iostream>
#include <sstream>

#include "Base/KRVDecimalPrefix.h"

namespace KRV {

const std::string& OrientedPoint3D::getTypeName() {
  static const std::string name = "OrientedPoint3D";
  return name;
}

std::string vector3ToString(const OXM::Math::VectorF<double, 3>& v) {
  std::string texts[3];
  std::size_t width = 0;
  for (int i = 0; i < 3; ++i) {
    std::ostringstream s;
    s.precision(15);
    s << v[std::size_t(i)];
    texts[i] = s.str();
    width = std::max(width, texts[i].size());
  }
  std::string joined = "[";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) joined += ' ';
    joined += std::string(width - texts[i].size(), ' ') + texts[i];
  }
  joined += ']';
  // Runs of two or more blanks or apostrophes become one blank.
  std::string out;
  for (std::size_t i = 0; i < joined.size();) {
    std::size_t j = i;
    while (j < joined.size() && (joined[j] == ' ' || joined[j] == '\'')) ++j;
    if (j - i >= 2) {
      out += ' ';
      i = j;
    } else {
      out += joined[i++];
    }
  }
  return out;
}

OXM::Math::VectorF<double, 3> stringToVector3(const std::string& text) {
  OXM::Math::VectorF<double, 3> v;
  std::size_t i = 0, p = 0;
  // Everything that does not start a number is passed over; a magnitude
  // beyond a double reads as infinity.
  while (i < 3 && p < text.size()) {
    if (DecimalPrefix::read(text, p, v[i]))
      ++i;
    else
      ++p;
  }
  return v;
}

std::ostream& operator<<(std::ostream& out, const std::vector<OrientedPoint3D>&) { return out; }
std::istream& operator>>(std::istream& in, std::vector<OrientedPoint3D>&) { return in; }

}  // namespace KRV
