#pragma once

// Text input and output of the fixed-size math types.
//   VectorF:  "[" then every element followed by one blank, then "]".
//   MatrixF<3,3>: "[", the nine elements row by row each followed by two
//             blanks, "; " before the second and third rows, then "]".
// Reading a VectorF<double, 3> skips runs of blanks and "[" before each
// number and runs of "]" and blanks after the last; a 3x3 matrix also skips
// ";" before each number. A failed extraction leaves the stream failed.

#include <istream>
#include <ostream>

#include "Math/OXMMatrixF.h"
#include "Math/OXMPoint2T.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace OXM::Math {

namespace Detail {
/// Skips every character of `skip` (any number, any order); stops at EOF.
inline void skipChars(std::istream& in, const char* skip) {
  for (;;) {
    if (!in.good()) return;
    const int c = in.peek();
    if (c == std::char_traits<char>::eof()) return;
    bool match = false;
    for (const char* s = skip; *s; ++s)
      if (c == *s) match = true;
    if (!match) return;
    in.get();
  }
}
}  // namespace Detail

template <typename T, std::size_t N>
std::ostream& operator<<(std::ostream& out, const VectorF<T, N>& v) {
  out << "[";
  for (std::size_t i = 0; i < N; ++i) out << v[i] << " ";
  return out << "]";
}

template <typename T, std::size_t R, std::size_t C>
std::ostream& operator<<(std::ostream& out, const MatrixF<T, R, C>& m) {
  out << "[";
  for (std::size_t r = 0; r < R; ++r) {
    if (r > 0) out << "; ";
    for (std::size_t c = 0; c < C; ++c) out << m(r, c) << "  ";
  }
  return out << "]";
}

template <typename T>
std::ostream& operator<<(std::ostream& out, const QuaternionT<T>& q) {
  return out << q.w << " " << q.x << " " << q.y << " " << q.z;
}

template <typename T, std::size_t N>
std::istream& operator>>(std::istream& in, VectorF<T, N>& v) {
  for (std::size_t i = 0; i < N; ++i) {
    Detail::skipChars(in, "[ \t\r\n");
    in >> v[i];
  }
  if (in) Detail::skipChars(in, "] \t\r\n");
  return in;
}

template <typename T, std::size_t R, std::size_t C>
std::istream& operator>>(std::istream& in, MatrixF<T, R, C>& m) {
  for (std::size_t i = 0; i < R * C; ++i) {
    Detail::skipChars(in, "[; \t\r\n");
    in >> m[i];
  }
  if (in) Detail::skipChars(in, "] \t\r\n");
  return in;
}

}  // namespace OXM::Math
