#include "KRVOrientedPoint3D.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>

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

namespace {
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

/// The end of a number starting at `p`, or npos: [+-]?((\d+\.?\d*)|(\.\d+))
/// followed by an optional exponent [eE][+-]?\d+.
std::size_t matchNumber(const std::string& s, std::size_t p) {
  std::size_t q = p;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
  if (q < s.size() && isDigit(s[q])) {
    while (q < s.size() && isDigit(s[q])) ++q;
    if (q < s.size() && s[q] == '.') ++q;
    while (q < s.size() && isDigit(s[q])) ++q;
  } else if (q + 1 < s.size() && s[q] == '.' && isDigit(s[q + 1])) {
    ++q;
    while (q < s.size() && isDigit(s[q])) ++q;
  } else {
    return std::string::npos;
  }
  if (q < s.size() && (s[q] == 'e' || s[q] == 'E')) {
    std::size_t e = q + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && isDigit(s[e])) {
      while (e < s.size() && isDigit(s[e])) ++e;
      q = e;
    }
  }
  return q;
}
}  // namespace

OXM::Math::VectorF<double, 3> stringToVector3(const std::string& text) {
  OXM::Math::VectorF<double, 3> v;
  std::size_t i = 0, p = 0;
  while (i < 3 && p < text.size()) {
    const std::size_t end = matchNumber(text, p);
    if (end == std::string::npos) {
      ++p;
      continue;
    }
    // strtod gives +-HUGE_VAL for a magnitude beyond a double instead of throwing.
    v[i++] = std::strtod(text.substr(p, end - p).c_str(), nullptr);
    p = end;
  }
  return v;
}

std::ostream& operator<<(std::ostream& out, const std::vector<OrientedPoint3D>&) { return out; }
std::istream& operator>>(std::istream& in, std::vector<OrientedPoint3D>&) { return in; }

}  // namespace KRV
